/*
 * Checks the text helpers through tables of inputs and expected strings, then through a few cases
 * that need more than a string comparison. Lengths in seconds become minutes and seconds, and long
 * texts are cut to a bound with an ellipsis, singly or joined from a list. The later checks
 * compare data pointers and use a text of four million characters.
 */
#include "util/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;

TEST(Texts, MinutesOfALength) {
    // Seconds are cut, not rounded, so 59.9 gives 0:59. Missing, negative and non-finite lengths
    // all read 0:00. The last row shows a ceiling: 16666666 * 60 + 40 is 1000000000 seconds.
    const struct {
        std::optional<double> seconds;
        const char* text;
    } cases[] = {
        {75, "1:15"},
        {3600, "60:00"},
        {std::nullopt, "0:00"},
        {0, "0:00"},
        {59.9, "0:59"},
        {-5, "0:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "16666666:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(minutesText(c.seconds), QString::fromLatin1(c.text)) << (c.seconds ? *c.seconds : -1.0);
}

TEST(Texts, ShownTextIsABoundedPrefix) {
    const QString pair = QStringLiteral("\U0001F30A"); // two UTF-16 units
    const struct {
        QString text;
        qsizetype most;
        QString shown;
        QString line;
    } cases[] = {
        {QStringLiteral("Storm"), 5, QStringLiteral("Storm"), QStringLiteral("Storm")},
        {QStringLiteral("Storms"), 5, QStringLiteral("Stor\u2026"), QStringLiteral("Stor\u2026")},
        {QStringLiteral("a\nb\tc\r\u2028d"), 20, QStringLiteral("a\nb\tc\r\u2028d"), QStringLiteral("a b c  d")},
        {QStringLiteral("a\nbcdef"), 4, QStringLiteral("a\nb\u2026"), QStringLiteral("a b\u2026")},
        // The cut falls inside a pair: the pair goes whole.
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 4, QStringLiteral("ab\u2026"), QStringLiteral("ab\u2026")},
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 5, QStringLiteral("ab") + pair + QStringLiteral("\u2026"),
         QStringLiteral("ab") + pair + QStringLiteral("\u2026")},
        {QString(), 5, QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText(c.text, c.most), c.shown) << c.text.toStdString();
        EXPECT_EQ(shownLine(c.text, c.most), c.line) << c.text.toStdString();
        EXPECT_LE(shownText(c.text, c.most).size(), c.most);
    }
    // A text within the bound is the same text, not a copy of it; a huge one
    // is cut at the desk's bound.
    const QString title = QStringLiteral("Storm over the sea");
    // Equal pointers prove that the string data is shared; comparing contents would also pass for
    // a copy.
    EXPECT_EQ(shownText(title).constData(), title.constData());
    EXPECT_EQ(shownLine(title).constData(), title.constData());
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(shownText(huge).size(), kShownChars);
    EXPECT_TRUE(shownText(huge).endsWith(QChar(u'\u2026')));
    // The bare prefix adds no ellipsis, so it keeps one more character of the text than the shown
    // form.
    EXPECT_EQ(textPrefix(huge), huge.left(kShownChars));
    // Joined, as the whole would be cut.
    const QStringList names{QStringLiteral("Rain"), QStringLiteral("Wind"), QStringLiteral("Gulls")};
    // The whole join is 4 + 2 + 4 + 2 + 5 = 17 units, so 17 fits and 16 keeps 15 plus the
    // ellipsis. A cut may also fall inside a separator, as at 6.
    const struct {
        qsizetype most;
        const char16_t* joined;
    } joins[] = {{40, u"Rain, Wind, Gulls"}, {17, u"Rain, Wind, Gulls"}, {16, u"Rain, Wind, Gul\u2026"},
                 {10, u"Rain, Win\u2026"}, {6, u"Rain,\u2026"}};
    for (const auto& j : joins)
        EXPECT_EQ(shownJoin(names, QStringLiteral(", "), j.most), QString::fromUtf16(j.joined)) << j.most;
    EXPECT_EQ(shownJoin({huge, title}, QStringLiteral(", ")), shownText(huge));
}
