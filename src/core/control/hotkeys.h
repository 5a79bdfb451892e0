#pragma once

// Keyboard shortcuts: the text form of a shortcut (an accelerator such as
// "Ctrl+Shift+1"), how a typed one is read, how a key press becomes one, and
// the adapter that registers a library's "hotkeys" surfaces with a bridge:
// system-wide through the host's shortcut service, or in the desk's own
// window (WindowKeyBridge, src/ui/shell/window_keys.h).
//
// Normal form: "Ctrl", "Alt", "Shift", "Super", each at most once and in that
// order, then one key name, joined by "+" with no spaces. Key names are the
// capital letters, the digits, "F1" to "F24", the names of a small table
// ("Space", "Up", "-", "[" …) and the keypad codes unchanged ("Numpad3",
// "NumpadAdd"). Keys are physical: "Q" is the key in the Q position of a US
// keyboard, whatever the layout prints on it.
//
// Threading: the text rules are pure. Bridges and the adapter: GUI thread.

#include "control/adapter.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {
class ShortcutService;
}

namespace vorn::control {

// A key press: the key's W3C code ("KeyQ", "Digit1", "Numpad3"; empty for a
// key the table does not know) and the modifiers held.
struct KeyPress {
    QString code;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    bool operator==(const KeyPress&) const = default;
};

// The key name of a code ("KeyA" gives "A", "ArrowUp" gives "Up",
// "Numpad3" stays), or none for a key without a name.
std::optional<QString> keyNameOf(const QString& code);
// The code a key name stands for (the reverse of keyNameOf), or none.
std::optional<QString> codeOfKeyName(const QString& name);
// The press in normal form, or none (a modifier alone, a key without a name).
std::optional<QString> acceleratorOf(const KeyPress& press);
// A typed accelerator in normal form, or none when it is not a shortcut.
std::optional<QString> normalizeAccelerator(const QString& text);
// One typed key piece read as a key name; what it cannot read stands as typed.
QString normalizeKeyName(const QString& piece);
bool matchesAccelerator(const KeyPress& press, const QString& accelerator);

// An accelerator in normal form taken apart: the modifiers and the key name.
struct AcceleratorParts {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    QString key;
};
// None when the text is not in normal form.
std::optional<AcceleratorParts> partsOf(const QString& accelerator);

// Where shortcuts reach, from the Qt platform and the session's environment.
enum class ShortcutReach {
    Global,      // an X11 or Windows desktop: with any program in front
    WindowFocus, // a Wayland session: only while the desk's window has the focus
};
struct SessionFacts {
    QString platformName;   // QGuiApplication::platformName()
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE
};
ShortcutReach shortcutReachOf(const SessionFacts& facts);
// The problem each hotkeys surface with bindings gets on a Wayland session.
QString waylandShortcutsText();

// Where the adapter registers its shortcuts. Registrations answer at once.
class HotkeysBridge {
public:
    virtual ~HotkeysBridge() = default;
    // Registers an accelerator in normal form; the callback runs for each
    // press. Gives the refusal's text, or none when it is registered. An
    // accelerator registered again replaces the earlier callback.
    virtual std::optional<QString> registerAccelerator(const QString& accelerator, std::function<void()> onPress) = 0;
    virtual void unregisterAccelerator(const QString& accelerator) = 0;
    virtual void unregisterAll() = 0;
};

// Shortcuts registered system-wide through the host's service: a press runs
// the callback once, a release nothing.
class GlobalShortcutBridge final : public HotkeysBridge {
public:
    explicit GlobalShortcutBridge(ShortcutService& service) : m_service(service) {}
    std::optional<QString> registerAccelerator(const QString& accelerator, std::function<void()> onPress) override;
    void unregisterAccelerator(const QString& accelerator) override;
    void unregisterAll() override;

private:
    ShortcutService& m_service;
};

// The hub's adapter of kind "hotkeys". A configure keeps what did not change
// registered, so an edit elsewhere in the library never lets go of a key for
// a moment; a refused shortcut is tried again at the next configure.
class HotkeysAdapter final : public Adapter {
public:
    // surfaceNotice: a problem given to each surface with bindings (the
    // Wayland text), or none.
    explicit HotkeysAdapter(HotkeysBridge& bridge, std::optional<QString> surfaceNotice = std::nullopt);

    QString kind() const override { return QStringLiteral("hotkeys"); }
    QCoro::Task<Done> open(AdapterHooks hooks) override;
    QCoro::Task<Result<std::vector<Problem>>> configure(std::vector<Ptr<Surface>> surfaces) override;
    QCoro::Task<void> close() override;

    // What is registered now: the normal forms, in no particular order.
    QStringList registered() const { return m_targets.keys(); }

private:
    struct Target {
        QString surfaceId;
        QString control; // as stored
    };
    std::vector<Problem> apply(const std::vector<Ptr<Surface>>& surfaces);
    void pressed(const QString& accelerator);

    HotkeysBridge& m_bridge;
    std::optional<QString> m_notice;
    AdapterHooks m_hooks;
    // Registered accelerator → the binding a press runs (the last bound).
    QHash<QString, Target> m_targets;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn::control
