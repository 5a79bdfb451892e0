#pragma once

// The desk's per-user preference store: string keys ("vorn:theme",
// "vorn:library-width", …) to string values. Reads that fail give nothing and
// writes that fail are reported, never thrown; callers fall back to their
// defaults.
//
// Threading: GUI thread.

#include <QString>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

inline constexpr const char* kPrefTheme = "vorn:theme";
// The output device chosen by name; missing or empty for the default.
inline constexpr const char* kPrefOutputDevice = "vorn:output-device";

class Preferences {
public:
    // "preferences.ini" in the application data folder. Where no folder can
    // be had, values set are remembered for this run only.
    static std::unique_ptr<Preferences> openDefault();
    // An INI file at the given path (tests use a temporary one).
    explicit Preferences(const QString& iniPath);
    ~Preferences();

    std::optional<QString> get(const QString& key) const;
    // Whether the value reached the store.
    bool set(const QString& key, const QString& value);

private:
    Preferences();
    std::unique_ptr<QSettings> m_settings;
    std::map<QString, QString> m_memory; // what this run set, for a store that can't be written
};

} // namespace vorn
