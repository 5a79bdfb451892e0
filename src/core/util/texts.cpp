/*
 * Formats times, lengths, counts and lists of phrases as short English texts, each function
 * working from its arguments alone.
 */
#include "util/texts.h"

#include <algorithm>
#include <cmath>

namespace vorn {

QString clockText(const QTime& time) {
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString minutesText(std::optional<double> seconds) {
    // Lengths past a billion seconds are no track's; they read as that many.
    const double s = seconds && std::isfinite(*seconds) && *seconds > 0 ? std::min(std::floor(*seconds), 1e9) : 0.0;
    // The cap above keeps this conversion within range; 75.9 has become 75 by now and reads
    // "1:15".
    const auto whole = qint64(s);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString countText(qint64 n, const QString& noun) {
    // The plural is a plain added s, so the noun must be one that takes it.
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

QString joinPhrases(const QStringList& phrases) {
    // value(0) gives an empty string for an empty list.
    if (phrases.size() <= 1)
        return phrases.value(0);
    return phrases.mid(0, phrases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + phrases.last();
}

} // namespace vorn
