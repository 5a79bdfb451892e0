#pragma once

// What the desk and the relay say to each other. The desk publishes to
// "/publish" with the room key in the upgrade request's Authorization header
// ("Bearer " and the key, percent-encoded); binary messages are Opus packets
// (48 kHz, stereo, 20 ms each), text messages JSON with a "type":
//
//   desk -> relay   {"type":"now","items":[{"name":…,"icon":…}, …]}
//   relay -> desk   {"type":"hello","room":…,"listeners":N}
//                   {"type":"listeners","n":N}
//                   {"type":"replaced"}
//                   {"type":"error","message":…}   ("bad key" for a key it does not know)
//
// Listeners hear a room at "/r/" and the room's name. Only the mix and the
// now list leave the desk: a now item is exactly a name and an icon, and an
// icon is a colour or a small inline picture, never an address a player's
// browser would fetch.
//
// Threading: pure functions.

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::wire {

namespace json = boost::json;

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kBlockFrames = 960; // 20 ms
inline constexpr int kBitRate = 96000;

inline constexpr std::string_view kPublishPath = "/publish";
inline constexpr std::string_view kRoomPathPrefix = "/r/";
inline constexpr std::string_view kBearer = "Bearer ";
inline constexpr std::string_view kBadKey = "bad key";

inline constexpr std::string_view kHello = "hello";
inline constexpr std::string_view kListeners = "listeners";
inline constexpr std::string_view kReplaced = "replaced";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kNow = "now";

// The largest text message either side takes.
inline constexpr std::size_t kMaxMessageBytes = 65536;
inline constexpr std::int64_t kMaxListeners = 1'000'000;
inline constexpr std::size_t kMaxErrorChars = 200;
inline constexpr std::size_t kMaxNameChars = 120;
inline constexpr std::size_t kMaxImageBytes = 64 * 1024;     // one picture's data URL
inline constexpr std::size_t kMaxNowImageBytes = 256 * 1024; // all of a list's pictures

struct NowItem {
    std::string name;
    json::value icon; // as the library keeps it ({"color"} or {"image"}), or null
};

// UTF-8 text without control characters (C0, DEL, C1), cut at maxChars
// characters (never inside one). Invalid sequences are dropped.
std::string cleanText(std::string_view text, std::size_t maxChars);

// "#rrggbb".
bool isColor(std::string_view text);
// A base64 data URL of a PNG, JPEG, WebP or GIF picture of at most kMaxImageBytes.
bool isImageUrl(std::string_view text);

// The icon as it may leave the desk: {"color": …}, {"image": …} or null.
json::value cleanIcon(const json::value& icon);
// Items as they may leave the desk: names cleaned, icons cleaned, and
// pictures taken away from the end of the list while all of them together
// pass kMaxNowImageBytes.
json::array cleanNowItems(const std::vector<NowItem>& items);
json::array cleanNowItems(const json::array& items); // items as they came from a desk
std::string nowMessage(const std::vector<NowItem>& items);

// A count as the relay reports it: a whole number from 0 to kMaxListeners.
std::optional<std::int64_t> countOf(const json::value* value);

// One message from the relay as the desk reads it; nothing for text that is
// not JSON, a type the desk does not know, or a "listeners" without a count.
struct RelayMessage {
    enum class Kind { Hello, Listeners, Replaced, Error };
    Kind kind = Kind::Hello;
    std::optional<std::string> room; // hello: cleaned, or nothing when it is not a text
    std::int64_t listeners = 0;      // hello (0 when missing or not a count), listeners
    std::string message;             // error: cleaned, cut at kMaxErrorChars
};
std::optional<RelayMessage> parseRelayMessage(std::string_view text);

// The text messages the relay sends: to its desk,
std::string helloMessage(std::string_view room, std::int64_t listeners);
std::string listenersMessage(std::int64_t n);
std::string replacedMessage();
std::string errorMessage(std::string_view message);
// and to a room's listeners ({"type":"hello","room":…,"live":…,"listeners":n},
// {"type":"air","live":…} when a stream starts or ends, "listeners" and "now").
inline constexpr std::string_view kAir = "air";
std::string listenerHelloMessage(std::string_view room, bool live, std::int64_t listeners);
std::string airMessage(bool live);
// A desk's now message as the relay passes it on: its first `maxItems`
// items by the rules above; nothing when it is not a now message.
std::optional<std::string> relayedNowMessage(std::string_view text, std::size_t maxItems);

} // namespace vorn::wire
