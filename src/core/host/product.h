#pragma once

// What Vorn is and which build this is. Fixed when the program is built;
// nothing here is read from a file at run time.

#include "platform/app_paths.h"
#include "util/json.h"

#include <QString>

namespace vorn {

inline constexpr const char* kProductName = "Vorn";
// The version and description are the project's own (CMakeLists.txt).
inline constexpr const char* kProductVersion = VORN_VERSION;
inline constexpr const char* kProductDescription = VORN_DESCRIPTION;

// The host's build record, answered by the command build_info.
struct HostBuildRecord {
    QString version;
    QString build;
    QString hash;
};

// The desk's own build record, shown beside the host's on the about page.
struct DeskBuildRecord {
    QString name;
    QString version;
    QString build;
    QString hash;
    QString time;
};

HostBuildRecord hostBuildRecord();
DeskBuildRecord deskBuildRecord();

// {"version":…,"build":…,"hash":…} in that order.
json::object toJson(const HostBuildRecord& record);

// "Vorn 0.3.7 · build 80 · 17db1e8", the label in the window's header.
QString buildLabel(const DeskBuildRecord& record);

} // namespace vorn
