#pragma once

// The host's system-wide shortcut service: accelerators in normal form
// ("Ctrl+Shift+1", src/core/control/hotkeys.h) registered with the desktop,
// so they fire whatever program has the focus. A shortcut held down reports
// one press and one release, however long the keyboard repeats it.
//
// Backends: X11 (x11_shortcuts.cpp, its own connection to the display) and
// Windows (windows_shortcuts.cpp). Wayland has no such service.
//
// Threading: GUI thread. Handlers are called there, from the event loop.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

enum class ShortcutState { Pressed, Released };

class ShortcutService {
public:
    using Handler = std::function<void(ShortcutState)>;
    virtual ~ShortcutService() = default;

    // Registers a shortcut, or gives why it cannot be ("already in use by
    // another program", "unknown key Esc"). Registering an accelerator again
    // replaces its handler.
    virtual std::optional<QString> registerShortcut(const QString& accelerator, Handler handler) = 0;
    virtual void unregisterShortcut(const QString& accelerator) = 0;
    virtual void unregisterAll() = 0;
    virtual bool isRegistered(const QString& accelerator) const = 0;
    // While suspended (the settings capturing keys) no shortcut holds its
    // key; registrations are kept and take their keys back on resuming.
    virtual void setSuspended(bool suspended) = 0;
};

// Texts of the service's refusals.
QString shortcutTakenText();                 // "already in use by another program"
QString unknownKeyText(const QString& name); // "unknown key " and the name

// The service of this desktop: X11 on the display named (the DISPLAY of the
// environment when empty), or Windows; none where there is no such service
// or the display cannot be reached. error, when given, says why.
std::unique_ptr<ShortcutService> createShortcutService(const QByteArray& display = {}, QString* error = nullptr);

} // namespace vorn
