#pragma once

// The relay's rooms: a JSON file of names and the SHA-256 of each room's
// key (never a key itself), written atomically and readable by its owner
// only. Keys are 24 random bytes in base64url, shown once when a room is
// made. Names are 1 to 40 of a-z, 0-9 and "-", never "-" first.
//
// Threading: one thread (the relay's).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::relay {

struct Room {
    std::string name;
    std::string keyHash; // lowercase hex SHA-256 of the key
    std::string icecast; // an Icecast mount it also feeds ("http://host:port/mount"), or empty
};

// An Icecast mount's address: http only, a host, a port (8000 when none) and
// a path; never credentials (the source password comes from the
// environment, VORN_ICECAST_PASSWORD, and is never written down).
struct IcecastMount {
    std::string host;
    std::string port;
    std::string path;
};
std::optional<IcecastMount> icecastMountOf(std::string_view url);

bool isRoomName(std::string_view name);
std::string sha256Hex(std::string_view data);
// 24 bytes from the system's random source, base64url without padding.
std::string newKey();
// "NAME-" and six random characters of a-z and 0-9.
std::string unguessableName(std::string_view name);
// The value of an "Authorization: Bearer …" header, percent-decoded; nothing for any other.
std::optional<std::string> bearerKey(std::string_view authorization);

class Rooms {
public:
    // Reads the file; a missing file is no rooms. *error says why a file
    // could not be read (it is then never written over).
    bool load(const std::filesystem::path& path, std::string* error);
    // Writes the rooms next to the file and renames over it, owner-only.
    bool save(std::string* error) const;
    // Reads the file again when it changed since it was read; true when it did.
    bool reloadIfChanged(std::string* error);

    const std::vector<Room>& rooms() const { return m_rooms; }
    const Room* byName(std::string_view name) const;
    // The room whose key this is (compared in constant time against every room).
    const Room* byKey(std::string_view key) const;
    // Adds a room and gives its key; nothing when the name is taken or bad.
    std::optional<std::string> add(const std::string& name, std::string* error, const std::string& icecast = {});
    bool remove(std::string_view name);

private:
    std::filesystem::path m_path;
    std::filesystem::file_time_type m_stamp{};
    std::uintmax_t m_size = 0;
    std::vector<Room> m_rooms;
};

} // namespace vorn::relay
