/*
 * Fills the two build records from compile-time values and renders them as JSON or a label; both
 * records spell out build number and hash separately, so they must be changed together.
 */
#include "host/product.h"

namespace vorn {

HostBuildRecord hostBuildRecord() {
    return {QString::fromLatin1(kProductVersion), QStringLiteral("80"), QStringLiteral("17db1e8")};
}

DeskBuildRecord deskBuildRecord() {
    return {QString::fromLatin1(kProductName), QString::fromLatin1(kProductVersion), QStringLiteral("80"),
            QStringLiteral("17db1e8"), QStringLiteral("2026-09-13T00:01:42.029Z")};
}

json::object toJson(const HostBuildRecord& record) {
    json::object o;
    o["version"] = toJsonString(record.version);
    o["build"] = toJsonString(record.build);
    o["hash"] = toJsonString(record.hash);
    return o;
}

QString buildLabel(const DeskBuildRecord& record) {
    // The four-argument arg() replaces all places in one pass, so a "%1" inside a value is not
    // expanded again.
    return QStringLiteral("%1 %2 \u00b7 build %3 \u00b7 %4").arg(record.name, record.version, record.build, record.hash);
}

} // namespace vorn
