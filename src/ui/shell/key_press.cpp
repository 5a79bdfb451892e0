/*
 * Turns a Qt key event into the modifiers held and the code of a physical key. The modifiers are
 * copied first, then one of three sources gives the code: the scan code read as an evdev key, the
 * scan code read as a Windows one, or Qt's own key looked up in the tables here. The two tables
 * are kept apart because one Qt key can mean different keys on and off the keypad. Nothing is kept
 * between calls.
 */
#include "shell/key_press.h"

#include "control/key_codes.h"

#include <QGuiApplication>

#include <array>

namespace vorn {

namespace {

// One line of a lookup table. The code points at a string literal, so rows own nothing and the
// tables can be built at compile time.
struct KeyRow {
    int key;
    const char* code;
};

// Keys as Qt names them, for events that carry no scan code.
constexpr std::array kQtKeys = {
    KeyRow{Qt::Key_Space, "Space"},          KeyRow{Qt::Key_Return, "Enter"},
    KeyRow{Qt::Key_Enter, "NumpadEnter"},    KeyRow{Qt::Key_Escape, "Escape"},
    KeyRow{Qt::Key_Tab, "Tab"},              KeyRow{Qt::Key_Backtab, "Tab"},
    KeyRow{Qt::Key_Backspace, "Backspace"},  KeyRow{Qt::Key_Delete, "Delete"},
    KeyRow{Qt::Key_Insert, "Insert"},        KeyRow{Qt::Key_Home, "Home"},
    KeyRow{Qt::Key_End, "End"},              KeyRow{Qt::Key_PageUp, "PageUp"},
    KeyRow{Qt::Key_PageDown, "PageDown"},    KeyRow{Qt::Key_Up, "ArrowUp"},
    KeyRow{Qt::Key_Down, "ArrowDown"},       KeyRow{Qt::Key_Left, "ArrowLeft"},
    KeyRow{Qt::Key_Right, "ArrowRight"},     KeyRow{Qt::Key_Minus, "Minus"},
    KeyRow{Qt::Key_Underscore, "Minus"},     KeyRow{Qt::Key_Equal, "Equal"},
    KeyRow{Qt::Key_Plus, "Equal"},           KeyRow{Qt::Key_BracketLeft, "BracketLeft"},
    KeyRow{Qt::Key_BraceLeft, "BracketLeft"}, KeyRow{Qt::Key_BracketRight, "BracketRight"},
    KeyRow{Qt::Key_BraceRight, "BracketRight"}, KeyRow{Qt::Key_Semicolon, "Semicolon"},
    KeyRow{Qt::Key_Colon, "Semicolon"},      KeyRow{Qt::Key_Apostrophe, "Quote"},
    KeyRow{Qt::Key_QuoteDbl, "Quote"},       KeyRow{Qt::Key_QuoteLeft, "Backquote"},
    KeyRow{Qt::Key_AsciiTilde, "Backquote"}, KeyRow{Qt::Key_Backslash, "Backslash"},
    KeyRow{Qt::Key_Bar, "Backslash"},        KeyRow{Qt::Key_Comma, "Comma"},
    KeyRow{Qt::Key_Less, "Comma"},           KeyRow{Qt::Key_Period, "Period"},
    KeyRow{Qt::Key_Greater, "Period"},       KeyRow{Qt::Key_Slash, "Slash"},
    KeyRow{Qt::Key_Question, "Slash"},       KeyRow{Qt::Key_Exclam, "Digit1"},
    KeyRow{Qt::Key_At, "Digit2"},            KeyRow{Qt::Key_NumberSign, "Digit3"},
    KeyRow{Qt::Key_Dollar, "Digit4"},        KeyRow{Qt::Key_Percent, "Digit5"},
    KeyRow{Qt::Key_AsciiCircum, "Digit6"},   KeyRow{Qt::Key_Ampersand, "Digit7"},
    KeyRow{Qt::Key_Asterisk, "Digit8"},      KeyRow{Qt::Key_ParenLeft, "Digit9"},
    KeyRow{Qt::Key_ParenRight, "Digit0"},    KeyRow{Qt::Key_Control, "ControlLeft"},
    KeyRow{Qt::Key_Shift, "ShiftLeft"},      KeyRow{Qt::Key_Alt, "AltLeft"},
    KeyRow{Qt::Key_Meta, "MetaLeft"},        KeyRow{Qt::Key_CapsLock, "CapsLock"},
};

// Keys of the keypad as Qt names them, with Num Lock on or off.
constexpr std::array kKeypadKeys = {
    KeyRow{Qt::Key_0, "Numpad0"},         KeyRow{Qt::Key_1, "Numpad1"},       KeyRow{Qt::Key_2, "Numpad2"},
    KeyRow{Qt::Key_3, "Numpad3"},         KeyRow{Qt::Key_4, "Numpad4"},       KeyRow{Qt::Key_5, "Numpad5"},
    KeyRow{Qt::Key_6, "Numpad6"},         KeyRow{Qt::Key_7, "Numpad7"},       KeyRow{Qt::Key_8, "Numpad8"},
    KeyRow{Qt::Key_9, "Numpad9"},         KeyRow{Qt::Key_Insert, "Numpad0"},  KeyRow{Qt::Key_End, "Numpad1"},
    KeyRow{Qt::Key_Down, "Numpad2"},      KeyRow{Qt::Key_PageDown, "Numpad3"}, KeyRow{Qt::Key_Left, "Numpad4"},
    KeyRow{Qt::Key_Clear, "Numpad5"},     KeyRow{Qt::Key_Right, "Numpad6"},   KeyRow{Qt::Key_Home, "Numpad7"},
    KeyRow{Qt::Key_Up, "Numpad8"},        KeyRow{Qt::Key_PageUp, "Numpad9"},  KeyRow{Qt::Key_Plus, "NumpadAdd"},
    KeyRow{Qt::Key_Minus, "NumpadSubtract"}, KeyRow{Qt::Key_Asterisk, "NumpadMultiply"},
    KeyRow{Qt::Key_Slash, "NumpadDivide"}, KeyRow{Qt::Key_Period, "NumpadDecimal"},
    KeyRow{Qt::Key_Delete, "NumpadDecimal"}, KeyRow{Qt::Key_Comma, "NumpadComma"},
    KeyRow{Qt::Key_Equal, "NumpadEqual"}, KeyRow{Qt::Key_Enter, "NumpadEnter"},
};

// The keypad table is tried first, since Qt gives the same key value for both places: Key_5 is
// "Numpad5" with the keypad flag and "Digit5" without it, and Key_Plus is "NumpadAdd" or "Equal".
// A keypad key that has no row there falls through to the general rules below.
QString codeOfQtKey(int key, bool keypad) {
    if (keypad)
        for (const auto& row : kKeypadKeys)
            if (row.key == key)
                return QString::fromLatin1(row.code);
    // Qt numbers its letters, digits and function keys without gaps, so the distance from the
    // first one gives the name: Key_C is 2 past Key_A, and 'A' + 2 makes "KeyC".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QStringLiteral("Key") + QChar(u'A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QStringLiteral("Digit") + QChar(u'0' + (key - Qt::Key_0));
    // The names count from 1, hence the + 1: Key_F5 is 4 past Key_F1 and gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // Qt's modifier keys don't tell left from right, so on this path a right Ctrl also comes out
    // as "ControlLeft".
    for (const auto& row : kQtKeys)
        if (row.key == key)
            return QString::fromLatin1(row.code);
    // A key that no rule knows gives an empty code, which the caller passes on in the key press.
    return {};
}

} // namespace

control::KeyPress keyPressOf(const QKeyEvent& event, const QString& platform) {
    control::KeyPress press;
    const Qt::KeyboardModifiers mods = event.modifiers();
    press.ctrl = mods.testFlag(Qt::ControlModifier);
    press.alt = mods.testFlag(Qt::AltModifier);
    press.shift = mods.testFlag(Qt::ShiftModifier);
    press.super = mods.testFlag(Qt::MetaModifier);

    // Zero stands for an event without a scan code; it must not reach the conversions below, which
    // would take it for a real key.
    const int scan = int(event.nativeScanCode());
    // X11 and Wayland key codes are evdev codes raised by a fixed offset, which is taken off
    // before the lookup. The prefix test also accepts platform names such as "wayland-egl".
    if (scan != 0 && (platform == u"xcb" || platform.startsWith(u"wayland"))) {
        press.code = control::codeOfEvdev(scan - control::kXKeycodeOffset);
        return press;
    }
    if (scan != 0 && platform == u"windows") {
        press.code = control::codeOfWindowsScan(scan);
        return press;
    }
    // Reached without a scan code, and also on a platform not named above, whose scan codes have
    // no conversion here.
    press.code = codeOfQtKey(event.key(), mods.testFlag(Qt::KeypadModifier));
    return press;
}

control::KeyPress keyPressOf(const QKeyEvent& event) { return keyPressOf(event, QGuiApplication::platformName()); }

} // namespace vorn
