/*
 * Turns typed shortcuts and key presses into one text form, so that plain string comparison can
 * match them, and keeps a bridge's registrations in step with the surfaces of a library. Typed
 * text goes through normalizeAccelerator and a press through acceleratorOf; both finish in joined,
 * which fixes the order of the modifiers. HotkeysAdapter takes its hooks in open, and each
 * configure then compares the wanted accelerators with m_targets to release, register and
 * retarget. A press comes back from the bridge with its accelerator, is looked up in m_targets and
 * leaves through the onPress hook.
 */
#include "control/hotkeys.h"

#include "control/key_codes.h"
#include "host/shortcut_service.h"

#include <QSet>

#include <array>

namespace vorn::control {

namespace {

// One row serves both directions: keyNameOf reads code to name, codeOfKeyName name to code. Both
// columns must stay free of duplicates, as the first match wins.
struct NamedKey {
    const char* code;
    const char* name;
};

// Keys whose name is not their code's tail.
constexpr std::array kNamedKeys = {
    NamedKey{"Space", "Space"},         NamedKey{"Enter", "Enter"},
    NamedKey{"Escape", "Escape"},       NamedKey{"Tab", "Tab"},
    NamedKey{"Backspace", "Backspace"}, NamedKey{"Delete", "Delete"},
    NamedKey{"Insert", "Insert"},       NamedKey{"Home", "Home"},
    NamedKey{"End", "End"},             NamedKey{"PageUp", "PageUp"},
    NamedKey{"PageDown", "PageDown"},   NamedKey{"ArrowUp", "Up"},
    NamedKey{"ArrowDown", "Down"},      NamedKey{"ArrowLeft", "Left"},
    NamedKey{"ArrowRight", "Right"},    NamedKey{"Minus", "-"},
    NamedKey{"Equal", "="},             NamedKey{"BracketLeft", "["},
    NamedKey{"BracketRight", "]"},      NamedKey{"Semicolon", ";"},
    NamedKey{"Quote", "'"},             NamedKey{"Backquote", "`"},
    NamedKey{"Backslash", "\\"},        NamedKey{"Comma", ","},
    NamedKey{"Period", "."},            NamedKey{"Slash", "/"},
};

// The keypad's codes, for reading a "numpad" piece typed in any case.
constexpr std::array kKeypadCodes = {
    "Numpad0",      "Numpad1",        "Numpad2",        "Numpad3",       "Numpad4",     "Numpad5",
    "Numpad6",      "Numpad7",        "Numpad8",        "Numpad9",       "NumpadAdd",   "NumpadSubtract",
    "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",   "NumpadEqual", "NumpadComma",
};

// Codes that acceleratorOf turns away: a modifier held alone is not yet a shortcut.
constexpr std::array kModifierCodes = {
    "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft",
    "AltRight",    "MetaLeft",     "MetaRight", "OSLeft",     "OSRight",
};

bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "F1" to "F24" exactly, no leading zero.
bool isFunctionKey(const QString& s) {
    // The size check comes first, as s[0] and s[1] are read right after it. "F0" and "F05" fail on
    // the zero.
    if (s.size() < 2 || s.size() > 3 || s[0] != u'F' || !isAsciiDigit(s[1]) || s[1] == u'0')
        return false;
    if (s.size() == 3 && !isAsciiDigit(s[2]))
        return false;
    // Two digits can still be too many: "F24" gives 24 and passes, "F25" gives 25 and fails.
    const int n = s.mid(1).toInt();
    return n >= 1 && n <= 24;
}

enum class Modifier { None, Ctrl, Alt, Shift, Super };

// Reads one piece in any case. "CommandOrControl" counts as Ctrl, while "Command" or "Cmd" alone
// is Super. None means the piece has to be the key.
Modifier modifierOf(const QString& piece) {
    const QString p = piece.toLower();
    if (p == u"ctrl" || p == u"control" || p == u"commandorcontrol" || p == u"cmdorctrl")
        return Modifier::Ctrl;
    if (p == u"alt" || p == u"option")
        return Modifier::Alt;
    if (p == u"shift")
        return Modifier::Shift;
    if (p == u"super" || p == u"cmd" || p == u"command" || p == u"meta")
        return Modifier::Super;
    return Modifier::None;
}

// The single place where the normal form is spelled. Shortcuts are compared as strings, so a
// changed order or spelling here would no longer match accelerators already in normal form.
QString joined(bool ctrl, bool alt, bool shift, bool super, const QString& key) {
    QString out;
    if (ctrl)
        out += u"Ctrl+";
    if (alt)
        out += u"Alt+";
    if (shift)
        out += u"Shift+";
    if (super)
        out += u"Super+";
    return out + key;
}

} // namespace

// Tries the patterns before the table: "KeyA" and "Digit5" give their last character, "F5" and
// keypad codes pass unchanged, and "ArrowUp" is found in kNamedKeys as "Up". The comparison is
// exact, so case matters.
std::optional<QString> keyNameOf(const QString& code) {
    if (code.size() == 4 && code.startsWith(u"Key") && isAsciiUpper(code[3]))
        return code.right(1);
    if (code.size() == 6 && code.startsWith(u"Digit") && isAsciiDigit(code[5]))
        return code.right(1);
    if (isFunctionKey(code))
        return code;
    if (code.startsWith(u"Numpad"))
        return code;
    for (const auto& k : kNamedKeys)
        if (code == QLatin1String(k.code))
            return QString::fromLatin1(k.name);
    return std::nullopt;
}

// Tests the same groups as keyNameOf. "5" gives "Digit5" and never a keypad key, since those keep
// their full code as their name.
std::optional<QString> codeOfKeyName(const QString& name) {
    if (name.size() == 1 && isAsciiUpper(name[0]))
        return QStringLiteral("Key") + name;
    if (name.size() == 1 && isAsciiDigit(name[0]))
        return QStringLiteral("Digit") + name;
    if (isFunctionKey(name) || name.startsWith(u"Numpad"))
        return name;
    for (const auto& k : kNamedKeys)
        if (name == QLatin1String(k.name))
            return QString::fromLatin1(k.code);
    return std::nullopt;
}

std::optional<QString> acceleratorOf(const KeyPress& press) {
    // Keys such as CapsLock need no entry in this list: they have no name, so the lookup below
    // turns them away.
    for (const char* m : kModifierCodes)
        if (press.code == QLatin1String(m))
            return std::nullopt;
    const auto name = keyNameOf(press.code);
    if (!name)
        return std::nullopt;
    return joined(press.ctrl, press.alt, press.shift, press.super, *name);
}

QString normalizeKeyName(const QString& piece) {
    // Covers letters, digits and the one-character names: "q" becomes "Q", while "-" and "[" have
    // no capital and stay.
    if (piece.size() == 1)
        return piece.toUpper();
    for (const auto& k : kNamedKeys)
        if (piece.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(k.name);
    // W3C codes are accepted as well as names, so "arrowup" gives "Up" and "minus" gives "-".
    for (const auto& k : kNamedKeys)
        if (piece.compare(QLatin1String(k.code), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(k.name);
    const QString upper = piece.toUpper();
    if (isFunctionKey(upper))
        return upper;
    const QString lower = piece.toLower();
    if (lower.startsWith(u"numpad") && lower.size() > 6) {
        // Keypad names read in any case: "numpadadd" is NumpadAdd.
        for (const char* code : kKeypadCodes)
            if (piece.compare(QLatin1String(code), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(code);
    }
    // What is left are codes outside the table. The tests run on the lower-case copy, but the name
    // is looked up from the piece as typed.
    const bool keyLetter = lower.size() == 4 && lower.startsWith(u"key") && lower[3] >= u'a' && lower[3] <= u'z';
    const bool digit = lower.size() == 6 && lower.startsWith(u"digit") && isAsciiDigit(lower[5]);
    const bool numpad = lower.startsWith(u"numpad") && lower.size() > 6;
    if (keyLetter || digit || numpad) {
        // Only the first letter is raised: "digit5" becomes "Digit5", which keyNameOf turns into
        // "5".
        const QString code = piece.left(1).toUpper() + piece.mid(1);
        if (const auto name = keyNameOf(code))
            return *name;
    }
    return piece;
}

// Splits at "+", gathers the modifiers as flags and allows one key. Pieces may come in any order
// and repeat a modifier: " shift + ctrl+q" gives "Ctrl+Shift+Q".
std::optional<QString> normalizeAccelerator(const QString& text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    bool ctrl = false, alt = false, shift = false, super = false;
    std::optional<QString> key;
    for (const QString& raw : text.split(u'+')) {
        const QString piece = raw.trimmed();
        // Empty pieces are passed over, so "Ctrl++Q" reads as "Ctrl+Q".
        if (piece.isEmpty())
            continue;
        switch (modifierOf(piece)) {
        case Modifier::Ctrl: ctrl = true; break;
        case Modifier::Alt: alt = true; break;
        case Modifier::Shift: shift = true; break;
        case Modifier::Super: super = true; break;
        case Modifier::None:
            if (key)
                return std::nullopt; // a second key
            // A key that cannot be read is kept as typed, so a result here does not prove that the
            // key exists; the bridge may still refuse it.
            key = normalizeKeyName(piece);
            break;
        }
    }
    // Modifiers alone, such as "Ctrl+Shift", are not a shortcut.
    if (!key)
        return std::nullopt;
    return joined(ctrl, alt, shift, super, *key);
}

// Expects the accelerator in normal form already: a press of Ctrl and Q matches "Ctrl+Q" but not
// "ctrl+q".
bool matchesAccelerator(const KeyPress& press, const QString& accelerator) {
    const auto a = acceleratorOf(press);
    return a && *a == accelerator;
}

std::optional<AcceleratorParts> partsOf(const QString& accelerator) {
    // Normal form is what normalizing leaves unchanged. Text that is no shortcut yields none,
    // which differs from every string and is turned away here too.
    if (normalizeAccelerator(accelerator) != accelerator)
        return std::nullopt;
    AcceleratorParts parts;
    const QStringList pieces = accelerator.split(u'+');
    // Stops before the last piece, which in normal form is the key. For a bare "F5" the loop does
    // not run and no flag is set.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        switch (modifierOf(pieces[i])) {
        case Modifier::Ctrl: parts.ctrl = true; break;
        case Modifier::Alt: parts.alt = true; break;
        case Modifier::Shift: parts.shift = true; break;
        case Modifier::Super: parts.super = true; break;
        case Modifier::None: return std::nullopt;
        }
    }
    parts.key = pieces.last();
    return parts;
}

// The order of the tests matters: the Qt platform is asked first, and the environment only when
// that name has not settled the answer.
ShortcutReach shortcutReachOf(const SessionFacts& facts) {
    if (facts.platformName.startsWith(u"wayland"))
        return ShortcutReach::WindowFocus;
    if (facts.platformName == u"windows")
        return ShortcutReach::Global;
    // An X11 Qt platform can run inside a Wayland session. With the platform name "xcb" and
    // WAYLAND_DISPLAY set, the answer is therefore WindowFocus.
    if (!facts.waylandDisplay.isEmpty() || facts.sessionType.compare(u"wayland", Qt::CaseInsensitive) == 0)
        return ShortcutReach::WindowFocus;
    return ShortcutReach::Global;
}

QString waylandShortcutsText() {
    return QStringLiteral("System-wide shortcuts are not available on Wayland: these keys work only while "
                          "Vorn's window has the focus.");
}

// ---------------------------------------------------------------------------

std::optional<QString> GlobalShortcutBridge::registerAccelerator(const QString& accelerator,
                                                                 std::function<void()> onPress) {
    return m_service.registerShortcut(accelerator, [onPress = std::move(onPress)](ShortcutState state) {
        // Calling an empty std::function throws, so the callback is tested along with the state.
        if (state == ShortcutState::Pressed && onPress)
            onPress();
    });
}

void GlobalShortcutBridge::unregisterAccelerator(const QString& accelerator) {
    m_service.unregisterShortcut(accelerator);
}

void GlobalShortcutBridge::unregisterAll() { m_service.unregisterAll(); }

// ---------------------------------------------------------------------------

HotkeysAdapter::HotkeysAdapter(HotkeysBridge& bridge, std::optional<QString> surfaceNotice)
    : m_bridge(bridge), m_notice(std::move(surfaceNotice)) {}

QCoro::Task<Done> HotkeysAdapter::open(AdapterHooks hooks) {
    // Nothing is registered yet; the first configure does that.
    m_hooks = std::move(hooks);
    co_return Ok{};
}

QCoro::Task<Result<std::vector<Problem>>> HotkeysAdapter::configure(std::vector<Ptr<Surface>> surfaces) {
    co_return apply(surfaces);
}

std::vector<Problem> HotkeysAdapter::apply(const std::vector<Ptr<Surface>>& surfaces) {
    // What the library binds: each accelerator runs the last binding of it.
    struct Bound {
        const Surface* surface;
        const Binding* binding;
        std::optional<QString> normal;
    };
    // Holds raw pointers into the surfaces, which the caller's vector keeps alive for the whole
    // call.
    std::vector<Bound> bound;
    QHash<QString, Target> wanted;
    for (const auto& surface : surfaces) {
        if (!surface)
            continue;
        for (const auto& binding : *surface->bindings) {
            auto normal = normalizeAccelerator(binding->control);
            // Inserting again overwrites, which makes the last binding win: with "ctrl+1" on one
            // surface and "Ctrl+1" on a later one, a press goes to the later. This must come
            // before normal is moved from below.
            if (normal)
                wanted.insert(*normal, Target{surface->id, binding->control});
            // Unreadable bindings are recorded too, so that the second pass can report them in
            // library order.
            bound.push_back({surface.get(), binding.get(), std::move(normal)});
        }
    }

    // Let go of what is no longer bound before taking anything new.
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (!wanted.contains(it.key())) {
            m_bridge.unregisterAccelerator(it.key());
            it = m_targets.erase(it);
        } else {
            ++it;
        }
    }

    std::vector<Problem> problems;
    // Bindings that share an accelerator ask the bridge once. A stored none means it was accepted,
    // so contains tells a tried accelerator from an untried one.
    QHash<QString, std::optional<QString>> refusals; // of this configure, by accelerator
    const Surface* noticed = nullptr;
    for (const auto& b : bound) {
        // Bindings of one surface lie next to each other in bound, so remembering the last surface
        // is enough to give the notice once for it.
        if (m_notice && b.surface != noticed) {
            noticed = b.surface;
            problems.push_back(Problem{b.surface->id, std::nullopt, std::nullopt, *m_notice});
        }
        if (!b.normal) {
            problems.push_back(Problem{b.surface->id, b.binding->control, std::nullopt, QStringLiteral("not a shortcut")});
            continue;
        }
        const QString& normal = *b.normal;
        if (!refusals.contains(normal)) {
            std::optional<QString> refusal;
            // An accelerator kept from the previous configure is not registered again; its
            // callback looks up the target at press time and so stays right.
            if (!m_targets.contains(normal)) {
                // The callback carries the accelerator, not the target, and holds m_alive weakly:
                // once the adapter is gone the lock fails and this is not touched.
                refusal = m_bridge.registerAccelerator(normal, [this, alive = std::weak_ptr<bool>(m_alive), normal] {
                    if (alive.lock())
                        pressed(normal);
                });
            }
            // Only accepted accelerators enter m_targets, so the map mirrors what the bridge
            // holds.
            if (!refusal)
                m_targets.insert(normal, wanted.value(normal));
            refusals.insert(normal, refusal);
        }
        // Each binding of a refused accelerator gets its own problem, with its control as stored
        // in the library.
        if (const auto& refusal = refusals.value(normal))
            problems.push_back(Problem{b.surface->id, b.binding->control, std::nullopt, *refusal});
    }
    // Moved targets of accelerators kept from before.
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
        it.value() = wanted.value(it.key());
    return problems;
}

void HotkeysAdapter::pressed(const QString& accelerator) {
    // A press may name an accelerator that has no target, for example after close; it is dropped.
    const auto it = m_targets.constFind(accelerator);
    if (it == m_targets.constEnd() || !m_hooks.onPress)
        return;
    const Target target = it.value(); // the hook may configure again
    m_hooks.onPress(target.surfaceId, target.control, std::nullopt);
}

QCoro::Task<void> HotkeysAdapter::close() {
    m_bridge.unregisterAll();
    // With the map empty, a later configure registers everything afresh.
    m_targets.clear();
    co_return;
}

} // namespace vorn::control
