#pragma once

// System-wide shortcuts on Windows: RegisterHotKey on the GUI thread's
// queue, with MOD_NOREPEAT so a held key reports one press; WM_HOTKEY read
// through a native event filter. The key is the physical one: its scan code
// turned into a virtual key through the current layout. Windows reports no
// release.
//
// Threading: GUI thread only.

#include "host/shortcut_service.h"

#include <memory>

namespace vorn {

std::unique_ptr<ShortcutService> createWindowsShortcutService(QString* error);

} // namespace vorn
