/*
 * Resolves the application's own folder under the per-user data location and creates it on demand;
 * an empty base or a failed creation gives nullopt, so callers must check before building a file
 * name on it.
 */
#include "host/app_paths.h"

#include "host/product.h"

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
    if (base.isEmpty())
        return std::nullopt;
    const QString dir = QDir(base).filePath(QString::fromLatin1(kApplicationId));
    // mkpath also succeeds when the folder already exists, so later calls still return it.
    if (!QDir().mkpath(dir))
        return std::nullopt;
    return dir;
}

std::optional<QString> windowStatePath() {
    const auto dir = appDataDir();
    if (!dir)
        return std::nullopt;
    return QDir(*dir).filePath(QStringLiteral("windows.json"));
}

} // namespace vorn
