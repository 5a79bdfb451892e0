/*
 * Keeps the relay's rooms in memory and on disk, and makes and checks the keys that open them.
 * load fills m_rooms with the entries that pass the checks; add and remove change memory alone, so
 * a change lasts only once save has run. m_stamp and m_size remember the file as load last saw it,
 * and reloadIfChanged compares against them to pick up edits made elsewhere. The pointers from
 * byName and byKey point into m_rooms: add, remove, load or a successful reload can leave them
 * dangling, so use them at once.
 */
#include "rooms.h"

#include <boost/json.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn::relay {

namespace json = boost::json;

// Both add and load go through this check, so a name that can be added can also be read back. The
// ranges are spelled out instead of using islower, which depends on the locale. "late-show"
// passes; "Late", "-late" and "" do not.
bool isRoomName(std::string_view name) {
    if (name.empty() || name.size() > 40 || name.front() == '-')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// SHA-256 sets length to 32 of the buffer's bytes, and each gives two digits, high half first
// (0xA7 becomes "a7"), so the text is 64 characters. load demands that length and byKey compares
// that many, and the lowercase digits matter because the comparison is byte by byte.
std::string sha256Hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

namespace {

// Throws instead of returning weak or partly filled bytes, so no key or name is ever made without
// real randomness.
std::string randomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(n)) != 1)
        throw std::runtime_error("the system's random source failed");
    return bytes;
}

// acc gathers bytes and a character leaves for every 6 bits. Old bits stay in acc but are masked
// by 63 or shifted out at the top, which is harmless for an unsigned type.
std::string base64url(std::string_view bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(abc[(acc >> bits) & 63]);
        }
    }
    // Left-over bits are padded with zeros on the right. One byte 0xFF gives 63 ("_"), then its
    // last two bits as 110000, which is 48 ("w"). A 24-byte key has no rest: 192 bits are exactly
    // 32 characters.
    if (bits > 0)
        out.push_back(abc[(acc << (6 - bits)) & 63]);
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string newKey() { return base64url(randomBytes(24)); }

std::optional<IcecastMount> icecastMountOf(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    const std::string_view rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = rest.substr(slash);
    if (authority.find('@') != std::string_view::npos || path.size() < 2)
        return std::nullopt;
    const auto ok = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '/' || c == '~';
        });
    };
    IcecastMount m;
    // Without a colon, substr(0, npos) takes the whole authority as the host and the port becomes
    // 8000. A colon with nothing after it leaves the port empty, which is refused below.
    const auto colon = authority.rfind(':');
    m.host = std::string(authority.substr(0, colon));
    m.port = colon == std::string_view::npos ? "8000" : std::string(authority.substr(colon + 1));
    m.path = std::string(path);
    if (m.host.empty() || !ok(m.host) || !ok(m.path) || m.port.empty()
        || !std::all_of(m.port.begin(), m.port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return m;
}

// Adds 7 characters and does not check the name, so the result is a valid room name only if the
// given one is valid and has at most 33 characters.
std::string unguessableName(std::string_view name) {
    static const char* abc = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(name);
    out.push_back('-');
    for (unsigned char b : randomBytes(6))
        out.push_back(abc[b % 36]);
    return out;
}

std::optional<std::string> bearerKey(std::string_view authorization) {
    constexpr std::string_view prefix = "Bearer ";
    if (!authorization.starts_with(prefix))
        return std::nullopt;
    const std::string_view encoded = authorization.substr(prefix.size());
    std::string key;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // An escape needs two more characters: "%41" becomes "A", while "ab%4" is refused as a
            // whole instead of being taken literally.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int hi = hexValue(encoded[i + 1]);
            const int lo = hexValue(encoded[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            key.push_back(char(hi * 16 + lo));
            i += 2;
        } else {
            key.push_back(encoded[i]);
        }
    }
    if (key.empty())
        return std::nullopt;
    return key;
}

// Clears the rooms before it reads, so a failed load leaves this object empty; reloadIfChanged
// therefore loads into a second object.
bool Rooms::load(const std::filesystem::path& path, std::string* error) {
    m_path = path;
    m_rooms.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // The same values reloadIfChanged works out for a missing file, so an absent file does not
        // count as changed at each look.
        m_stamp = {};
        m_size = 0;
        return true;
    }
    // Taken before the content is read: a write that lands in between leaves an older stamp here,
    // and the next check reads the file again.
    m_stamp = std::filesystem::last_write_time(path, ec);
    m_size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    boost::system::error_code jec;
    const json::value v = json::parse(text.str(), jec);
    const json::array* rooms = nullptr;
    if (!jec && v.is_object())
        if (const auto* r = v.as_object().if_contains("rooms"))
            rooms = r->if_array();
    if (!rooms) {
        if (error)
            *error = "the rooms file " + path.string() + " is not a rooms file; it was left as it is";
        return false;
    }
    // A bad entry is skipped without an error, and a bad mount only empties that field. save
    // writes just what is in m_rooms, so skipped entries are gone from the file after the next
    // save.
    for (const auto& r : *rooms) {
        const auto* o = r.if_object();
        const auto* name = o ? o->if_contains("name") : nullptr;
        const auto* hash = o ? o->if_contains("keyHash") : nullptr;
        const auto* icecast = o ? o->if_contains("icecast") : nullptr;
        if (name && name->is_string() && hash && hash->is_string() && isRoomName(name->get_string())
            && hash->get_string().size() == 64)
            m_rooms.push_back({std::string(name->get_string()), std::string(hash->get_string()),
                               icecast && icecast->is_string() && icecastMountOf(icecast->get_string())
                                   ? std::string(icecast->get_string())
                                   : std::string()});
    }
    return true;
}

bool Rooms::save(std::string* error) const {
    json::array rooms;
    for (const auto& r : m_rooms) {
        json::object o{{"name", r.name}, {"keyHash", r.keyHash}};
        if (!r.icecast.empty())
            o["icecast"] = r.icecast;
        rooms.push_back(std::move(o));
    }
    const std::string text = json::serialize(json::object{{"version", 1}, {"rooms", rooms}}) + "\n";
    std::error_code ec;
    if (m_path.has_parent_path())
        std::filesystem::create_directories(m_path.parent_path(), ec);
    // The temporary file lies in the same directory because rename replaces a file in one step
    // only within one file system.
    const std::filesystem::path temp = m_path.string() + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        // A short write counts as a failure. fsync comes before the rename, so the real name does
        // not come to point at data that has not reached the disk.
        ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
        // close stands first in the condition so that the descriptor is closed even when the write
        // failed.
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        if (error)
            *error = "could not write the rooms file " + m_path.string();
    }
    return ok;
}

// Returns false both for an unchanged file and for a damaged one; only the latter sets *error. A
// deleted file counts as a change and leaves no rooms.
bool Rooms::reloadIfChanged(std::string* error) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_path, ec);
    const auto stamp = exists ? std::filesystem::last_write_time(m_path, ec) : std::filesystem::file_time_type{};
    const auto size = exists ? std::filesystem::file_size(m_path, ec) : 0;
    if (stamp == m_stamp && size == m_size)
        return false;
    Rooms next;
    if (!next.load(m_path, error)) {
        // A damaged file keeps the rooms as they were; it is looked at again when it changes.
        m_stamp = stamp;
        m_size = size;
        return false;
    }
    *this = std::move(next);
    return true;
}

const Room* Rooms::byName(std::string_view name) const {
    for (const auto& r : m_rooms)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The comparison reads 64 characters of each keyHash, which holds because load and add let in no
// other length.
const Room* Rooms::byKey(std::string_view key) const {
    const std::string hash = sha256Hex(key);
    const Room* found = nullptr;
    for (const auto& r : m_rooms)
        if (CRYPTO_memcmp(r.keyHash.data(), hash.data(), hash.size()) == 0)
            found = &r; // every room is compared, found or not
    return found;
}

// The key is returned here and nowhere else, as only its hash is stored. The checks and newKey,
// which can throw, come before push_back, so a failure leaves the rooms as they were.
std::optional<std::string> Rooms::add(const std::string& name, std::string* error, const std::string& icecast) {
    if (!icecast.empty() && !icecastMountOf(icecast)) {
        if (error)
            *error = "an Icecast mount is http://HOST[:PORT]/MOUNT, without a user or password";
        return std::nullopt;
    }
    if (!isRoomName(name)) {
        if (error)
            *error = "a room's name is 1 to 40 of a-z, 0-9 and \"-\", not \"-\" first";
        return std::nullopt;
    }
    if (byName(name)) {
        if (error)
            *error = "there is a room " + name + " already";
        return std::nullopt;
    }
    std::string key = newKey();
    m_rooms.push_back({name, sha256Hex(key), icecast});
    return key;
}

bool Rooms::remove(std::string_view name) {
    return std::erase_if(m_rooms, [&](const Room& r) { return r.name == name; }) > 0;
}

} // namespace vorn::relay
