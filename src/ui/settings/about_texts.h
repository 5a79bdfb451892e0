#pragma once

// Texts of the about sheet that are worked out rather than written.
//
// Threading: pure functions.

#include <QString>
#include <QTimeZone>

namespace vorn {

// A build time (ISO 8601) as the about sheet shows it, in the given zone:
// "13 Sept 2026, 01:01" (British English month names). A text that is not a
// time is shown as it is.
QString buildTimeText(const QString& iso, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace vorn
