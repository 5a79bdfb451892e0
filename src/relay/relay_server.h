#pragma once

// The relay: one port for the pages, their assets, the desk's publishing
// socket and the players' listening sockets.
//
//   GET /                  what this relay is
//   GET /r/<room>          a room's listening page (404 "No such room." for others)
//   GET /assets/<file>     the page's script, worklet and style, compiled in
//   WS  /publish           a desk, its room key in "Authorization: Bearer …"
//   WS  /r/<room>/stream   a player: the room's Opus packets and its texts
//
// One desk publishes to a room at a time (a second one with the key takes
// it over, the first is told "replaced"); its packets go to every listener
// as one shared buffer, and a listener that does not keep up is skipped,
// never queued without end. Every bound (pending handshakes, header size,
// message sizes, queues, pings) is here; nothing is written but the rooms
// file, and no log line holds a key, a header, an address or a now list.
//
// Threading: one io_context thread.

#include "rooms.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorn::relay {

struct Options {
    std::string listen = "127.0.0.1:8800";
    std::filesystem::path rooms;
    std::optional<std::filesystem::path> cert;
    std::optional<std::filesystem::path> key;
    int maxRooms = 32;
    int maxListeners = 50;
};

// Limits, for the tests.
inline constexpr std::size_t kHeaderLimit = 8 * 1024;
inline constexpr int kMaxHandshakes = 64;
inline constexpr auto kHandshakeTime = std::chrono::seconds(10);
inline constexpr std::size_t kMaxPacketBytes = 4000;
inline constexpr std::size_t kMaxPublisherMessage = 256 * 1024;
inline constexpr std::size_t kMaxListenerMessage = 1024;
inline constexpr std::size_t kMaxNowItems = 64;
inline constexpr std::size_t kListenerQueueBytes = 64 * 1024;
inline constexpr auto kSlowListenerTime = std::chrono::seconds(15);
inline constexpr auto kPingEvery = std::chrono::seconds(20);
inline constexpr auto kPongWithin = std::chrono::seconds(60);
inline constexpr auto kCountMerge = std::chrono::milliseconds(250);
inline constexpr auto kOffAirAfter = std::chrono::seconds(5);

class Server {
public:
    // Throws std::runtime_error with the reason when it cannot listen.
    Server(boost::asio::io_context& io, const Options& options, Rooms rooms);
    ~Server();
    unsigned short port() const;
    bool secure() const;

    struct Impl; // the sessions' shared state, in the .cpp

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace vorn::relay
