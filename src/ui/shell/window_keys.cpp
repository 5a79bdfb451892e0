/*
 * Keeps a list of accelerator and callback pairs and watches the application's events while that
 * list has entries. Registering switches the event filter on; removing the last pair, or
 * destroying the bridge, switches it off. Qt sends a ShortcutOverride ahead of the KeyPress, and
 * the filter puts both to the same lookup: the first claims the key, the second runs the callback.
 */
#include "shell/window_keys.h"

#include "shell/key_press.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace vorn {

WindowKeyBridge::WindowKeyBridge(QWidget* window) : m_window(window) {}

WindowKeyBridge::~WindowKeyBridge() { listen(false); }

std::optional<QString> WindowKeyBridge::registerAccelerator(const QString& accelerator,
                                                            std::function<void()> onPress) {
    const auto it = std::find_if(m_bindings.begin(), m_bindings.end(),
                                 [&](const auto& b) { return b.first == accelerator; });
    // Replacing in place keeps the accelerator's position, and so its precedence when two entries
    // match one press.
    if (it != m_bindings.end())
        it->second = std::move(onPress);
    else
        m_bindings.emplace_back(accelerator, std::move(onPress));
    listen(true);
    return std::nullopt;
}

void WindowKeyBridge::unregisterAccelerator(const QString& accelerator) {
    // Compares the exact text, so an accelerator must be removed with the spelling it was
    // registered with.
    std::erase_if(m_bindings, [&](const auto& b) { return b.first == accelerator; });
    if (m_bindings.empty())
        listen(false);
}

void WindowKeyBridge::unregisterAll() {
    m_bindings.clear();
    listen(false);
}

void WindowKeyBridge::listen(bool on) {
    // qApp is null once the application object is gone, which a late destructor can meet.
    if (on == m_listening || !qApp)
        return;
    m_listening = on;
    // Key events go to the focused widget, so the window's keys are watched
    // where every event passes.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool WindowKeyBridge::isTextField(const QWidget* widget) {
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

const std::function<void()>* WindowKeyBridge::bindingFor(QObject* watched, const QKeyEvent& event) const {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // The filter sees events for the whole application: other windows, and objects that are not
    // widgets, drop out here.
    if (m_suspended || !m_window || !widget || widget->window() != m_window)
        return nullptr;
    const control::KeyPress press = keyPressOf(event);
    for (const auto& [accelerator, callback] : m_bindings) {
        if (!control::matchesAccelerator(press, accelerator))
            continue;
        // "Ctrl+Space" skips this check; "Space" does not, and a focused text field then ends the
        // whole search, not just this entry.
        if (!accelerator.contains(u'+')) {
            // A bare key is typing when a field has the focus; the field may
            // be a spin box's or a combo box's inner line edit.
            const QWidget* focus = QApplication::focusWidget();
            for (const QWidget* w = focus; w && w != m_window; w = w->parentWidget())
                if (isTextField(w))
                    return nullptr;
        }
        // Points into m_bindings, so it holds only until the list changes.
        return &callback;
    }
    return nullptr;
}

bool WindowKeyBridge::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::function<void()>* callback = bindingFor(watched, *key);
    if (!callback)
        return false;
    // Accepting a ShortcutOverride makes Qt deliver the key as a plain KeyPress instead of
    // triggering a shortcut.
    key->accept();
    if (type == QEvent::ShortcutOverride)
        return true; // the desk's own shortcuts give way; the press comes next
    const std::function<void()> run = *callback; // the callback may unregister
    // An empty callback runs nothing, yet its key is still consumed.
    if (run)
        run();
    return true;
}

} // namespace vorn
