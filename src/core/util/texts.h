#pragma once

// Small texts the desk shows in many places.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// The local time of day as two-digit hours, minutes and seconds: "09:05:03".
QString clockText(const QTime& time);
inline QString clockText(const QDateTime& when) { return clockText(when.time()); }

// Whole minutes and two-digit seconds of a length: 75 → "1:15", 3600 →
// "60:00". Nothing, a negative length or one that is not a number → "0:00".
QString minutesText(std::optional<double> seconds);

// A count with its noun: "1 track", "2 tracks", "0 pads".
QString countText(qint64 n, const QString& noun);

// Phrases joined for a sentence: "", "a", "a and b", "a, b and c".
QString joinPhrases(const QStringList& phrases);

} // namespace vorn
