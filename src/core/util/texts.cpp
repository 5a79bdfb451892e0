/*
 * Formats times, counts and phrases, and cuts long text for display. The cutting functions build
 * on one another: textPrefix finds a cut that splits no surrogate pair, shownText adds the
 * ellipsis within the limit, and shownLine and shownJoin go through shownText.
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
    // The clamp above keeps this conversion in range; 75.9 becomes 75 and reads "1:15".
    const auto whole = qint64(s);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString countText(qint64 n, const QString& noun) {
    // Noun and ending are filled in by one call, so a "%3" inside the noun stays as text.
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

QString textPrefix(const QString& text, qsizetype most) {
    if (text.size() <= most)
        return text;
    qsizetype cut = std::max<qsizetype>(0, most);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString shownText(const QString& text, qsizetype most) {
    if (text.size() <= most)
        return text;
    return textPrefix(text, most - 1) + QChar(u'\u2026');
}

QString shownLine(const QString& text, qsizetype most) {
    QString line = shownText(text, most);
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
               || c == QChar::ParagraphSeparator || c == QLatin1Char('\t');
    };
    // Only a line that has a break is copied.
    if (std::any_of(line.cbegin(), line.cend(), isBreak))
        std::replace_if(line.begin(), line.end(), isBreak, QLatin1Char(' '));
    return line;
}

QString shownJoin(const QStringList& texts, const QString& separator, qsizetype most) {
    QString out;
    for (qsizetype i = 0; i < texts.size() && out.size() <= most; ++i) {
        if (i > 0)
            out += separator;
        // One character past the limit is enough for shownText to see that the whole is too long:
        // with most 5, "abc" and "defg" joined by ", " stop at "abc, d", shown as "abc,…".
        out += textPrefix(texts[i], most + 1 - std::min(most, out.size()));
    }
    return shownText(out, most);
}

QString joinPhrases(const QStringList& phrases) {
    // An empty list gives an empty string here.
    if (phrases.size() <= 1)
        return phrases.value(0);
    return phrases.mid(0, phrases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + phrases.last();
}

} // namespace vorn
