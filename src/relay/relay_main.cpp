// vorn-relay: carries a game master's desk to the players' browsers.
//
//   vorn-relay [--listen HOST:PORT] [--rooms FILE] [--cert FILE --key FILE]
//              [--max-rooms N] [--max-listeners N]
//   vorn-relay --add-room NAME [--exact] [--icecast URL] [--rooms FILE]
//   vorn-relay --remove-room NAME [--rooms FILE]
//
// Serving, the first line it prints is "listening on http://HOST:PORT/"
// (port 0 picks a free one). With no room at all it makes one and prints
// its key, once. --add-room makes "NAME-" and six random characters (an
// address no one can guess; --exact keeps NAME) and prints its key once;
// --icecast http://HOST:PORT/MOUNT also feeds the room's stream to that
// Icecast mount, with the source password from VORN_ICECAST_PASSWORD.

#include "relay_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace vorn::relay;

namespace {

std::filesystem::path defaultRooms() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "vorn-relay" / "rooms.json";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "vorn-relay" / "rooms.json";
    return "rooms.json";
}

int usage(const std::string& why) {
    std::cerr << "vorn-relay: " << why << "\n"
              << "usage: vorn-relay [--listen HOST:PORT] [--rooms FILE] [--cert FILE --key FILE]\n"
                 "                  [--max-rooms N] [--max-listeners N]\n"
                 "       vorn-relay --add-room NAME [--exact] [--icecast URL] [--rooms FILE]\n"
                 "       vorn-relay --remove-room NAME [--rooms FILE]\n";
    return 2;
}

void tellKey(const std::string& room, const std::string& key) {
    std::cout << "room " << room << ", key " << key << "\n"
              << "  The key is shown this once: give it to the game master (Settings, Listening page, Room key).\n"
              << "  The players open the room's page: /r/" << room << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    options.rooms = defaultRooms();
    std::optional<std::string> addRoom;
    std::optional<std::string> removeRoom;
    std::string icecast;
    bool exact = false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        const auto number = [&](int& out) {
            const auto v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v->c_str(), &end, 10) : 0;
            if (!v || *end != '\0' || n < 1 || n > 100000)
                return false;
            out = int(n);
            return true;
        };
        std::optional<std::string> v;
        if (a == "--listen" && (v = value()))
            options.listen = *v;
        else if (a == "--rooms" && (v = value()))
            options.rooms = *v;
        else if (a == "--cert" && (v = value()))
            options.cert = *v;
        else if (a == "--key" && (v = value()))
            options.key = *v;
        else if (a == "--max-rooms" && number(options.maxRooms))
            continue;
        else if (a == "--max-listeners" && number(options.maxListeners))
            continue;
        else if (a == "--add-room" && (v = value()))
            addRoom = *v;
        else if (a == "--remove-room" && (v = value()))
            removeRoom = *v;
        else if (a == "--icecast" && (v = value()))
            icecast = *v;
        else if (a == "--exact")
            exact = true;
        else if (a == "--help" || a == "-h")
            return usage("carries a desk's mix to its players");
        else
            return usage("\"" + a + "\" is not an option here, or its value is missing");
    }

    Rooms rooms;
    std::string error;
    if (!rooms.load(options.rooms, &error)) {
        std::cerr << "vorn-relay: " << error << "\n";
        return 1;
    }
    try {
        if (addRoom || removeRoom) {
            if (removeRoom && !rooms.remove(*removeRoom)) {
                std::cerr << "vorn-relay: there is no room " << *removeRoom << "\n";
                return 1;
            }
            std::string made;
            std::optional<std::string> key;
            if (addRoom) {
                if (int(rooms.rooms().size()) >= options.maxRooms) {
                    std::cerr << "vorn-relay: there are " << rooms.rooms().size() << " rooms already (--max-rooms)\n";
                    return 1;
                }
                made = exact ? *addRoom : unguessableName(*addRoom);
                if (!isRoomName(*addRoom) || !(key = rooms.add(made, &error, icecast))) {
                    std::cerr << "vorn-relay: " << (error.empty() ? "a room's name is 1 to 40 of a-z, 0-9 and \"-\"" : error)
                              << "\n";
                    return 1;
                }
            }
            if (!rooms.save(&error)) {
                std::cerr << "vorn-relay: " << error << "\n";
                return 1;
            }
            if (key)
                tellKey(made, *key);
            if (removeRoom)
                std::cout << "room " << *removeRoom << " removed" << std::endl;
            return 0;
        }

        // A relay without rooms makes one, written only once it listens (a
        // key no one was shown would be a room no one can use).
        std::optional<std::pair<std::string, std::string>> firstRoom;
        if (rooms.rooms().empty()) {
            const std::string name = unguessableName("table");
            auto key = rooms.add(name, &error);
            if (!key) {
                std::cerr << "vorn-relay: " << error << "\n";
                return 1;
            }
            firstRoom = {name, *key};
        }
        boost::asio::io_context io(1);
        Server server(io, options, rooms);
        if (firstRoom && !rooms.save(&error)) {
            std::cerr << "vorn-relay: " << error << "\n";
            return 1;
        }
        std::string host = options.listen.substr(0, options.listen.rfind(':'));
        std::cout << "listening on " << (server.secure() ? "https" : "http") << "://" << host << ":" << server.port()
                  << "/" << std::endl;
        if (firstRoom)
            tellKey(firstRoom->first, firstRoom->second);
        std::cerr << "vorn-relay: " << rooms.rooms().size() << " rooms in " << options.rooms.string() << std::endl;
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
        io.run();
    } catch (const std::exception& e) {
        std::cerr << "vorn-relay: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
