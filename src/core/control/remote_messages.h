#pragma once

// The messages the desk sends to remote clients, as JSON records with their
// fields in the protocol's order; the hub writes them as compact JSON text.
//
// Threading: pure functions.

#include "control/catalogue.h"

namespace vorn::control {

// The icon record as the library holds it (color, image, other fields), or null.
json::value iconJson(const std::optional<Icon>& icon);
// key, command, args, label, group, icon, active, value.
json::object catalogueItemJson(const CatalogueItem& item);
// key, active, value, label, icon.
json::object changedItemJson(const ChangedItem& item);
// {"type":"catalogue","items":[…]}
json::object catalogueMessage(const std::vector<CatalogueItem>& items);
// {"type":"state","items":[…]}
json::object stateMessage(const std::vector<ChangedItem>& items);
// {"type":"error","message":…}
json::object errorMessage(const QString& message);
// {"command":…,"args":…}: how an error names a command that was read but could not run.
json::object commandJson(const Binding& binding);

// A message as the compact JSON text (UTF-8) a client receives.
QByteArray messageText(const json::object& message);

} // namespace vorn::control
