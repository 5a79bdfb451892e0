/*
 * Builds the JSON text messages that pass between desk, relay and listeners, and checks the ones
 * that arrive. Incoming text is parsed without exceptions, and its names, pictures and counts are
 * checked by small predicates. What passes is copied into new values, so unknown keys fall away.
 * Both cleanNowItems overloads end in the one that takes NowItem, so nowMessage on the desk and
 * relayedNowMessage on the relay keep the same rules. The functions share no state and can be
 * called in any order.
 */
#include "wire/relay_wire.h"

#include <algorithm>
#include <cmath>

namespace vorn::wire {

namespace {

// Decodes one UTF-8 sequence at text[i]; the code point, or -1 for an
// invalid one (then `length` is 1, so the byte is skipped).
std::int32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    // Plain char may be signed, and then a byte such as 0xE2 would be negative and pass the ASCII
    // test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    length = 1;
    if (b0 < 0x80)
        return b0;
    std::size_t n = 0;
    std::int32_t cp = 0;
    std::int32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs this many bytes. C0 80 decodes to 0, which
        // is under 0x80, so this overlong form is refused at the end.
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + n > text.size())
        return -1;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        // `length` is still 1 here, so the caller looks again at the byte that broke the sequence:
        // E2 followed by "A" loses the E2 and keeps the "A".
        if ((b & 0xC0) != 0x80)
            return -1;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    length = n;
    return cp;
}

bool isControl(std::int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool isBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Only one or two closing "=" count as padding. One anywhere else fails the alphabet test, so
    // "====" is refused.
    const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    return std::all_of(text.begin(), text.end() - std::ptrdiff_t(pad), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

// The view points into the value, which must outlive it. A missing member and one that is not a
// string both give an empty view.
std::string_view textOf(const json::value* v) {
    if (!v || !v->is_string())
        return {};
    return std::string_view(v->get_string());
}

// `item` must be an object, since as_object() throws otherwise; cleanNowItems passes only objects
// it has built itself.
const json::string* imageIn(const json::value& item) {
    const auto* icon = item.as_object().if_contains("icon");
    const auto* o = icon ? icon->if_object() : nullptr;
    const auto* image = o ? o->if_contains("image") : nullptr;
    return image ? image->if_string() : nullptr;
}

std::string typed(std::string_view type, std::initializer_list<std::pair<std::string_view, json::value>> fields) {
    json::object o;
    o["type"] = type;
    for (const auto& [key, value] : fields)
        o[key] = value;
    return json::serialize(o);
}

} // namespace

std::string cleanText(std::string_view text, std::size_t maxChars) {
    std::string out;
    // A UTF-8 character takes at most four bytes, so a long text with a small limit reserves no
    // more than the result can need.
    out.reserve(std::min(text.size(), maxChars * 4));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size() && chars < maxChars;) {
        std::size_t length = 1;
        const std::int32_t cp = decodeAt(text, i, length);
        // Dropped bytes and control characters do not count towards maxChars.
        if (cp >= 0 && !isControl(cp)) {
            out.append(text.substr(i, length));
            ++chars;
        }
        i += length;
    }
    return out;
}

bool isColor(std::string_view text) {
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool isImageUrl(std::string_view text) {
    // The limit covers the whole URL, prefix included, and is tested before the base64 scan.
    if (text.size() > kMaxImageBytes)
        return false;
    for (std::string_view kind : {"png", "jpeg", "webp", "gif"}) {
        std::string head = "data:image/";
        head.append(kind).append(";base64,");
        if (text.starts_with(head))
            return isBase64(text.substr(head.size()));
    }
    return false;
}

json::value cleanIcon(const json::value& icon) {
    const auto* o = icon.if_object();
    if (!o)
        return nullptr;
    // A valid colour wins when both are given. The result is a new object with a single key, so
    // whatever else the icon held is left behind.
    if (const auto color = textOf(o->if_contains("color")); isColor(color))
        return json::object{{"color", color}};
    if (const auto image = textOf(o->if_contains("image")); isImageUrl(image))
        return json::object{{"image", image}};
    return nullptr;
}

json::array cleanNowItems(const std::vector<NowItem>& items) {
    json::array out;
    out.reserve(items.size());
    for (const auto& item : items)
        out.push_back(json::object{{"name", cleanText(item.name, kMaxNameChars)}, {"icon", cleanIcon(item.icon)}});
    // Pictures beyond the list's allowance go, the last ones first.
    std::size_t total = 0;
    for (const auto& v : out)
        if (const auto* image = imageIn(v))
            total += image->size();
    // Five pictures of 60,000 bytes make 300,000, over the 262,144 allowed; dropping the last
    // leaves 240,000 and the loop stops. The item itself stays, with its name and a null icon.
    for (auto it = out.rbegin(); it != out.rend() && total > kMaxNowImageBytes; ++it) {
        if (const auto* image = imageIn(*it)) {
            // The size is taken off first, because setting the icon to null destroys the string
            // `image` points to.
            total -= image->size();
            it->as_object()["icon"] = nullptr;
        }
    }
    return out;
}

json::array cleanNowItems(const json::array& items) {
    std::vector<NowItem> parsed;
    parsed.reserve(items.size());
    for (const auto& v : items) {
        const auto* o = v.if_object();
        // Entries that are not objects are skipped, while an object without a usable name stays,
        // with an empty one.
        if (!o)
            continue;
        const auto* icon = o->if_contains("icon");
        parsed.push_back({std::string(textOf(o->if_contains("name"))), icon ? *icon : json::value(nullptr)});
    }
    return cleanNowItems(parsed);
}

std::string nowMessage(const std::vector<NowItem>& items) {
    json::object o;
    o["type"] = kNow;
    o["items"] = cleanNowItems(items);
    return json::serialize(o);
}

std::optional<std::int64_t> countOf(const json::value* value) {
    if (!value)
        return std::nullopt;
    double d = 0;
    if (value->is_int64())
        d = double(value->get_int64());
    else if (value->is_uint64())
        d = double(value->get_uint64());
    else if (value->is_double())
        d = value->get_double();
    else
        return std::nullopt;
    // The range is tested before the cast, so the conversion to an integer is exact. A count
    // written as 3.0 or 1e3 is accepted, 3.5 and -1 are not.
    if (!std::isfinite(d) || d < 0 || d > double(kMaxListeners) || d != std::floor(d))
        return std::nullopt;
    return std::int64_t(d);
}

std::optional<RelayMessage> parseRelayMessage(std::string_view text) {
    // Oversized text is turned away before any parsing work is spent on it.
    if (text.size() > kMaxMessageBytes)
        return std::nullopt;
    boost::system::error_code ec;
    const json::value v = json::parse(text, ec);
    const auto* o = ec ? nullptr : v.if_object();
    if (!o)
        return std::nullopt;
    // `type` and the members read below point into `v`, which therefore has to live until the
    // message is filled.
    const auto type = textOf(o->if_contains("type"));
    RelayMessage m;
    if (type == kHello) {
        m.kind = RelayMessage::Kind::Hello;
        if (const auto* room = o->if_contains("room"); room && room->is_string())
            m.room = cleanText(room->get_string(), kMaxErrorChars);
        m.listeners = countOf(o->if_contains("listeners")).value_or(0);
    } else if (type == kListeners) {
        const auto n = countOf(o->if_contains("n"));
        if (!n)
            return std::nullopt;
        m.kind = RelayMessage::Kind::Listeners;
        m.listeners = *n;
    } else if (type == kReplaced) {
        m.kind = RelayMessage::Kind::Replaced;
    } else if (type == kError) {
        m.kind = RelayMessage::Kind::Error;
        if (const auto* message = o->if_contains("message"); message && message->is_string())
            m.message = cleanText(message->get_string(), kMaxErrorChars);
        else if (message)
            m.message = cleanText(json::serialize(*message), kMaxErrorChars);
    } else {
        return std::nullopt;
    }
    return m;
}

// The serializer escapes quotes and control characters, so callers pass the plain room name.
std::string helloMessage(std::string_view room, std::int64_t listeners) {
    return typed(kHello, {{"room", json::string(room)}, {"listeners", listeners}});
}
std::string listenersMessage(std::int64_t n) { return typed(kListeners, {{"n", n}}); }
std::string replacedMessage() { return typed(kReplaced, {}); }
std::string errorMessage(std::string_view message) { return typed(kError, {{"message", json::string(message)}}); }

std::string listenerHelloMessage(std::string_view room, bool live, std::int64_t listeners) {
    return typed(kHello, {{"room", json::string(room)}, {"live", live}, {"listeners", listeners}});
}

std::string airMessage(bool live) { return typed(kAir, {{"live", live}}); }

std::optional<std::string> relayedNowMessage(std::string_view text, std::size_t maxItems) {
    boost::system::error_code ec;
    const json::value v = json::parse(text, ec);
    const auto* o = ec ? nullptr : v.if_object();
    if (!o || textOf(o->if_contains("type")) != kNow)
        return std::nullopt;
    const auto* items = o->if_contains("items");
    if (!items || !items->is_array())
        return std::nullopt;
    json::array first;
    for (const auto& item : items->get_array()) {
        // Entries are counted before cleaning, so one that is not an object still uses up a place:
        // with maxItems 2, the list [5, a, b] yields only a. The picture allowance is then applied
        // to the shortened list, and pictures past the cut do not weigh on it.
        if (first.size() == maxItems)
            break;
        first.push_back(item);
    }
    json::object out;
    out["type"] = kNow;
    out["items"] = cleanNowItems(first);
    return json::serialize(out);
}

} // namespace vorn::wire
