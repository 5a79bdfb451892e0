/*
 * Each test types keys on a display of its own and watches what the shortcut service makes of
 * them. A Desk sets up display, service and typing client, a Counter is handed to the service as
 * the handler, and runUntil waits until the counts show that the events have come in. That
 * something does not fire is proved by a second shortcut typed afterwards: once that one has
 * counted, the earlier keys have been dealt with. Where keys must be held or let go, a second
 * client tries to grab them.
 */
#include "host/shortcut_service.h"
#include "host/x11_shortcuts.h"

#include "support/event_loop.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

using namespace vorn;
using test::XKeys;

namespace {

// Keycodes name positions on the keyboard, not characters, so kQ stays the same key when the
// layout changes.
constexpr xcb_keycode_t kDigit1 = 10, kQ = 24, kA = 38, kG = 42;
constexpr xcb_keycode_t kF1 = 67, kF2 = 68, kF3 = 69, kF4 = 70;

// A display of the test's own, a service on it and a client that types.
struct Desk {
    // Declared first and so destroyed last: the service and the typing client go while the display
    // still exists.
    test::XDisplay display;
    std::unique_ptr<ShortcutService> service;
    std::unique_ptr<XKeys> keys;

    // Without a display both pointers stay null, which ready() reports as false and the tests turn
    // into a skip.
    Desk() {
        if (display.name().empty())
            return;
        QString error;
        service = createX11ShortcutService(QByteArray::fromStdString(display.name()), &error);
        keys = std::make_unique<XKeys>(display.name());
    }
    bool ready() const { return service && keys && keys->ok(); }
};

// Counts a shortcut's presses and releases.
struct Counter {
    int pressed = 0;
    int released = 0;
    // The handler keeps a pointer to this counter, so the counter must stay in place for as long
    // as the service may call it.
    ShortcutService::Handler handler() {
        // The conditional picks the member itself, not a copy, so the increment lands in it; any
        // state but Pressed counts as a release.
        return [this](ShortcutState s) { ++(s == ShortcutState::Pressed ? pressed : released); };
    }
};

// Whether another program can take the key now (and gives it back).
bool anotherProgramCanGrab(XKeys& other, xcb_keycode_t key, uint16_t mods) {
    // The checked form waits for the server's answer; a key held by another client comes back as
    // an error. The grab is for exactly these modifiers, so mods 0 says nothing about the key with
    // Caps Lock on.
    xcb_generic_error_t* error = xcb_request_check(
        other.connection(), xcb_grab_key_checked(other.connection(), 1, other.root(), mods, key, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC));
    const bool took = error == nullptr;
    std::free(error);
    if (took)
        xcb_ungrab_key(other.connection(), key, other.root(), mods);
    // The service has its own connection, and requests on two connections have no fixed order, so
    // the ungrab is pushed through before the caller goes on.
    other.sync();
    return took;
}

} // namespace

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define SKIP_WITHOUT_X(desk)                                                                                           \
    if (!(desk).ready())                                                                                               \
    GTEST_SKIP() << "no Xvfb to test on"

// X matches a grab against the exact modifier state, and both locks are modifiers, so a single
// plain grab would miss the key while a lock is on.
TEST(X11Shortcuts, AShortcutFiresOnceWithNumLockOrCapsLockOn) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    Counter c;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+Shift+1"), c.handler()), std::nullopt);
    EXPECT_TRUE(desk.service->isRegistered(QStringLiteral("Ctrl+Shift+1")));

    desk.keys->chord({XKeys::kControl, XKeys::kShift}, kDigit1);
    // The release comes after the press, so once it has counted, the number of presses is settled
    // too.
    ASSERT_TRUE(test::runUntil([&] { return c.released == 1; }));
    EXPECT_EQ(c.pressed, 1);

    desk.keys->tap(XKeys::kNumLock);
    desk.keys->chord({XKeys::kControl, XKeys::kShift}, kDigit1);
    ASSERT_TRUE(test::runUntil([&] { return c.released == 2; }));
    // A second tap turns the lock off again, so the next round tests Caps Lock alone.
    desk.keys->tap(XKeys::kNumLock);

    desk.keys->tap(XKeys::kCapsLock);
    desk.keys->chord({XKeys::kControl, XKeys::kShift}, kDigit1);
    ASSERT_TRUE(test::runUntil([&] { return c.released == 3; }));
    desk.keys->tap(XKeys::kCapsLock);
    EXPECT_EQ(c.pressed, 3);

    // Without Shift it is another shortcut.
    Counter sentinel;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F1"), sentinel.handler()), std::nullopt);
    // Nothing can be waited for when a key must not fire, so F1 is typed after it: when F1 has
    // counted, a wrong match would have counted already.
    desk.keys->chord({XKeys::kControl}, kDigit1);
    desk.keys->tap(kF1);
    ASSERT_TRUE(test::runUntil([&] { return sentinel.released == 1; }));
    EXPECT_EQ(c.pressed, 3);
}

TEST(X11Shortcuts, AShortcutIsThePhysicalKeyOnAnyLayout) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    // The layout changes after the service has been created but before the shortcuts are
    // registered.
    if (!desk.display.run("setxkbmap fr"))
        GTEST_SKIP() << "setxkbmap cannot set a French layout here";
    Counter q, sentinel;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+Q"), q.handler()), std::nullopt);
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F1"), sentinel.handler()), std::nullopt);

    // On AZERTY the Q position types "a" and the A position types "q".
    desk.keys->chord({XKeys::kControl}, kQ);
    ASSERT_TRUE(test::runUntil([&] { return q.pressed == 1; }));
    desk.keys->chord({XKeys::kControl}, kA);
    desk.keys->tap(kF1);
    ASSERT_TRUE(test::runUntil([&] { return sentinel.pressed == 1; }));
    EXPECT_EQ(q.pressed, 1);
}

TEST(X11Shortcuts, KeysTakenOrUnknownAreRefusedWithTheirText) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    XKeys other(desk.display.name());
    // The key must be free to begin with, or the refusal below would not prove that the other
    // client's grab caused it.
    ASSERT_TRUE(anotherProgramCanGrab(other, kG, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    xcb_grab_key(other.connection(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, kG,
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The grab must be in place at the server before the service tries for the same key.
    other.sync();

    Counter c;
    EXPECT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+Alt+G"), c.handler()),
              std::optional<QString>(QStringLiteral("already in use by another program")));
    EXPECT_FALSE(desk.service->isRegistered(QStringLiteral("Ctrl+Alt+G")));
    EXPECT_EQ(desk.service->registerShortcut(QStringLiteral("Esc"), c.handler()),
              std::optional<QString>(QStringLiteral("unknown key Esc")));
    // The message quotes just the part that is not understood, without the modifiers before it.
    EXPECT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+Numpadfoo"), c.handler()),
              std::optional<QString>(QStringLiteral("unknown key Numpadfoo")));
    // Long text is cut in the message: of 300 letters 39 remain, and the ellipsis makes it 40
    // characters.
    EXPECT_EQ(desk.service->registerShortcut(QString(300, u'x'), c.handler()),
              std::optional<QString>(QStringLiteral("unknown key ") + QString(39, u'x') + QChar(0x2026)));
    // The refused grab left none of its lock variants behind.
    xcb_ungrab_key(other.connection(), kG, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    other.sync();
    EXPECT_TRUE(anotherProgramCanGrab(other, kG, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
    EXPECT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+Alt+G"), c.handler()), std::nullopt);
}

TEST(X11Shortcuts, UnregisteredOrSuspendedKeysAreLetGo) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    XKeys other(desk.display.name());
    Counter c;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F2"), c.handler()), std::nullopt);
    EXPECT_FALSE(anotherProgramCanGrab(other, kF2, 0));

    desk.service->setSuspended(true);
    // Suspending gives up the grab at the server but not the registration, so resuming can take
    // the key again.
    EXPECT_TRUE(desk.service->isRegistered(QStringLiteral("F2")));
    EXPECT_TRUE(anotherProgramCanGrab(other, kF2, 0));
    EXPECT_TRUE(anotherProgramCanGrab(other, kF2, XCB_MOD_MASK_LOCK));
    // A shortcut registered meanwhile takes its key on resuming.
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F3"), c.handler()), std::nullopt);
    EXPECT_TRUE(anotherProgramCanGrab(other, kF3, 0));
    desk.service->setSuspended(false);
    EXPECT_FALSE(anotherProgramCanGrab(other, kF2, 0));
    EXPECT_FALSE(anotherProgramCanGrab(other, kF3, 0));
    desk.keys->tap(kF2);
    ASSERT_TRUE(test::runUntil([&] { return c.pressed == 1; }));

    desk.service->unregisterShortcut(QStringLiteral("F3"));
    EXPECT_TRUE(anotherProgramCanGrab(other, kF3, 0));
    desk.service->unregisterAll();
    EXPECT_FALSE(desk.service->isRegistered(QStringLiteral("F2")));
    EXPECT_TRUE(anotherProgramCanGrab(other, kF2, 0));
}

TEST(X11Shortcuts, AHeldKeyFiresOnce) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    Counter held, sentinel;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("Ctrl+F4"), held.handler()), std::nullopt);
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F1"), sentinel.handler()), std::nullopt);
    // Held until the server has repeated it a few times.
    desk.keys->down(XKeys::kControl);
    desk.keys->down(kF4);
    desk.keys->sync();
    // Without this wait the test could pass with no repeat ever sent; three repeats held back show
    // that there was something to suppress.
    ASSERT_TRUE(test::runUntil([&] { return repeatsHeldBack(*desk.service) >= 3; }));
    desk.keys->up(kF4);
    desk.keys->up(XKeys::kControl);
    desk.keys->tap(kF1);
    ASSERT_TRUE(test::runUntil([&] { return sentinel.released == 1; }));
    EXPECT_EQ(held.pressed, 1);
    EXPECT_EQ(held.released, 1);
}

TEST(X11Shortcuts, TheServerGoingAwayEndsTheReportsAndNothingElse) {
    Desk desk;
    SKIP_WITHOUT_X(desk);
    Counter c;
    ASSERT_EQ(desk.service->registerShortcut(QStringLiteral("F2"), c.handler()), std::nullopt);
    desk.display.kill();
    ASSERT_TRUE(test::runUntil([&] {
        // Tried again on each turn, since the loss may not be noticed at once; a returned text
        // means the service now refuses.
        return desk.service->registerShortcut(QStringLiteral("F3"), c.handler()).has_value();
    }));
    desk.service->setSuspended(true);
    desk.service->setSuspended(false);
    desk.service->unregisterAll();
    // Destroyed here by hand, while the counter its handler points to is still alive.
    desk.service.reset();
    EXPECT_EQ(c.pressed, 0);
}
