/*
 * Keeps string settings in an INI file, with a map in memory for values the file did not take. A
 * read asks the map first, then the file.
 */
#include "util/preferences.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QSettings>

namespace vorn {

Preferences::Preferences() = default;

Preferences::Preferences(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defined here, where QSettings is a complete type; the header only declares it.
Preferences::~Preferences() = default;

std::unique_ptr<Preferences> Preferences::openDefault() {
    if (const auto dir = appDataDir())
        return std::make_unique<Preferences>(QDir(*dir).filePath(QStringLiteral("preferences.ini")));
    // The constructor is private, so make_unique cannot call it.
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
    if (m_settings) {
        m_settings->setValue(key, value);
        // Writes now, so that the status below tells about this value.
        m_settings->sync();
        if (m_settings->status() == QSettings::NoError) {
            // An older remembered value would otherwise hide the stored one in get().
            m_memory.erase(key);
            return true;
        }
    }
    m_memory[key] = value; // the value applies until the desk closes
    return false;
}

} // namespace vorn
