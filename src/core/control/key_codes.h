#pragma once

// The physical keys a shortcut can name, by their W3C UI Events code (the
// key's position on a US keyboard, whatever the layout), with what each
// platform calls the same key: the Linux evdev code (an X or Wayland keycode
// is that plus 8), the X keyboard extension's four-letter key name, and the
// Windows scan code (set 1, 0x100 for the extended prefix, as Qt reports it).
// One table for every conversion, so a key read from an event, a key named in
// a shortcut and a key grabbed from the server are the same key.
//
// Threading: pure; safe anywhere.

#include <QString>

#include <optional>
#include <string_view>

namespace vorn::control {

struct PhysicalKey {
    std::string_view code;    // "KeyQ"
    int evdev = 0;            // 16
    std::string_view xkbName; // "AD01"
    int windowsScan = 0;      // 0x10; 0 where the key has none
};

// Offset from an evdev code to the keycode of the X server and of Wayland.
inline constexpr int kXKeycodeOffset = 8;

// The key with this code (exactly as the W3C spells it), or none.
const PhysicalKey* physicalKeyOf(std::string_view code);
// The code of the key with this evdev code, or of this Windows scan code
// (extended bit included); empty when the table has no such key.
QString codeOfEvdev(int evdev);
QString codeOfWindowsScan(int scan);

} // namespace vorn::control
