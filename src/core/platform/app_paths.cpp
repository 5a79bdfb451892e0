/*
 * Finds the per-user data folder and creates it when needed, so a returned path names an existing
 * folder.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace vorn {

namespace {
QString roamingBase() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("APPDATA");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}
} // namespace

std::optional<QString> appDataDir() {
    const QString base = roamingBase();
    // With an empty base the folder would be created relative to the working directory.
    if (base.isEmpty())
        return std::nullopt;
    const QString dir = QDir(base).filePath(QString::fromLatin1(kApplicationId));
    if (!QDir().mkpath(dir))
        return std::nullopt;
    return dir;
}

} // namespace vorn
