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

// No place of the desk shows more of one text (a title, a name, a tag, a
// path) than this many characters: a line is cut far sooner, and a tooltip
// or an accessible name of a few thousand characters says all anyone reads.
inline constexpr qsizetype kShownChars = 3000;

// The text as the desk shows it: the whole text when it has at most `most`
// characters, else its first ones (a surrogate pair kept whole) ending in
// "…". It copies no more than that, so a title of 64 MB costs the desk no
// more than a short one; the library keeps the whole value.
QString shownText(const QString& text, qsizetype most = kShownChars);
// The same on one line: line breaks and tabs read as spaces.
QString shownLine(const QString& text, qsizetype most = kShownChars);
// The texts joined, as shownText shows the whole: no more of them is copied
// than is shown.
QString shownJoin(const QStringList& texts, const QString& separator, qsizetype most = kShownChars);
// The first `most` characters of a text, as the desk searches and sorts by
// them (no ellipsis; a surrogate pair kept whole).
QString textPrefix(const QString& text, qsizetype most = kShownChars);

// Phrases joined for a sentence: "", "a", "a and b", "a, b and c".
QString joinPhrases(const QStringList& phrases);

} // namespace vorn
