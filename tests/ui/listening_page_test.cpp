/*
 * Drives the listening section of the settings by clicks and keys, and checks it together with the
 * on-air button of the transport bar. Both reflect one Broadcaster, which talks to a test relay,
 * so an action on either side must show on the other. Local changes are checked right after the
 * click, answers from the relay are awaited with runUntil, and the desk's timers are advanced by
 * hand. The last test checks the status wording by itself, without a window.
 */
#include "settings/listening_page.h"

#include "settings/settings_page.h"
#include "transport/on_air.h"
#include "transport/transport_bar.h"
#include "widgets/plain_text.h"
#include "widgets/sheet.h"

#include "support/accessibility_check.h"
#include "support/test_relay.h"
#include "ui/desk_fixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vorn;

namespace {

struct ListeningPageTest : ::testing::Test {
    test::Desk desk;
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    test::TestRelay relay;
    // Declared after the desk and the keys because it is constructed from them; members are built
    // in this order and destroyed in reverse.
    Broadcaster broadcaster{desk.player, desk.timers, desk.prefs, keys};
    std::vector<QUrl> opened;

    ListeningPageTest() {
        // Links are recorded in a list instead of being opened, so a test can check the address.
        desk.window->setBroadcaster(&broadcaster, [this](const QUrl& url) { opened.push_back(url); });
        desk.show();
        desk.window->setPage(MainWindow::Page::Settings);
    }
    // The broadcaster is destroyed before the desk, so the window has to let go of it first or it
    // would be left with a dangling pointer.
    ~ListeningPageTest() override { desk.window->setBroadcaster(nullptr); }

    ListeningPageSection& section() const { return *desk.window->listeningPage(); }
    OnAirButton& transportButton() const { return *desk.window->transport()->onAirButton(); }
    QString status() const { return section().statusLine()->text(); }
    // Goes through key events, as a user would. QLineEdit sends textEdited for these but not for
    // setText, so code listening for edits runs. The field must be enabled to take the keys.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

TEST_F(ListeningPageTest, AKeyThenGoOnAirThenTheLinkThenStop) {
    auto& s = section();
    EXPECT_TRUE(s.isVisibleTo(desk.window.get()));
    // The sheet's title row: 22 px semibold, and a close button named "Close".
    auto* title = desk.window->openSheet()->findChild<QLabel*>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font().pixelSize(), 22);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_EQ(s.relayField()->text(), QStringLiteral("localhost:8800"));
    EXPECT_EQ(s.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.keyField()->placeholderText(), QStringLiteral("Room key"));
    // No key: nothing can start, here or on the transport bar.
    EXPECT_FALSE(s.airButton()->isEnabled());
    EXPECT_EQ(status(), QStringLiteral("Off."));
    EXPECT_FALSE(s.pageRow()->isVisibleTo(&s));
    EXPECT_FALSE(transportButton().look().enabled);
    EXPECT_EQ(transportButton().look().tooltip, QString::fromLatin1(kNoRoomKeyTip));
    type(s.keyField(), QStringLiteral("   "));
    EXPECT_FALSE(s.airButton()->isEnabled()) << "a key of white space is no key";

    // The link shows the relay's host and opens its front page.
    EXPECT_EQ(s.hostLink()->text(), QStringLiteral("localhost:8800"));
    s.hostLink()->click();
    // Stops the test here if nothing was recorded, since the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1u);
    // The field holds a bare host and port; the scheme and the final slash are added for the link.
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://localhost:8800/")));

    type(s.relayField(), relay.address());
    type(s.keyField(), QStringLiteral("room-key"));
    // Typing alone is enough to reach the broadcaster; there is no separate step to apply the
    // settings.
    EXPECT_EQ(broadcaster.relaySettings().relay, relay.address());
    EXPECT_EQ(broadcaster.relaySettings().key, QStringLiteral("room-key"));
    EXPECT_TRUE(s.airButton()->isEnabled());
    EXPECT_TRUE(transportButton().look().enabled);
    EXPECT_EQ(transportButton().text(), QStringLiteral("Go on air"));

    // The checks up to the wait below run before the event loop has turned, so they describe the
    // state set by the click itself: connecting, with both fields locked.
    s.airButton()->click();
    EXPECT_EQ(s.airButton()->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(s.airButton()->isChecked());
    EXPECT_EQ(status(), QStringLiteral("Connecting to the relay\u2026"));
    EXPECT_EQ(transportButton().text(), QStringLiteral("On air\u2026"));
    EXPECT_FALSE(s.keyField()->isEnabled());
    EXPECT_FALSE(s.relayField()->isEnabled());
    // The relay's answer arrives through the event loop, which runUntil keeps running until the
    // text matches or it gives up.
    ASSERT_TRUE(test::runUntil([&] { return status() == QStringLiteral("On air. 0 listening."); }));
    EXPECT_EQ(transportButton().text(), QStringLiteral("On air \u00b7 0"));
    relay.say(QStringLiteral(R"({"type":"listeners","n":1})"));
    ASSERT_TRUE(test::runUntil([&] { return status() == QStringLiteral("On air. 1 listening."); }));
    relay.say(QStringLiteral(R"({"type":"listeners","n":3})"));
    ASSERT_TRUE(test::runUntil([&] { return status() == QStringLiteral("On air. 3 listening."); }));
    EXPECT_EQ(transportButton().text(), QStringLiteral("On air \u00b7 3"));

    // The players' page, and its copy.
    ASSERT_TRUE(s.pageRow()->isVisibleTo(&s));
    const QString page = relay.address() + QStringLiteral("/r/tavern");
    EXPECT_EQ(s.pageAddress()->fullText(), page);
    EXPECT_EQ(s.copyButton()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(s.copyButton()->accessibleName(), QStringLiteral("Copy the link"));
    s.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
    EXPECT_EQ(s.copyButton()->text(), QStringLiteral("Copied"));
    // One millisecond short of the limit the word must still be there, and the next one takes it
    // away, which fixes the exact duration.
    desk.timers.advance(ListeningPageSection::kCopiedMs - 1);
    EXPECT_EQ(s.copyButton()->text(), QStringLiteral("Copied"));
    desk.timers.advance(1);
    EXPECT_EQ(s.copyButton()->text(), QStringLiteral("Copy"));

    EXPECT_EQ(test::accessibilityFaults(&s), QStringList());
    // By keyboard alone: the link, the fields (locked now), Stop, the address, Copy; and back.
    s.hostLink()->setFocus(Qt::TabFocusReason);
    const auto nameOfFocus = [] {
        QWidget* f = QApplication::focusWidget();
        return f ? QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name) : QString();
    };
    QStringList visited{nameOfFocus()};
    // Three steps visit four names, counting the starting point. The two fields are disabled while
    // on air, so Tab passes from the link straight to Stop.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << nameOfFocus();
    }
    EXPECT_EQ(visited, (QStringList{relay.address().mid(7), QStringLiteral("Stop"), QStringLiteral("Listening page address"),
                                    QStringLiteral("Copy the link")}));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), s.hostLink());

    // The transport bar's button goes off air too.
    transportButton().click();
    EXPECT_EQ(status(), QStringLiteral("Off."));
    EXPECT_EQ(s.airButton()->text(), QStringLiteral("Go on air"));
    EXPECT_FALSE(s.pageRow()->isVisibleTo(&s));
    EXPECT_TRUE(s.keyField()->isEnabled());
}

TEST_F(ListeningPageTest, TheRelaysWordsShowAsPlainTextInTheDangerTone) {
    auto& s = section();
    type(s.relayField(), relay.address());
    type(s.keyField(), QStringLiteral("room-key"));
    s.airButton()->click();
    // Being live comes first, so that the error below arrives in a running broadcast and not while
    // connecting.
    ASSERT_TRUE(test::runUntil([&] { return broadcaster.state().status == u"live"; }));
    relay.say(QStringLiteral(R"({"type":"error","message":"<b>closed</b> for the night"})"));
    ASSERT_TRUE(test::runUntil([&] { return broadcaster.state().status == u"error"; }));
    // The tags must appear as typed characters. The relay's text comes from outside, and QLabel's
    // automatic format could render it as markup.
    EXPECT_EQ(status(), QStringLiteral("<b>closed</b> for the night"));
    EXPECT_EQ(s.statusLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(s.statusLine()->styleSheet().contains(tokenColor(Token::DangerSoft).name()));
    // An error ends the broadcast but not the chance to try again: the button offers a new start,
    // and the fields can be edited, which the next step needs.
    EXPECT_EQ(s.airButton()->text(), QStringLiteral("Go on air"));
    EXPECT_TRUE(s.airButton()->isEnabled());

    // A relay address that is not one says so when the broadcast starts.
    type(s.relayField(), QStringLiteral("ftp://x"));
    EXPECT_FALSE(s.hostLink()->isEnabled());
    // The button can be pressed with an unusable address, and the refusal shows at once, with no
    // wait for a connection.
    s.airButton()->click();
    EXPECT_EQ(status(), QString::fromLatin1(kNotAnAddress));
    // The store's limits are said once, under the fields.
    ASSERT_TRUE(s.storeNotice()->isVisibleTo(&s));
    EXPECT_EQ(s.storeNotice()->text(), QString::fromUtf8(kNoKeyStore));
}

TEST(ListeningStatus, Texts) {
    // A default state, with no status set, reads as off.
    EXPECT_EQ(listeningStatusText({}), QStringLiteral("Off."));
    EXPECT_EQ(listeningStatusText({QStringLiteral("live"), QStringLiteral("t"), 1, std::nullopt}),
              QStringLiteral("On air. 1 listening."));
    EXPECT_EQ(listeningStatusText({QStringLiteral("live"), QStringLiteral("t"), 0, std::nullopt}),
              QStringLiteral("On air. 0 listening."));
    // For an error the message itself is the whole text, with nothing put before it and no
    // listener count.
    EXPECT_EQ(listeningStatusText({QStringLiteral("error"), std::nullopt, 0, QStringLiteral("Nope.")}),
              QStringLiteral("Nope."));
}

} // namespace
