#pragma once

// Small texts the desk shows in many places.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vorn {

// The local time of day as two-digit hours, minutes and seconds: "09:05:03".
QString clockText(const QTime& time);
inline QString clockText(const QDateTime& when) { return clockText(when.time()); }

// A count with its noun: "1 track", "2 tracks", "0 pads".
QString countText(qint64 n, const QString& noun);

// Phrases joined for a sentence: "", "a", "a and b", "a, b and c".
QString joinPhrases(const QStringList& phrases);

} // namespace vorn
