#pragma once

// Small texts the desk shows in many places.

#include <QDateTime>
#include <QString>

namespace vorn {

// The local time of day as two-digit hours, minutes and seconds: "09:05:03".
QString clockText(const QTime& time);
inline QString clockText(const QDateTime& when) { return clockText(when.time()); }

} // namespace vorn
