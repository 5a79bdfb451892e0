#pragma once

// The pages and files the relay serves, compiled in from src/relay/assets.

#include <string_view>

namespace vorn::relay {

struct Asset {
    std::string_view path; // "/assets/listen.js"
    const char* type;      // its Content-Type
    std::string_view body;
};

extern const std::string_view kFrontPage; // "/"
extern const std::string_view kRoomPage;  // "/r/<room>"
// A file under "/assets/", or nothing.
const Asset* assetAt(std::string_view path);

} // namespace vorn::relay
