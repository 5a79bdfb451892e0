#pragma once

// A Qt key event as a key press of the shortcut rules: the physical key
// (its W3C code) and the modifiers held. The key comes from the event's scan
// code, so "Ctrl+Q" is the same key on an AZERTY keyboard; Qt's own key is
// read only when there is no scan code (synthetic events), with the symbols a
// US keyboard types with Shift taken back to their keys, so Shift and 1 give
// "Shift+1", never "!".
//
// Threading: pure.

#include "control/hotkeys.h"

#include <QKeyEvent>
#include <QString>

namespace vorn {

// platform: QGuiApplication::platformName() ("xcb", "wayland", "windows", …).
control::KeyPress keyPressOf(const QKeyEvent& event, const QString& platform);
// The same on the running application's platform.
control::KeyPress keyPressOf(const QKeyEvent& event);

} // namespace vorn
