/*
 * Checks the theme table, its lookup and storage, and the look that applying a theme gives the
 * running application. Contrast is computed from the colours themselves, so a changed colour that
 * reads badly fails here with its theme and token names. Applying a theme changes application-wide
 * state (palette, style sheet and a property), so tests that depend on a look apply it first. The
 * rest covers the packed fonts, the switch and the focus ring, which follows the reason the focus
 * moved.
 */
#include "style/look.h"
#include "style/theme.h"
#include "widgets/switch.h"

#include "util/preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace vorn;

TEST(Theme, FourThemesInOrderWithSeventeenTokens) {
    // Asserted rather than expected, because the loop below indexes four entries.
    ASSERT_EQ(themes().size(), 4u);
    const char* ids[] = {"console", "candle", "steel", "contrast"};
    const char* names[] = {"Console", "Candle", "Steel", "High contrast"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(themes()[i].id, QLatin1String(ids[i]));
        EXPECT_EQ(themes()[i].name, QLatin1String(names[i]));
        EXPECT_FALSE(themes()[i].hint.isEmpty());
        // Tokens are made from their index, which relies on their values running from 0 to
        // `kTokenCount` - 1 without a gap.
        for (std::size_t t = 0; t < kTokenCount; ++t)
            EXPECT_TRUE(themes()[i].colors[t].isValid()) << ids[i] << " " << tokenName(Token(t));
    }
    EXPECT_STREQ(tokenName(Token::Night), "night");
    EXPECT_STREQ(tokenName(Token::DangerSoft), "danger-soft");
}

namespace {

// WCAG 2 contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve for a channel in 0..1: a straight line near black, a power above it.
    // Luminance has to be summed from these linear values.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Black on white
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(Theme, EveryThemesTextAndFocusRingStandOutFromItsSurfaces) {
    // Body text on every surface it is drawn on: 4.5:1. Softer text (names
    // of lesser things, loop-tone, danger) and the accent that draws focus
    // rings and sounding things: 3:1, as large text and rings need.
    const Token surfaces[] = {Token::Night, Token::Panel, Token::Surface, Token::Raised};
    const Token body[] = {Token::Ink, Token::InkSoft};
    const Token large[] = {Token::InkMuted, Token::Accent, Token::AccentBright, Token::LoopTone, Token::DangerSoft};
    for (const Theme& theme : themes()) {
        for (const Token surface : surfaces) {
            for (const Token text : body)
                EXPECT_GE(contrast(theme.color(text), theme.color(surface)), 4.5)
                    << theme.id.toStdString() << ": " << tokenName(text) << " on " << tokenName(surface);
            for (const Token text : large)
                EXPECT_GE(contrast(theme.color(text), theme.color(surface)), 3.0)
                    << theme.id.toStdString() << ": " << tokenName(text) << " on " << tokenName(surface);
        }
    }
}

TEST(Theme, LookupsFallBackToConsole) {
    for (const char* id : {"sepia", "", "Console", "console "})
        EXPECT_EQ(themeById(QString::fromLatin1(id)).id, QStringLiteral("console")) << id;

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    EXPECT_EQ(storedTheme(prefs), QStringLiteral("console")); // nothing stored yet
    // Written past `storeTheme`, to put an unknown id in the store; reading it must fall back just
    // as an empty store does.
    prefs.set(QStringLiteral("vorn:theme"), QStringLiteral("sepia"));
    EXPECT_EQ(storedTheme(prefs), QStringLiteral("console"));
    storeTheme(prefs, QStringLiteral("steel"));
    EXPECT_EQ(prefs.get(QStringLiteral("vorn:theme")), QStringLiteral("steel"));
    // A second object on the same file sees the choice, so it must have reached the disk while the
    // first object is still alive.
    EXPECT_EQ(storedTheme(Preferences(dir.filePath(QStringLiteral("prefs.ini")))), QStringLiteral("steel"));

    // A store that can't be written keeps the choice for this run only.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences readOnly(dir.filePath(QStringLiteral("blocker/prefs.ini"))); // a file where a folder should be
    storeTheme(readOnly, QStringLiteral("candle"));
    // Read through the same object, as the choice lives in its memory and no file holds it.
    EXPECT_EQ(storedTheme(readOnly), QStringLiteral("candle"));
}

TEST(Theme, ApplyingRecoloursTheDesk) {
    const Theme& t = applyTheme(QStringLiteral("candle"));
    EXPECT_EQ(t.id, QStringLiteral("candle"));
    EXPECT_EQ(currentTheme().id, QStringLiteral("candle"));
    EXPECT_EQ(qApp->property("vornTheme").toString(), QStringLiteral("candle"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), t.color(Token::Night));
    EXPECT_TRUE(qApp->styleSheet().contains(t.color(Token::Raised).name())); // raised, the text fields
    // A percent sign left in the sheet would be a colour placeholder that was never filled in.
    EXPECT_FALSE(qApp->styleSheet().contains(QLatin1Char('%')));
    // An unknown id applies the fallback too, which also leaves the application in the console
    // theme after this test.
    EXPECT_EQ(applyTheme(QStringLiteral("nope")).id, QStringLiteral("console"));
}

TEST(SharedLook, PackedFontIsUsedForText) {
    // The fonts are loaded before the theme is applied and the field is built, so the family can
    // be found when they ask for it.
    EXPECT_EQ(loadDeskFonts(), 3);
    applyTheme(QStringLiteral("console"));
    QLineEdit field;
    // `QFontInfo` tells which font was really matched, while `QFont` would just repeat the family
    // asked for.
    EXPECT_EQ(QFontInfo(field.font()).family(), QStringLiteral("IBM Plex Sans"));
    EXPECT_EQ(field.font().pixelSize(), 14);
    QFontInfo semibold(deskFont(15, 600));
    EXPECT_EQ(semibold.family(), QStringLiteral("IBM Plex Sans"));
    // Style sheet rules reach a widget when it is polished, normally at its first show. This field
    // is never shown, so its height is asked for after polishing by hand.
    field.ensurePolished();
    EXPECT_EQ(field.sizeHint().height(), 34);
}

TEST(SharedLook, SwitchTogglesAndMovesItsKnob) {
    Switch sw;
    EXPECT_EQ(sw.sizeHint(), QSize(38, 26));
    EXPECT_FALSE(sw.isChecked());
    sw.click();
    EXPECT_TRUE(sw.isChecked());
    EXPECT_DOUBLE_EQ(sw.knobPosition(), 1.0); // hidden: no animation to wait for
}

TEST(SharedLook, FocusRingOnlyForKeyboardFocus) {
    FocusRing ring;
    QWidget window;
    auto* a = new QLineEdit(&window);
    auto* b = new QLineEdit(&window);
    b->move(0, 50);
    window.show();
    // Focus is given within the active window, so without this the `setFocus` calls below would
    // not move it.
    QApplication::setActiveWindow(&window);

    a->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(ring.target(), nullptr);
    b->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring.target(), b);
    // Focus taken by mouse must also clear a ring that is already showing, not merely fail to
    // start one.
    a->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(ring.target(), nullptr);

    // A switch draws its own ring.
    auto* sw = new Switch(&window);
    // A child added after its parent was shown stays hidden until shown itself, and a hidden
    // widget can't take the focus.
    sw->show();
    sw->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring.target(), nullptr);
}
