#pragma once

// The desk's per-user preference store: string keys ("vorn:theme",
// "vorn:library-width", …) to string values. Reads that fail give nothing and
// writes that fail are reported, never thrown; callers fall back to their
// defaults. Given timers, changes reach the file at most once a second (a
// column dragged or folders folded one after another make one write) and at
// the latest when the store goes.
//
// Threading: GUI thread.

#include <QString>

#include <cstdint>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class TimerService;

inline constexpr const char* kPrefTheme = "vorn:theme";
// The output device chosen by name; missing or empty for the default.
inline constexpr const char* kPrefOutputDevice = "vorn:output-device";

class Preferences {
public:
    // "preferences.ini" in the application data folder. Where no folder can
    // be had, values set are remembered for this run only.
    static std::unique_ptr<Preferences> openDefault(TimerService* timers = nullptr);
    // An INI file at the given path (tests use a temporary one). Without
    // timers every change is written at once.
    explicit Preferences(const QString& iniPath, TimerService* timers = nullptr);
    ~Preferences();

    static constexpr qint64 kWriteDelayMs = 1000;

    std::optional<QString> get(const QString& key) const;
    // Whether the value reached the store, or will (false once a write failed).
    bool set(const QString& key, const QString& value);
    // Writes what is waiting now; whether the store took it.
    bool flush();

private:
    Preferences();
    std::unique_ptr<QSettings> m_settings;
    TimerService* m_timers = nullptr;
    std::uint64_t m_flushTimer = 0;
    bool m_writable = true;
    // What this run set and the file does not hold yet: waiting for the next
    // write, or kept for this run when the store can't be written.
    std::map<QString, QString> m_memory;
};

} // namespace vorn
