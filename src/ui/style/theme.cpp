/*
 * Holds the table of themes and the pointer to the one in use. An id is resolved through
 * themeById, which falls back to the first entry, so callers get a usable theme for any input.
 * applyTheme switches the pointer, then refreshes the shared look, then signals widgets that paint
 * from tokenColor.
 */
#include "style/theme.h"

#include "style/look.h"

#include "util/preferences.h"

namespace vorn {

namespace {

// Must keep the order of enum Token, since tokenName indexes it by the enum's value. The names are
// also the placeholders in the shared style sheet.
constexpr std::array<const char*, kTokenCount> kTokenNames{
    "night", "panel", "surface", "raised", "high", "line", "line-strong", "line-bright", "ink",
    "ink-soft", "ink-muted", "ink-faint", "accent", "accent-bright", "loop-tone", "danger", "danger-soft",
};

// Colours are matched to tokens by position alone: in "console" the thirteenth value, "#5b9cf6",
// lands at index 12, which is Accent. A list that is too short still compiles and leaves null
// strings at its end.
Theme makeTheme(const char* id, const char* name, const char* hint, std::array<const char*, kTokenCount> hex) {
    Theme t{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(hint), {}};
    for (std::size_t i = 0; i < kTokenCount; ++i)
        t.colors[i] = QColor(QLatin1String(hex[i]));
    return t;
}

// Points into the constant vector of themes(), which never grows, so the address stays valid. Null
// until the first applyTheme.
const Theme* g_current = nullptr;

} // namespace

const char* tokenName(Token token) { return kTokenNames[std::size_t(token)]; }

const std::vector<Theme>& themes() {
    static const std::vector<Theme> all{
        makeTheme("console", "Console", "Neutral greys and one blue accent. The default.",
                  {"#121417", "#171a1e", "#1d2025", "#23272d", "#2b3037", "#262a30", "#31363e", "#464d57", "#e6e8eb",
                   "#c2c6cc", "#8a919b", "#5f666f", "#5b9cf6", "#82b4ff", "#5fb3a0", "#e5726a", "#f0908a"}),
        makeTheme("candle", "Candle", "Warm browns and an amber accent, for a room lit low.",
                  {"#17130f", "#1c1712", "#231d17", "#2a231c", "#342b22", "#2b241d", "#3a312a", "#54483c", "#efe6d8",
                   "#cfc3b2", "#a0917e", "#6f6355", "#d9a441", "#f0bf62", "#6fb39a", "#e5726a", "#f0908a"}),
        makeTheme("steel", "Steel", "Cool blue-greys and a cyan accent.",
                  {"#0f1216", "#141920", "#1a2029", "#212933", "#2a3440", "#232b35", "#303a47", "#48566c", "#e4e9f0",
                   "#bfc8d4", "#8895a8", "#5e6b7c", "#6fc3d6", "#96d8e8", "#9cc26a", "#e5726a", "#f0908a"}),
        makeTheme("contrast", "High contrast", "Black, white text, brighter accents. For tired eyes.",
                  {"#000000", "#060606", "#121212", "#1c1c1c", "#282828", "#303030", "#484848", "#6c6c6c", "#ffffff",
                   "#ebebeb", "#bdbdbd", "#8f8f8f", "#8ab4ff", "#b3ccff", "#7ddcc3", "#ff8a80", "#ffb3ad"}),
    };
    return all;
}

const Theme& themeById(const QString& id) {
    for (const Theme& t : themes())
        if (t.id == id)
            return t;
    return themes().front();
}

// A missing or unknown stored value comes back as the first theme's id, so the result always names
// an existing theme.
QString storedTheme(const Preferences& prefs) {
    return themeById(prefs.get(QString::fromLatin1(kPrefTheme)).value_or(QString())).id;
}

void storeTheme(Preferences& prefs, const QString& id) { prefs.set(QString::fromLatin1(kPrefTheme), id); }

const Theme& currentTheme() { return g_current ? *g_current : themes().front(); }

const Theme& applyTheme(const QString& id) {
    const Theme& theme = themeById(id);
    // Set before the two calls below: slots of themeChanged read colours through currentTheme()
    // and would otherwise repaint with the old ones.
    g_current = &theme;
    applySharedLook(theme);
    Q_EMIT ThemeSignals::instance().themeChanged();
    return theme;
}

ThemeSignals& ThemeSignals::instance() {
    static ThemeSignals one;
    return one;
}

} // namespace vorn
