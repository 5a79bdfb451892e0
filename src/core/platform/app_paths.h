#pragma once

// Where Vorn keeps its files: the folder "art.quillmarsh.vorn" inside the
// per-user roaming application data folder (%APPDATA% on Windows, the XDG data
// home on Linux, Application Support on macOS).

#include <QString>

#include <optional>

namespace vorn {

inline constexpr const char* kApplicationId = "art.quillmarsh.vorn";

// The application data folder, created with its parents when missing;
// nothing when it cannot be resolved or created.
std::optional<QString> appDataDir();

} // namespace vorn
