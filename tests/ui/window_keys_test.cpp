/*
 * Checks how key events become accelerator text, and who gets a key when a binding, the focused
 * widget and a QShortcut all want it. The first tests build key events by hand and convert them
 * with no window involved. The later ones show a real window, send keys through Qt's event
 * delivery and count which handler ran. They need a running QApplication and a window that can
 * become active, because focus and shortcuts depend on both.
 */
#include "shell/key_press.h"
#include "shell/window_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

using namespace vorn;

namespace {

// The native virtual key and native modifiers are left at 0, so a result can come only from the
// scan code, the Qt key or the Qt modifiers.
QKeyEvent nativeKey(int qtKey, quint32 scan, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return QKeyEvent(QEvent::KeyPress, qtKey, mods, scan, 0, 0);
}

// Runs both conversion steps. The platform name matters because scan codes are numbered per
// platform: the digit 1 is 10 on xcb but 0x02 on windows.
std::optional<QString> accel(const QKeyEvent& e, const char* platform) {
    return control::acceleratorOf(keyPressOf(e, QString::fromLatin1(platform)));
}

// Wrapped in an optional to compare directly with accel, whose nullopt means the event makes no
// accelerator.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(KeyPresses, ThePhysicalKeyComesFromTheScanCode) {
    // X11 and Wayland: keycode 24 is the Q position, whatever the layout types there.
    EXPECT_EQ(keyPressOf(nativeKey(Qt::Key_A, 24), QStringLiteral("xcb")).code, QStringLiteral("KeyQ"));
    EXPECT_EQ(keyPressOf(nativeKey(Qt::Key_A, 24), QStringLiteral("wayland")).code, QStringLiteral("KeyQ"));
    // With Shift held Qt reports the exclamation mark, yet the accelerator names the key itself,
    // so keycode 10 gives 1 and Shift stays a modifier.
    EXPECT_EQ(accel(nativeKey(Qt::Key_Exclam, 10, Qt::ShiftModifier | Qt::ControlModifier), "xcb"),
              text("Ctrl+Shift+1"));
    EXPECT_EQ(accel(nativeKey(Qt::Key_Enter, 104, Qt::KeypadModifier), "xcb"), text("NumpadEnter"));
    // A modifier pressed alone makes no accelerator, although this event carries MetaModifier too.
    EXPECT_EQ(accel(nativeKey(Qt::Key_Super_L, 133, Qt::MetaModifier), "xcb"), std::nullopt);
    EXPECT_EQ(accel(nativeKey(Qt::Key_CapsLock, 66), "xcb"), std::nullopt);
    EXPECT_EQ(accel(nativeKey(Qt::Key_unknown, 248), "xcb"), std::nullopt); // a key the table lacks

    // Windows: the extended bit keeps Enter and the keypad's Enter apart, and
    // the keypad's digits from the digit row.
    EXPECT_EQ(accel(nativeKey(Qt::Key_Return, 0x1C), "windows"), text("Enter"));
    EXPECT_EQ(accel(nativeKey(Qt::Key_Enter, 0x11C), "windows"), text("NumpadEnter"));
    EXPECT_EQ(accel(nativeKey(Qt::Key_1, 0x02), "windows"), text("1"));
    EXPECT_EQ(accel(nativeKey(Qt::Key_1, 0x4F, Qt::KeypadModifier), "windows"), text("Numpad1"));
    // 0x148 and 0x48 differ only in the extended bit 0x100, which alone decides between Up and
    // Numpad8.
    EXPECT_EQ(accel(nativeKey(Qt::Key_Up, 0x148), "windows"), text("Up"));
    EXPECT_EQ(accel(nativeKey(Qt::Key_8, 0x48, Qt::KeypadModifier), "windows"), text("Numpad8"));
}

TEST(KeyPresses, EventsWithoutAScanCodeFallBackOnQtsKey) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<QString> accelerator;
    };
    // Shifted symbols go back to the key that types them on a US layout, such as ) to 0.
    // KeypadModifier splits keys Qt names alike: Home is Numpad7 with it and Home without.
    const Case cases[] = {
        {Qt::Key_Exclam, Qt::ShiftModifier, text("Shift+1")},
        {Qt::Key_ParenRight, Qt::ShiftModifier | Qt::ControlModifier, text("Ctrl+Shift+0")},
        {Qt::Key_Question, Qt::ShiftModifier, text("Shift+/")},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, text("Shift+[")},
        {Qt::Key_Q, Qt::MetaModifier | Qt::AltModifier, text("Alt+Super+Q")},
        {Qt::Key_F12, Qt::NoModifier, text("F12")},
        {Qt::Key_Backtab, Qt::ShiftModifier, text("Shift+Tab")},
        {Qt::Key_Return, Qt::NoModifier, text("Enter")},
        {Qt::Key_Enter, Qt::KeypadModifier, text("NumpadEnter")},
        {Qt::Key_3, Qt::KeypadModifier | Qt::ControlModifier, text("Ctrl+Numpad3")},
        {Qt::Key_Plus, Qt::KeypadModifier, text("NumpadAdd")},
        {Qt::Key_Home, Qt::KeypadModifier, text("Numpad7")},
        {Qt::Key_Home, Qt::NoModifier, text("Home")},
        {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {Qt::Key_CapsLock, Qt::NoModifier, std::nullopt},
        {Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        // This constructor takes no native codes, so the scan code reads 0 and the Qt key has to
        // decide.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(accel(e, "offscreen"), c.accelerator) << c.key;
    }
}

namespace {

// A window with a name field, a spin box, a button and the desk's own undo.
struct Window {
    // Declared first and so destroyed last. It owns the child widgets and the shortcut through
    // their parent pointer, so nothing here deletes them.
    QWidget window;
    QLineEdit* name = new QLineEdit(&window);
    QSpinBox* spin = new QSpinBox(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Play"), &window);
    QShortcut* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), &window);
    int undone = 0;
    int clicked = 0;
    // Declared last, so it is destroyed while the window it points to still exists.
    WindowKeyBridge bridge{&window};

    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(name);
        layout->addWidget(spin);
        layout->addWidget(button);
        QObject::connect(undo, &QShortcut::activated, [this] { ++undone; });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicked; });
        window.show();
        window.activateWindow();
        // A failure here is recorded but does not stop the constructor, so later checks in the
        // same test may fail as a consequence.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focus(QWidget* w) {
        w->setFocus();
        // A compound widget may pass focus to a child, so focus on a descendant counts as well.
        EXPECT_TRUE(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()));
    }
};

} // namespace

TEST(WindowKeys, BareKeysGoToTextFieldsAndChordsToTheBinding) {
    Window w;
    int spaces = 0, ctrlSpaces = 0, fives = 0;
    w.bridge.registerAccelerator(QStringLiteral("Space"), [&] { ++spaces; });
    w.bridge.registerAccelerator(QStringLiteral("Ctrl+Space"), [&] { ++ctrlSpaces; });
    w.bridge.registerAccelerator(QStringLiteral("5"), [&] { ++fives; });

    w.focus(w.name);
    QTest::keyClick(w.name, Qt::Key_Space);
    EXPECT_EQ(spaces, 0);
    EXPECT_EQ(w.name->text(), QStringLiteral(" "));
    QTest::keyClick(w.name, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(ctrlSpaces, 1);
    EXPECT_EQ(w.name->text(), QStringLiteral(" ")); // the field never got it

    // A spin box's own line edit is a text field too.
    w.focus(w.spin);
    // With the text selected, typing 5 replaces the initial 0 instead of landing beside it.
    w.spin->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    EXPECT_EQ(fives, 0);
    EXPECT_EQ(w.spin->value(), 5);

    // Elsewhere the bare key is the binding's, and the button does not click.
    w.focus(w.button);
    QTest::keyClick(w.button, Qt::Key_Space);
    EXPECT_EQ(spaces, 1);
    // A focused QPushButton normally clicks on Space, so 0 shows that the binding kept the key
    // from it.
    EXPECT_EQ(w.clicked, 0);

    // A held key runs again with each repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    // keyClick cannot mark a press as auto-repeat, so the event is built by hand. sendEvent
    // delivers it at once, and the count can be read straight after.
    QApplication::sendEvent(w.button, &repeat);
    EXPECT_EQ(spaces, 2);
}

TEST(WindowKeys, ABindingWinsOverTheDesksOwnShortcutUntilItGoes) {
    Window w;
    int first = 0, last = 0;
    w.bridge.registerAccelerator(QStringLiteral("Ctrl+Z"), [&] { ++first; });
    w.bridge.registerAccelerator(QStringLiteral("Ctrl+Z"), [&] { ++last; }); // replaces
    w.focus(w.name);
    w.name->setText(QStringLiteral("Forest"));
    QTest::keyClick(w.name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(w.undone, 0);
    EXPECT_EQ(w.name->text(), QStringLiteral("Forest")); // the field's own undo did not run either

    w.focus(w.button);
    QTest::keyClick(w.button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(w.undone, 0);

    w.bridge.unregisterAll();
    QTest::keyClick(w.button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(last, 2);
    // With the binding gone the same chord reaches the QShortcut: last stays at 2 and undone goes
    // from 0 to 1.
    EXPECT_EQ(w.undone, 1);

    // Suspended (the settings capturing keys), a binding takes nothing.
    w.bridge.registerAccelerator(QStringLiteral("Ctrl+Z"), [&] { ++last; });
    // The binding was registered again just before, so only the suspension explains why last stays
    // at 2 while undone reaches 2.
    w.bridge.setSuspended(true);
    QTest::keyClick(w.button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(w.undone, 2);
}
