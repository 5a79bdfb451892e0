/*
 * Keeps preference values in a map of unwritten changes in front of an INI file. Setting a value
 * puts it in the map and arms one delayed write; reading looks there before the file. A flush
 * copies the map into QSettings and empties it once the sync succeeds.
 */
#include "util/preferences.h"

#include "platform/app_paths.h"
#include "util/timer_service.h"

#include <QDir>
#include <QSettings>

namespace vorn {

Preferences::Preferences() = default;

Preferences::Preferences(const QString& iniPath, TimerService* timers)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)), m_timers(timers) {}

Preferences::~Preferences() {
    // The timer's callback holds this object, so it is cancelled before the object goes; the flush
    // then writes what was still waiting.
    if (m_timers)
        m_timers->cancel(m_flushTimer);
    flush();
}

std::unique_ptr<Preferences> Preferences::openDefault(TimerService* timers) {
    if (const auto dir = appDataDir())
        return std::make_unique<Preferences>(QDir(*dir).filePath(QStringLiteral("preferences.ini")), timers);
    return std::unique_ptr<Preferences>(new Preferences());
}

std::optional<QString> Preferences::get(const QString& key) const {
    if (const auto it = m_memory.find(key); it != m_memory.end())
        return it->second;
    if (!m_settings || m_settings->status() == QSettings::FormatError)
        return std::nullopt;
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool Preferences::set(const QString& key, const QString& value) {
    m_memory[key] = value;
    if (!m_settings)
        return false; // the value applies until the desk closes
    if (!m_timers)
        return flush();
    // A running timer is left alone: changes at 0, 300 and 900 ms all go out in the one write due
    // at 1000 ms.
    if (m_flushTimer == TimerService::kNoTimer)
        m_flushTimer = m_timers->after(kWriteDelayMs, [this] {
            m_flushTimer = TimerService::kNoTimer;
            flush();
        });
    return m_writable;
}

bool Preferences::flush() {
    if (!m_settings)
        return false;
    if (m_memory.empty())
        return m_writable;
    for (const auto& [key, value] : m_memory)
        m_settings->setValue(key, value);
    m_settings->sync();
    m_writable = m_settings->status() == QSettings::NoError;
    if (m_writable)
        m_memory.clear(); // else they apply until the desk closes, and the next write tries again
    return m_writable;
}

} // namespace vorn
