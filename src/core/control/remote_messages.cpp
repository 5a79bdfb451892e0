/*
 * Builds the JSON records for remote clients from catalogue items, changes, errors and bindings.
 * The item builders fill one record each, the message builders wrap lists of them with a type, and
 * messageText turns a finished record into bytes. Keys keep the order they are inserted in, so the
 * order of the assignments is the order on the wire.
 */
#include "control/remote_messages.h"

namespace vorn::control {

namespace {

// A value of 0 stays 0; an absent one becomes null, so the field is still present.
json::value numberOrNull(const std::optional<double>& v) { return v ? json::value(*v) : json::value(nullptr); }

} // namespace

json::value iconJson(const std::optional<Icon>& icon) {
    if (!icon)
        return nullptr;
    // An unset color or image leaves its key out, so an icon with nothing set gives {} while no
    // icon gives null.
    json::object o;
    if (icon->color)
        o["color"] = toJsonString(*icon->color);
    if (icon->image)
        o["image"] = toJsonString(*icon->image);
    // Extra fields go in last, so one named "color" would replace the color set above.
    for (const auto& kv : icon->extra)
        o[kv.key()] = kv.value();
    return o;
}

json::object catalogueItemJson(const CatalogueItem& item) {
    json::object o;
    o.reserve(8);
    o["key"] = toJsonString(item.key);
    o["command"] = toJsonString(item.command);
    o["args"] = item.args;
    o["label"] = toJsonString(item.label);
    o["group"] = toJsonString(item.group);
    o["icon"] = iconJson(item.icon);
    o["active"] = item.active;
    o["value"] = numberOrNull(item.value);
    return o;
}

json::object changedItemJson(const ChangedItem& item) {
    json::object o;
    // Command, args and group are left out; the key ties the change to its catalogue item.
    o.reserve(5);
    o["key"] = toJsonString(item.key);
    o["active"] = item.active;
    o["value"] = numberOrNull(item.value);
    o["label"] = toJsonString(item.label);
    o["icon"] = iconJson(item.icon);
    return o;
}

json::object catalogueMessage(const std::vector<CatalogueItem>& items) {
    json::array list;
    list.reserve(items.size());
    for (const auto& item : items)
        list.push_back(catalogueItemJson(item));
    json::object o;
    o["type"] = "catalogue";
    o["items"] = std::move(list);
    return o;
}

json::object stateMessage(const std::vector<ChangedItem>& items) {
    json::array list;
    list.reserve(items.size());
    for (const auto& item : items)
        list.push_back(changedItemJson(item));
    json::object o;
    o["type"] = "state";
    o["items"] = std::move(list);
    return o;
}

json::object errorMessage(const QString& message) {
    json::object o;
    o["type"] = "error";
    o["message"] = toJsonString(message);
    return o;
}

json::object commandJson(const Binding& binding) {
    json::object o;
    o["command"] = toJsonString(binding.command);
    o["args"] = binding.args;
    return o;
}

QByteArray messageText(const json::object& message) { return QByteArray::fromStdString(compactJson(message)); }

} // namespace vorn::control
