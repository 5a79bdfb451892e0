#pragma once

// Shortcuts that work while the desk's window has the focus: where the
// desktop allows no system-wide ones (Wayland) or has no service for them.
// Every key press in the window is tried against the accelerators in the
// order they were registered; at the first that matches, the key's usual
// effect is cancelled (the focused field does not get it, and a shortcut of
// the desk's own such as Ctrl+Z gives way) and its callback runs. A key
// without a modifier still goes to a text field that has the focus, so a
// bare Space binding does not stop anyone typing a name. A held key runs its
// command at the keyboard's repeat rate.
//
// Threading: GUI thread.

#include "control/hotkeys.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace vorn {

class WindowKeyBridge final : public QObject, public control::HotkeysBridge {
public:
    explicit WindowKeyBridge(QWidget* window);
    ~WindowKeyBridge() override;

    std::optional<QString> registerAccelerator(const QString& accelerator, std::function<void()> onPress) override;
    void unregisterAccelerator(const QString& accelerator) override;
    void unregisterAll() override;
    // While suspended (the settings capturing keys) no binding takes a key.
    void setSuspended(bool suspended) { m_suspended = suspended; }

    // A widget where typing goes: a line or text edit, a spin box, an
    // editable combo box.
    static bool isTextField(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listen(bool on);
    // The callback for this key event, if a binding takes it.
    const std::function<void()>* bindingFor(QObject* watched, const QKeyEvent& event) const;

    QPointer<QWidget> m_window;
    std::vector<std::pair<QString, std::function<void()>>> m_bindings; // in registration order
    bool m_listening = false;
    bool m_suspended = false;
};

} // namespace vorn
