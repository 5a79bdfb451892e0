/*
 * Holds system-wide hot keys for accelerators and calls their handlers when Windows reports a
 * press. Registering turns the accelerator into a virtual key, modifiers and an id, and claims the
 * key unless the service is suspended. The id is what links a later WM_HOTKEY message back to its
 * entry. Suspending gives the keys up but keeps the entries, so resuming can claim them again.
 */
#include "host/windows_shortcuts.h"

#include "control/hotkeys.h"
#include "control/key_codes.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>

#include <windows.h>

namespace vorn {

namespace {

class WindowsShortcutService final : public ShortcutService, public QAbstractNativeEventFilter {
public:
    // The application object must exist by now, while the destructor allows for it being gone
    // already.
    WindowsShortcutService() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~WindowsShortcutService() override {
        unregisterAll();
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    std::optional<QString> registerShortcut(const QString& accelerator, Handler handler) override {
        // A known accelerator keeps its id and its hold on the key; just the handler changes.
        if (const auto it = m_entries.find(accelerator); it != m_entries.end()) {
            it->handler = std::move(handler);
            return std::nullopt;
        }
        Entry entry;
        entry.handler = std::move(handler);
        const auto parts = control::partsOf(accelerator);
        const auto code = parts ? control::codeOfKeyName(parts->key) : std::nullopt;
        const control::PhysicalKey* key = code ? control::physicalKeyOf(code->toStdString()) : nullptr;
        if (!key || key->windowsScan == 0)
            return unknownKeyText(parts ? parts->key : accelerator);
        // An extended key carries bit 0x100 in the table, where MapVirtualKeyW wants the prefix
        // 0xE0 in the high byte: 0x148 becomes 0xE048, while 0x1E stays as it is.
        const UINT scan = (key->windowsScan & 0x100) ? (0xE000u | (key->windowsScan & 0xFF)) : UINT(key->windowsScan);
        entry.vk = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX);
        if (entry.vk == 0)
            return unknownKeyText(parts->key);
        entry.mods = MOD_NOREPEAT | (parts->ctrl ? MOD_CONTROL : 0) | (parts->alt ? MOD_ALT : 0)
            | (parts->shift ? MOD_SHIFT : 0) | (parts->super ? MOD_WIN : 0);
        // 0xBFFF is the highest id RegisterHotKey leaves to applications.
        entry.id = m_nextId++;
        if (m_nextId > 0xBFFF)
            m_nextId = 1;
        // While suspended the entry is stored unclaimed, so a clash with another program does not
        // show in this result.
        if (!m_suspended) {
            if (auto refusal = take(entry))
                return refusal;
        }
        // Reached after a successful claim or while suspended; a refused shortcut leaves no entry
        // behind.
        m_entries.insert(accelerator, std::move(entry));
        return std::nullopt;
    }

    void unregisterShortcut(const QString& accelerator) override {
        const auto it = m_entries.find(accelerator);
        if (it == m_entries.end())
            return;
        if (it->registered)
            UnregisterHotKey(nullptr, it->id);
        m_entries.erase(it);
    }

    void unregisterAll() override {
        for (const auto& e : m_entries)
            if (e.registered)
                UnregisterHotKey(nullptr, e.id);
        m_entries.clear();
    }

    bool isRegistered(const QString& accelerator) const override { return m_entries.contains(accelerator); }

    void setSuspended(bool suspended) override {
        if (suspended == m_suspended)
            return;
        m_suspended = suspended;
        for (auto& e : m_entries) {
            if (suspended && e.registered) {
                UnregisterHotKey(nullptr, e.id);
                e.registered = false;
            } else if (!suspended && !e.registered) {
                (void)take(e);
            }
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // Hot keys registered without a window arrive as thread messages, whose hwnd is null;
        // others are left to their owners.
        if (msg->message != WM_HOTKEY || msg->hwnd != nullptr)
            return false;
        for (const auto& e : m_entries) {
            if (e.registered && e.id == int(msg->wParam)) {
                const Handler handler = e.handler; // the handler may unregister
                if (handler)
                    handler(ShortcutState::Pressed);
                // Leaves at once, because the handler may have changed m_entries and made both e
                // and the loop invalid.
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        Handler handler;
        UINT vk = 0;
        UINT mods = 0;
        int id = 0;
        bool registered = false;
    };

    // Claims the key for this thread and records the outcome in registered, which decides whether
    // UnregisterHotKey is due later.
    std::optional<QString> take(Entry& entry) {
        if (RegisterHotKey(nullptr, entry.id, entry.mods, entry.vk)) {
            entry.registered = true;
            return std::nullopt;
        }
        entry.registered = false;
        const DWORD error = GetLastError();
        if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
            return shortcutTakenText();
        return QStringLiteral("the desktop refused the shortcut (error %1)").arg(error);
    }

    QHash<QString, Entry> m_entries;
    int m_nextId = 1;
    bool m_suspended = false;
};

} // namespace

std::unique_ptr<ShortcutService> createWindowsShortcutService(QString*) {
    return std::make_unique<WindowsShortcutService>();
}

} // namespace vorn
