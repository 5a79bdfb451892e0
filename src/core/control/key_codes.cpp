/*
 * Finds a physical key in one constant table by its W3C code, its Linux evdev code or its Windows
 * scan code. The two number lookups answer with the W3C code as a QString, the form the shortcut
 * rules work on, while the lookup by code hands out the whole row, from which a caller can read
 * each platform's value. All three walk the table from the top and take the first match, so codes,
 * evdev numbers and scan codes must each stay unique. Nothing is written at run time, and a key
 * outside the table is an ordinary result, not an error.
 */
#include "control/key_codes.h"

#include <array>

namespace vorn::control {

namespace {

// Every key a shortcut can name, then the modifiers and a few keys that have
// no name but must still be told apart from an unknown key.
constexpr std::array kKeys = {
    PhysicalKey{"Escape", 1, "ESC", 0x01},
    PhysicalKey{"Digit1", 2, "AE01", 0x02},
    PhysicalKey{"Digit2", 3, "AE02", 0x03},
    PhysicalKey{"Digit3", 4, "AE03", 0x04},
    PhysicalKey{"Digit4", 5, "AE04", 0x05},
    PhysicalKey{"Digit5", 6, "AE05", 0x06},
    PhysicalKey{"Digit6", 7, "AE06", 0x07},
    PhysicalKey{"Digit7", 8, "AE07", 0x08},
    PhysicalKey{"Digit8", 9, "AE08", 0x09},
    PhysicalKey{"Digit9", 10, "AE09", 0x0A},
    PhysicalKey{"Digit0", 11, "AE10", 0x0B},
    PhysicalKey{"Minus", 12, "AE11", 0x0C},
    PhysicalKey{"Equal", 13, "AE12", 0x0D},
    PhysicalKey{"Backspace", 14, "BKSP", 0x0E},
    PhysicalKey{"Tab", 15, "TAB", 0x0F},
    PhysicalKey{"KeyQ", 16, "AD01", 0x10},
    PhysicalKey{"KeyW", 17, "AD02", 0x11},
    PhysicalKey{"KeyE", 18, "AD03", 0x12},
    PhysicalKey{"KeyR", 19, "AD04", 0x13},
    PhysicalKey{"KeyT", 20, "AD05", 0x14},
    PhysicalKey{"KeyY", 21, "AD06", 0x15},
    PhysicalKey{"KeyU", 22, "AD07", 0x16},
    PhysicalKey{"KeyI", 23, "AD08", 0x17},
    PhysicalKey{"KeyO", 24, "AD09", 0x18},
    PhysicalKey{"KeyP", 25, "AD10", 0x19},
    PhysicalKey{"BracketLeft", 26, "AD11", 0x1A},
    PhysicalKey{"BracketRight", 27, "AD12", 0x1B},
    PhysicalKey{"Enter", 28, "RTRN", 0x1C},
    PhysicalKey{"ControlLeft", 29, "LCTL", 0x1D},
    PhysicalKey{"KeyA", 30, "AC01", 0x1E},
    PhysicalKey{"KeyS", 31, "AC02", 0x1F},
    PhysicalKey{"KeyD", 32, "AC03", 0x20},
    PhysicalKey{"KeyF", 33, "AC04", 0x21},
    PhysicalKey{"KeyG", 34, "AC05", 0x22},
    PhysicalKey{"KeyH", 35, "AC06", 0x23},
    PhysicalKey{"KeyJ", 36, "AC07", 0x24},
    PhysicalKey{"KeyK", 37, "AC08", 0x25},
    PhysicalKey{"KeyL", 38, "AC09", 0x26},
    PhysicalKey{"Semicolon", 39, "AC10", 0x27},
    PhysicalKey{"Quote", 40, "AC11", 0x28},
    PhysicalKey{"Backquote", 41, "TLDE", 0x29},
    PhysicalKey{"ShiftLeft", 42, "LFSH", 0x2A},
    PhysicalKey{"Backslash", 43, "BKSL", 0x2B},
    PhysicalKey{"KeyZ", 44, "AB01", 0x2C},
    PhysicalKey{"KeyX", 45, "AB02", 0x2D},
    PhysicalKey{"KeyC", 46, "AB03", 0x2E},
    PhysicalKey{"KeyV", 47, "AB04", 0x2F},
    PhysicalKey{"KeyB", 48, "AB05", 0x30},
    PhysicalKey{"KeyN", 49, "AB06", 0x31},
    PhysicalKey{"KeyM", 50, "AB07", 0x32},
    PhysicalKey{"Comma", 51, "AB08", 0x33},
    PhysicalKey{"Period", 52, "AB09", 0x34},
    PhysicalKey{"Slash", 53, "AB10", 0x35},
    PhysicalKey{"ShiftRight", 54, "RTSH", 0x36},
    PhysicalKey{"NumpadMultiply", 55, "KPMU", 0x37},
    PhysicalKey{"AltLeft", 56, "LALT", 0x38},
    PhysicalKey{"Space", 57, "SPCE", 0x39},
    PhysicalKey{"CapsLock", 58, "CAPS", 0x3A},
    PhysicalKey{"F1", 59, "FK01", 0x3B},
    PhysicalKey{"F2", 60, "FK02", 0x3C},
    PhysicalKey{"F3", 61, "FK03", 0x3D},
    PhysicalKey{"F4", 62, "FK04", 0x3E},
    PhysicalKey{"F5", 63, "FK05", 0x3F},
    PhysicalKey{"F6", 64, "FK06", 0x40},
    PhysicalKey{"F7", 65, "FK07", 0x41},
    PhysicalKey{"F8", 66, "FK08", 0x42},
    PhysicalKey{"F9", 67, "FK09", 0x43},
    PhysicalKey{"F10", 68, "FK10", 0x44},
    PhysicalKey{"NumLock", 69, "NMLK", 0x145},
    PhysicalKey{"ScrollLock", 70, "SCLK", 0x46},
    PhysicalKey{"Numpad7", 71, "KP7", 0x47},
    PhysicalKey{"Numpad8", 72, "KP8", 0x48},
    PhysicalKey{"Numpad9", 73, "KP9", 0x49},
    PhysicalKey{"NumpadSubtract", 74, "KPSU", 0x4A},
    PhysicalKey{"Numpad4", 75, "KP4", 0x4B},
    PhysicalKey{"Numpad5", 76, "KP5", 0x4C},
    PhysicalKey{"Numpad6", 77, "KP6", 0x4D},
    PhysicalKey{"NumpadAdd", 78, "KPAD", 0x4E},
    PhysicalKey{"Numpad1", 79, "KP1", 0x4F},
    PhysicalKey{"Numpad2", 80, "KP2", 0x50},
    PhysicalKey{"Numpad3", 81, "KP3", 0x51},
    PhysicalKey{"Numpad0", 82, "KP0", 0x52},
    PhysicalKey{"NumpadDecimal", 83, "KPDL", 0x53},
    PhysicalKey{"IntlBackslash", 86, "LSGT", 0x56},
    PhysicalKey{"F11", 87, "FK11", 0x57},
    PhysicalKey{"F12", 88, "FK12", 0x58},
    PhysicalKey{"NumpadEnter", 96, "KPEN", 0x11C},
    PhysicalKey{"ControlRight", 97, "RCTL", 0x11D},
    PhysicalKey{"NumpadDivide", 98, "KPDV", 0x135},
    PhysicalKey{"PrintScreen", 99, "PRSC", 0x137},
    PhysicalKey{"AltRight", 100, "RALT", 0x138},
    PhysicalKey{"Home", 102, "HOME", 0x147},
    PhysicalKey{"ArrowUp", 103, "UP", 0x148},
    PhysicalKey{"PageUp", 104, "PGUP", 0x149},
    PhysicalKey{"ArrowLeft", 105, "LEFT", 0x14B},
    PhysicalKey{"ArrowRight", 106, "RGHT", 0x14D},
    PhysicalKey{"End", 107, "END", 0x14F},
    PhysicalKey{"ArrowDown", 108, "DOWN", 0x150},
    PhysicalKey{"PageDown", 109, "PGDN", 0x151},
    PhysicalKey{"Insert", 110, "INS", 0x152},
    PhysicalKey{"Delete", 111, "DELE", 0x153},
    PhysicalKey{"NumpadEqual", 117, "KPEQ", 0x59},
    PhysicalKey{"NumpadComma", 121, "KPCO", 0x7E},
    PhysicalKey{"MetaLeft", 125, "LWIN", 0x15B},
    PhysicalKey{"MetaRight", 126, "RWIN", 0x15C},
    PhysicalKey{"F13", 183, "FK13", 0x64},
    PhysicalKey{"F14", 184, "FK14", 0x65},
    PhysicalKey{"F15", 185, "FK15", 0x66},
    PhysicalKey{"F16", 186, "FK16", 0x67},
    PhysicalKey{"F17", 187, "FK17", 0x68},
    PhysicalKey{"F18", 188, "FK18", 0x69},
    PhysicalKey{"F19", 189, "FK19", 0x6A},
    PhysicalKey{"F20", 190, "FK20", 0x6B},
    PhysicalKey{"F21", 191, "FK21", 0x6C},
    PhysicalKey{"F22", 192, "FK22", 0x6D},
    PhysicalKey{"F23", 193, "FK23", 0x6E},
    PhysicalKey{"F24", 194, "FK24", 0x76},
};

// Gives the row's code as a QString of its own, independent of the table's text.
QString codeText(const PhysicalKey& key) {
    // The length is passed along because a string_view does not promise a terminating zero. The
    // codes are plain ASCII, which Latin-1 reads unchanged.
    return QString::fromLatin1(key.code.data(), qsizetype(key.code.size()));
}

} // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it. Test it for null before use.
const PhysicalKey* physicalKeyOf(std::string_view code) {
    // The comparison is exact and sees case: "KeyQ" is found, "keyq" and the key name "Q" are not.
    // A shortcut's key name has to go through codeOfKeyName first.
    for (const auto& key : kKeys)
        if (key.code == code)
            return &key;
    return nullptr;
}

// Takes the bare evdev number. A keycode from X or Wayland must have kXKeycodeOffset taken off
// first: keycode 24 is evdev 16, "KeyQ", while passing 24 itself would give "KeyO".
QString codeOfEvdev(int evdev) {
    // No row has evdev 0, so zero ends in the empty result without a test of its own.
    for (const auto& key : kKeys)
        if (key.evdev == evdev)
            return codeText(key);
    // An empty code is what a KeyPress carries for an unknown key, and keyNameOf finds no name for
    // it, so such a press never becomes a shortcut.
    return {};
}

// The extended bit must still be in the number, since it alone separates some keys: 0x1C is
// "Enter" and 0x11C "NumpadEnter", 0x47 is "Numpad7" and 0x147 "Home".
QString codeOfWindowsScan(int scan) {
    // Zero in a row stands for a key without a scan code. Without this test, an event that carries
    // no scan code would match the first such row.
    if (scan == 0)
        return {};
    for (const auto& key : kKeys)
        if (key.windowsScan == scan)
            return codeText(key);
    return {};
}

} // namespace vorn::control
