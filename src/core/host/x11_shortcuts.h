#pragma once

// System-wide shortcuts on an X server, through a connection of the
// service's own (never Qt's): each shortcut is a passive grab of its key on
// the root window, taken four times (with and without Caps Lock and Num
// Lock), so it fires with the locks on. Keys are found by the server's key
// names, so a shortcut is the same physical key on every layout. A held key
// reports one press (detectable auto-repeat).
//
// The connection is read from the event loop of the thread that makes the
// service (a QSocketNotifier), so a test can drive it against a display of
// its own while Qt itself runs offscreen. X errors of its requests stay on
// its connection. A server that goes away ends its reports; nothing else.
//
// Threading: the thread that made it (the GUI thread).

#include "host/shortcut_service.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vorn {

// The service on the display named (DISPLAY when empty), or none when the
// display cannot be reached; error then says why.
std::unique_ptr<ShortcutService> createX11ShortcutService(const QByteArray& display, QString* error);
// How many presses of held keys the X11 service has taken for the keyboard
// repeating them (and run nothing for); 0 for any other service.
int repeatsHeldBack(const ShortcutService& service);

} // namespace vorn
