#pragma once

// The desk's colours: seventeen named tokens and four themes built from them.
// Every colour a view draws is a token (or a token with an opacity), taken
// from currentTheme(), so applying another theme recolours the whole desk.
//
// Threading: GUI thread.

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

namespace vorn {

class Preferences;

enum class Token : std::size_t {
    Night,
    Panel,
    Surface,
    Raised,
    High,
    Line,
    LineStrong,
    LineBright,
    Ink,
    InkSoft,
    InkMuted,
    InkFaint,
    Accent,
    AccentBright,
    LoopTone,
    Danger,
    DangerSoft,
};
inline constexpr std::size_t kTokenCount = 17;

// "night", "panel", … "danger-soft", in token order.
const char* tokenName(Token token);

struct Theme {
    QString id;
    QString name;
    QString hint;
    std::array<QColor, kTokenCount> colors;

    QColor color(Token token) const { return colors[std::size_t(token)]; }
};

// "console", "candle", "steel", "contrast", in the order they are listed everywhere.
const std::vector<Theme>& themes();
// The theme with that id; "console" for any id that names none.
const Theme& themeById(const QString& id);

// The id stored under "vorn:theme", through themeById.
QString storedTheme(const Preferences& prefs);
// Stores the id; a store that can't be written keeps the theme for this run.
void storeTheme(Preferences& prefs, const QString& id);

// Makes the theme the desk's colours: palette, style sheet of the shared look
// and the "vornTheme" property of the application. Returns the theme.
const Theme& applyTheme(const QString& id);
const Theme& currentTheme();
inline QColor tokenColor(Token token) { return currentTheme().color(token); }

// Tells custom-drawn widgets to repaint when the theme changes.
class ThemeSignals : public QObject {
    Q_OBJECT
public:
    static ThemeSignals& instance();
Q_SIGNALS:
    void themeChanged();
};

} // namespace vorn
