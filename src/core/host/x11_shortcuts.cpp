/*
 * Turns key events from an X server into handler calls, keeping one entry per accelerator text.
 * Registering resolves the text to a keycode and modifier bits, grabs that combination on the root
 * window and stores the entry. Events come back through drain(), which the socket notifier or a
 * posted call runs, and which passes them to pressed(), released() or keyboardMoved(). The key
 * names and modifier bits from readKeyboard() must be in place before an entry is resolved, so the
 * constructor reads them first. Once the connection fails, m_dead stops further traffic while the
 * entries stay listed.
 */
#include "host/x11_shortcuts.h"

#include "control/hotkeys.h"
#include "control/key_codes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

constexpr xcb_keysym_t kNumLockSym = 0xff7f;
constexpr xcb_keysym_t kAltLSym = 0xffe9;
constexpr xcb_keysym_t kSuperLSym = 0xffeb;
// The X error code for a grab that another client already holds on the same key and modifiers;
// grab() gives it its own refusal text.
constexpr uint8_t kBadAccess = 10;

// Owns a malloc'ed xcb reply, event or error and frees it at scope end. Null is allowed and tests
// false. Keep it a plain local: a copy would free the same pointer twice.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// XKB key names fill four bytes, padded with zeros when shorter and with no terminator when full,
// so the length is bounded by hand: "TAB" gives three bytes, "AE01" gives four.
QByteArray keyNameText(const char (&name)[4]) {
    return QByteArray(name, qsizetype(strnlen(name, 4)));
}

class X11ShortcutService final : public QObject, public ShortcutService {
public:
    // Takes ownership of conn, which must already be connected without error because its setup
    // data is read at once. The extension comes before readKeyboard(), which asks for key names
    // only when m_xkb is set.
    X11ShortcutService(xcb_connection_t* conn, xcb_window_t root) : m_conn(conn), m_root(root) {
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        m_minKeycode = setup->min_keycode;
        m_maxKeycode = setup->max_keycode;
        m_symbols = xcb_key_symbols_alloc(m_conn);
        setUpKeyboardExtension();
        readKeyboard();
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        xcb_flush(m_conn);
    }

    // Releases grabs only while the server can still be asked, but disconnects in either case,
    // since xcb needs that to free a failed connection too. The symbol table was made from the
    // connection, so it goes first.
    ~X11ShortcutService() override {
        if (alive()) {
            for (const auto& e : m_entries)
                if (e.grabbed)
                    ungrab(e);
            xcb_flush(m_conn);
        }
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_conn);
    }

    // Returns nothing on success, otherwise the text of the refusal. The entry is inserted only
    // after its grab succeeded, so a refused shortcut leaves no trace in m_entries.
    std::optional<QString> registerShortcut(const QString& accelerator, Handler handler) override {
        // The same accelerator text again only swaps the handler; the grab and the held state stay
        // as they are, and the server is not asked.
        if (const auto it = m_entries.find(accelerator); it != m_entries.end()) {
            it->handler = std::move(handler);
            return std::nullopt;
        }
        Entry entry;
        entry.accelerator = accelerator;
        entry.handler = std::move(handler);
        if (auto refusal = resolve(entry))
            return refusal;
        if (!alive())
            return QStringLiteral("the display cannot be reached");
        // While suspended the entry is stored without a grab, so a key held by another program is
        // not reported here; setSuspended(false) tries the grab later.
        if (!m_suspended) {
            if (auto refusal = grab(entry))
                return refusal;
        }
        m_entries.insert(accelerator, std::move(entry));
        scheduleDrain();
        return std::nullopt;
    }

    void unregisterShortcut(const QString& accelerator) override {
        const auto it = m_entries.find(accelerator);
        if (it == m_entries.end())
            return;
        // sync() makes the release take effect before this returns, so another program, or a new
        // registration, can take the key straight away.
        if (it->grabbed && alive()) {
            ungrab(*it);
            sync();
        }
        m_entries.erase(it);
    }

    void unregisterAll() override {
        if (alive()) {
            for (const auto& e : m_entries)
                if (e.grabbed)
                    ungrab(e);
            sync();
        }
        m_entries.clear();
    }

    // Tells whether the accelerator is listed, not whether its key is grabbed: it stays true
    // during suspension and after a grab that failed on resuming.
    bool isRegistered(const QString& accelerator) const override { return m_entries.contains(accelerator); }
    int repeatsHeldBack() const { return m_repeatsHeldBack; }

    void setSuspended(bool suspended) override {
        if (suspended == m_suspended)
            return;
        // Recorded even on a dead connection, so later calls still compare against the requested
        // state.
        m_suspended = suspended;
        if (!alive())
            return;
        // Suspending also clears down, because the release of a key held at that moment no longer
        // finds its entry; left set, it would make the next press count as a repeat. Resuming
        // tries every entry without a grab, including those refused earlier.
        for (auto& e : m_entries) {
            if (suspended && e.grabbed) {
                ungrab(e);
                e.grabbed = false;
                e.down = false;
            } else if (!suspended && !e.grabbed) {
                (void)grab(e); // a key another program took meanwhile stays silent
            }
        }
        sync();
        scheduleDrain();
    }

private:
    // One registered shortcut. The keycode, mods and locks are those of its last resolution, and
    // ungrab() needs exactly the values grab() used, so change them only after releasing the old
    // grab.
    struct Entry {
        QString accelerator;
        Handler handler;
        QString code;   // the key's W3C code
        bool ctrl = false, alt = false, shift = false, super = false;
        xcb_keycode_t keycode = 0;
        uint16_t mods = 0;   // the grab's modifiers, locks aside
        uint16_t locks = 0;  // the Num Lock bit grabbed with
        bool grabbed = false;
        bool down = false;
    };

    // m_dead is set by drain(), but the connection can fail before the next drain, so its own
    // error state is checked as well.
    bool alive() const { return !m_dead && xcb_connection_has_error(m_conn) == 0; }

    // Waits until the server has handled every request sent: a key let go
    // is free for other programs when this returns.
    void sync() {
        // The server handles one client's requests in order, so a reply to this cheap question
        // proves that the earlier ones are done. The answer itself is thrown away.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        scheduleDrain();
    }

    // Without the extension m_xkb stays false: there are no key names, and keycodes come from the
    // evdev numbers instead.
    void setUpKeyboardExtension() {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_xkb_id);
        if (!ext || !ext->present)
            return;
        Freed<xcb_xkb_use_extension_reply_t> use{
            xcb_xkb_use_extension_reply(m_conn, xcb_xkb_use_extension(m_conn, 1, 0), nullptr)};
        if (!use || !use->supported)
            return;
        // All XKB events share this one event code, assigned by the server at run time, so drain()
        // compares against it rather than a constant.
        m_xkbEvent = ext->first_event;
        m_xkb = true;
        // A held key sends presses without releases, so it can be told from
        // the user pressing again.
        Freed<xcb_xkb_per_client_flags_reply_t> flags{xcb_xkb_per_client_flags_reply(
            m_conn,
            xcb_xkb_per_client_flags(m_conn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr)};
        // A new keyboard or a changed symbol or modifier map can move keycodes and lock bits,
        // which keyboardMoved() then follows.
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events(m_conn, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
    }

    // The key names of the server and the modifier bits of Num Lock, Alt and Super.
    void readKeyboard() {
        // Emptied first so names of a previous keyboard do not linger; if the names request fails,
        // the table stays empty and keycodeOf() falls back.
        m_keycodeOfName.clear();
        if (m_xkb) {
            const uint32_t which = XCB_XKB_NAME_DETAIL_KEY_NAMES | XCB_XKB_NAME_DETAIL_KEY_ALIASES;
            Freed<xcb_xkb_get_names_reply_t> names{
                xcb_xkb_get_names_reply(m_conn, xcb_xkb_get_names(m_conn, XCB_XKB_ID_USE_CORE_KBD, which), nullptr)};
            if (names) {
                // Zeroed so that a list the reply does not carry stays null for the checks below.
                xcb_xkb_get_names_value_list_t list{};
                xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.p), names->nTypes,
                                                    names->indicators, names->virtualMods, names->groupNames,
                                                    names->nKeys, names->nKeyAliases, names->nRadioGroups,
                                                    names->which, &list);
                if (list.keyNames) {
                    for (int i = 0; i < names->nKeys; ++i) {
                        const QByteArray name = keyNameText(list.keyNames[i].name);
                        // The first keycode with a name wins. Keycodes run on from firstKey: with
                        // firstKey 8, index 2 is keycode 10.
                        if (!name.isEmpty() && !m_keycodeOfName.contains(name))
                            m_keycodeOfName.insert(name, xcb_keycode_t(names->firstKey + i));
                    }
                }
                if (list.keyAliases) {
                    for (int i = 0; i < names->nKeyAliases; ++i) {
                        const QByteArray real = keyNameText(list.keyAliases[i].real);
                        const QByteArray alias = keyNameText(list.keyAliases[i].alias);
                        // An alias is a second name for a key already in the table. It never
                        // replaces a real name, and one whose target is unknown is skipped.
                        if (m_keycodeOfName.contains(real) && !m_keycodeOfName.contains(alias))
                            m_keycodeOfName.insert(alias, m_keycodeOfName.value(real));
                    }
                }
            }
        }

        // Defaults for when the modifier map cannot be read or a key is not in it: Alt on Mod1,
        // Super on Mod4, and no Num Lock bit, which halves the grabs per shortcut.
        m_numLock = 0;
        m_alt = XCB_MOD_MASK_1;
        m_super = XCB_MOD_MASK_4;
        Freed<xcb_get_modifier_mapping_reply_t> map{
            xcb_get_modifier_mapping_reply(m_conn, xcb_get_modifier_mapping(m_conn), nullptr)};
        if (!map || !m_symbols)
            return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.p);
        const int perModifier = map->keycodes_per_modifier;
        // Finds the modifier whose row holds a keycode producing sym, or 0. The map has eight rows
        // of perModifier keycodes: with 4 per row, index 17 is row 4, so the result is 1 << 4 =
        // 0x10, Mod2. Zero slots are unused.
        const auto bitOf = [&](xcb_keysym_t sym) -> uint16_t {
            Freed<xcb_keycode_t> wanted{xcb_key_symbols_get_keycode(m_symbols, sym)};
            if (!wanted)
                return 0;
            for (int mod = 0; mod < 8; ++mod)
                for (int k = 0; k < perModifier; ++k) {
                    const xcb_keycode_t code = codes[mod * perModifier + k];
                    if (code == 0)
                        continue;
                    for (const xcb_keycode_t* w = wanted.p; *w != XCB_NO_SYMBOL; ++w)
                        if (*w == code)
                            return uint16_t(1u << mod);
                }
            return 0;
        };
        m_numLock = bitOf(kNumLockSym);
        if (const uint16_t alt = bitOf(kAltLSym))
            m_alt = alt;
        if (const uint16_t super = bitOf(kSuperLSym))
            m_super = super;
    }

    // Finds the entry's key and modifiers, or gives why it cannot be grabbed.
    std::optional<QString> resolve(Entry& entry) const {
        // Each step runs only if the one before succeeded, so key is null when the text does not
        // parse, names no known key or has no physical key. The refusal names the key part if
        // there is one, else the whole accelerator.
        const auto parts = control::partsOf(entry.accelerator);
        const auto code = parts ? control::codeOfKeyName(parts->key) : std::nullopt;
        const control::PhysicalKey* key = code ? control::physicalKeyOf(code->toStdString()) : nullptr;
        const QString name = parts ? parts->key : entry.accelerator;
        if (!key)
            return unknownKeyText(name);
        entry.code = *code;
        entry.ctrl = parts->ctrl;
        entry.alt = parts->alt;
        entry.shift = parts->shift;
        entry.super = parts->super;
        if (!keycodeOf(entry))
            return unknownKeyText(name);
        return std::nullopt;
    }

    // The keycode and modifiers of the entry on this server and keyboard.
    bool keycodeOf(Entry& entry) const {
        const control::PhysicalKey* key = control::physicalKeyOf(entry.code.toStdString());
        if (!key)
            return false;
        const QByteArray xkbName(key->xkbName.data(), qsizetype(key->xkbName.size()));
        // The server's own name for the key comes first; the evdev number plus the X offset is
        // used only when the name is not in the table. Keycode 0 is never a real key, so it can
        // mean "not found".
        int keycode = m_keycodeOfName.value(xkbName, 0);
        if (keycode == 0)
            keycode = key->evdev + control::kXKeycodeOffset;
        // The server rejects a grab of a keycode outside the range it announced at connection
        // time.
        if (keycode < m_minKeycode || keycode > m_maxKeycode)
            return false;
        entry.keycode = xcb_keycode_t(keycode);
        // With Alt on Mod1, Ctrl+Alt gives 0x04 | 0x08 = 0x0c.
        entry.mods = uint16_t((entry.ctrl ? XCB_MOD_MASK_CONTROL : 0) | (entry.alt ? m_alt : 0)
                              | (entry.shift ? XCB_MOD_MASK_SHIFT : 0) | (entry.super ? m_super : 0));
        entry.locks = m_numLock;
        return true;
    }

    // X matches a grab's modifiers exactly, so each lock state needs its own grab. With Num Lock
    // on 0x10 the result is 0, 0x02, 0x10 and 0x12; without a Num Lock bit it is just 0 and 0x02.
    std::vector<uint16_t> lockVariants(uint16_t numLock) const {
        std::vector<uint16_t> v{0, XCB_MOD_MASK_LOCK};
        if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
            v.push_back(numLock);
            v.push_back(uint16_t(numLock | XCB_MOD_MASK_LOCK));
        }
        return v;
    }

    // All or nothing: if one lock variant is refused, those already taken are released again, so a
    // shortcut never works only with certain locks on. Requests go out together before the first
    // answer is awaited, which saves a round trip per variant.
    std::optional<QString> grab(Entry& entry) {
        const auto variants = lockVariants(entry.locks);
        std::vector<xcb_void_cookie_t> cookies;
        for (const uint16_t lock : variants)
            cookies.push_back(xcb_grab_key_checked(m_conn, 1, m_root, uint16_t(entry.mods | lock), entry.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::optional<QString> refusal;
        std::vector<uint16_t> taken;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            Freed<xcb_generic_error_t> error{xcb_request_check(m_conn, cookies[i])};
            if (!error) {
                taken.push_back(variants[i]);
                continue;
            }
            // The first error supplies the text; later ones are still collected so that taken is
            // complete.
            if (!refusal)
                refusal = error->error_code == kBadAccess
                    ? shortcutTakenText()
                    : QStringLiteral("the desktop refused the shortcut (X error %1)").arg(error->error_code);
        }
        if (!alive())
            refusal = QStringLiteral("the display cannot be reached");
        if (refusal) {
            for (const uint16_t lock : taken)
                xcb_ungrab_key(m_conn, entry.keycode, m_root, uint16_t(entry.mods | lock));
            xcb_flush(m_conn);
            entry.grabbed = false;
            return refusal;
        }
        entry.grabbed = true;
        return std::nullopt;
    }

    // Uses the entry's stored lock bit, not m_numLock, which readKeyboard() may have changed since
    // the grab. It neither flushes nor waits; callers do that.
    void ungrab(const Entry& entry) {
        for (const uint16_t lock : lockVariants(entry.locks))
            xcb_ungrab_key(m_conn, entry.keycode, m_root, uint16_t(entry.mods | lock));
    }

    // Replies read in a round trip may leave events in the connection's queue,
    // which the socket will not announce again.
    void scheduleDrain() {
        // One posted call empties the whole queue, so further requests before it runs are merged.
        if (m_drainPosted)
            return;
        m_drainPosted = true;
        QMetaObject::invokeMethod(
            this, [this] {
                // Cleared before draining, so that a handler which registers or unregisters can
                // post another drain.
                m_drainPosted = false;
                drain();
            },
            Qt::QueuedConnection);
    }

    // Empties the event queue, then looks at the connection: xcb_poll_for_event returns null both
    // for an empty queue and for a failed connection.
    void drain() {
        if (m_dead)
            return;
        bool keyboardChanged = false;
        // A handler may delete the service; this pointer turns null then, and the loop leaves
        // without touching a member.
        QPointer<QObject> self(this);
        while (xcb_generic_event_t* raw = xcb_poll_for_event(m_conn)) {
            Freed<xcb_generic_event_t> event{raw};
            // The top bit marks events sent by another client: 0x82 becomes 2, a key press.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event.p);
                pressed(e->detail, e->state);
            } else if (type == XCB_KEY_RELEASE) {
                const auto* e = reinterpret_cast<const xcb_key_release_event_t*>(event.p);
                released(e->detail);
            } else if (type == XCB_MAPPING_NOTIFY) {
                auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(event.p);
                if (m_symbols)
                    xcb_refresh_keyboard_mapping(m_symbols, e);
                keyboardChanged = true;
            } else if (m_xkb && type == m_xkbEvent) {
                keyboardChanged = true;
            }
            // Type 0 is an error of an unchecked request (an ungrab): nothing to do.
            if (!self)
                return; // a handler destroyed the service
        }
        if (xcb_connection_has_error(m_conn) != 0) {
            // The server went away: no more reports, and nothing more to ask it.
            m_dead = true;
            // A closed socket stays readable, so the notifier would otherwise fire without end.
            m_notifier->setEnabled(false);
            for (auto& e : m_entries) {
                e.grabbed = false;
                e.down = false;
            }
            return;
        }
        // Done once after the queue is empty, since one layout change often sends several notices
        // and each reread costs round trips.
        if (keyboardChanged)
            keyboardMoved();
    }

    void pressed(xcb_keycode_t keycode, uint16_t state) {
        // Drops the lock and button bits, then compares exactly. With Alt on 0x08 and Super on
        // 0x40, state 0x16 (Ctrl, Caps Lock, Num Lock) becomes 0x04 and matches a Ctrl shortcut,
        // while Ctrl+Shift does not.
        const uint16_t mods = state & uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | m_alt | m_super);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (!it->grabbed || it->keycode != keycode || it->mods != mods)
                continue;
            // Relies on detectable auto-repeat: a press with no release in between is the key
            // still held.
            if (it->down) {
                ++m_repeatsHeldBack; // the keyboard repeating a held key
                return;
            }
            it->down = true;
            // Copied because the handler may unregister its own entry or delete the service;
            // nothing of the object is touched after the call.
            const Handler handler = it->handler;
            if (handler)
                handler(ShortcutState::Pressed);
            return;
        }
    }

    // Matches the keycode alone, since the user may let go of Ctrl before the key. The handlers
    // are gathered first because running one may change m_entries during the loop.
    void released(xcb_keycode_t keycode) {
        std::vector<Handler> handlers;
        for (auto& e : m_entries) {
            if (e.keycode == keycode && e.down) {
                e.down = false;
                handlers.push_back(e.handler);
            }
        }
        for (const auto& h : handlers)
            if (h)
                h(ShortcutState::Released);
    }

    // The layout or the modifier map changed: grab again where the key or the
    // lock bits moved.
    void keyboardMoved() {
        if (m_symbols) {
            // Built anew because an XKB notice, unlike a core mapping notice, does not refresh the
            // table, and readKeyboard() looks up Num Lock, Alt and Super in it.
            xcb_key_symbols_free(m_symbols);
            m_symbols = xcb_key_symbols_alloc(m_conn);
        }
        readKeyboard();
        for (auto& e : m_entries) {
            // Worked out on a copy, as the old values are still needed to release the old grab. An
            // entry whose key the new keyboard lacks, or whose values did not move, is left alone.
            Entry moved = e;
            if (!keycodeOf(moved) || (moved.keycode == e.keycode && moved.mods == e.mods && moved.locks == e.locks))
                continue;
            if (e.grabbed)
                ungrab(e);
            moved.grabbed = false;
            moved.down = false;
            // While suspended only the new values are stored, and resuming grabs with them. A
            // refused grab leaves the entry listed but silent.
            if (!m_suspended)
                (void)grab(moved);
            e = moved;
        }
        xcb_flush(m_conn);
    }

    // Owned from construction on and closed by the destructor.
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    int m_minKeycode = 8;
    int m_maxKeycode = 255;
    bool m_xkb = false;
    // Meaningful only while m_xkb is true.
    uint8_t m_xkbEvent = 0;
    QHash<QByteArray, xcb_keycode_t> m_keycodeOfName;
    uint16_t m_numLock = 0;
    uint16_t m_alt = XCB_MOD_MASK_1;
    uint16_t m_super = XCB_MOD_MASK_4;
    QHash<QString, Entry> m_entries;
    bool m_suspended = false;
    // Set once by drain() and never cleared; there is no reconnecting.
    bool m_dead = false;
    bool m_drainPosted = false;
    int m_repeatsHeldBack = 0;
};

} // namespace

int repeatsHeldBack(const ShortcutService& service) {
    const auto* x11 = dynamic_cast<const X11ShortcutService*>(&service);
    return x11 ? x11->repeatsHeldBack() : 0;
}

// Hands the connection to the service on success; each failure path disconnects it here.
// xcb_connect reports failure through a connection in an error state, which still has to be
// disconnected.
std::unique_ptr<ShortcutService> createX11ShortcutService(const QByteArray& display, QString* error) {
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!conn || xcb_connection_has_error(conn) != 0) {
        if (conn)
            xcb_disconnect(conn);
        if (error)
            *error = QStringLiteral("the X display cannot be reached");
        return nullptr;
    }
    // Walks to the screen the display name chose: for ":0.1" screenNumber is 1, so one step leads
    // to the second root. rem counts the screens left, and 0 means there is none to use.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(conn);
        if (error)
            *error = QStringLiteral("the X display has no screen");
        return nullptr;
    }
    return std::make_unique<X11ShortcutService>(conn, it.data->root);
}

} // namespace vorn
