/*
 * Chooses the shortcut backend at compile time, X11 ahead of Windows, and words the refusals.
 */
#include "host/shortcut_service.h"

#if defined(VORN_X11_SHORTCUTS)
#include "host/x11_shortcuts.h"
#elif defined(Q_OS_WIN)
#include "host/windows_shortcuts.h"
#endif

namespace vorn {

namespace {
// A key name longer than this (a hand-edited library) is cut in the refusal.
constexpr qsizetype kShownKeyName = 40;
} // namespace

QString shortcutTakenText() { return QStringLiteral("already in use by another program"); }

QString unknownKeyText(const QString& name) {
    // The ellipsis counts towards the limit: a name of 45 characters shows its first 39 and the
    // ellipsis, 40 in all.
    QString shown = name.size() > kShownKeyName ? name.left(kShownKeyName - 1) + QChar(0x2026) : name;
    // Control characters such as line breaks would upset the message, so a replacement character
    // stands in.
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return QStringLiteral("unknown key ") + shown;
}

std::unique_ptr<ShortcutService> createShortcutService(const QByteArray& display, QString* error) {
#if defined(VORN_X11_SHORTCUTS)
    return createX11ShortcutService(display, error);
#elif defined(Q_OS_WIN)
    (void)display;
    return createWindowsShortcutService(error);
#else
    (void)display;
    // Without a backend the result is null, so callers must check it.
    if (error)
        *error = QStringLiteral("this desktop has no system-wide shortcuts");
    return nullptr;
#endif
}

} // namespace vorn
