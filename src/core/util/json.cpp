#include "util/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn {

namespace {

void writeString(std::string& out, json::string_view s) {
    out.push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                out += buf;
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

void writeNewline(std::string& out, int indent, int depth) {
    if (indent <= 0)
        return;
    out.push_back('\n');
    out.append(std::size_t(indent * depth), ' ');
}

void write(std::string& out, const json::value& v, int indent, int depth) {
    switch (v.kind()) {
    case json::kind::null: out += "null"; break;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case json::kind::int64: out += std::to_string(v.get_int64()); break;
    case json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case json::kind::double_: out += formatJsonNumber(v.get_double()); break;
    case json::kind::string: writeString(out, v.get_string()); break;
    case json::kind::array: {
        const auto& a = v.get_array();
        if (a.empty()) {
            out += "[]";
            break;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : a) {
            if (!first)
                out.push_back(',');
            first = false;
            writeNewline(out, indent, depth + 1);
            write(out, item, indent, depth + 1);
        }
        writeNewline(out, indent, depth);
        out.push_back(']');
        break;
    }
    case json::kind::object: {
        const auto& o = v.get_object();
        if (o.empty()) {
            out += "{}";
            break;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& kv : o) {
            if (!first)
                out.push_back(',');
            first = false;
            writeNewline(out, indent, depth + 1);
            writeString(out, kv.key());
            out += indent > 0 ? ": " : ":";
            write(out, kv.value(), indent, depth + 1);
        }
        writeNewline(out, indent, depth);
        out.push_back('}');
        break;
    }
    }
}

} // namespace

std::string formatJsonNumber(double d) {
    if (!std::isfinite(d))
        return "null";
    if (d == 0)
        return "0"; // also for -0, as JavaScript writes it
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        pos = 1;
    }
    const auto ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    const int exp10 = std::atoi(sci.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exp10 + 1; // value = 0.digits × 10^n
    if (k <= n && n <= 21) {
        out += digits;
        out.append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n));
        out.push_back('.');
        out += digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(std::size_t(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string prettyJson(const json::value& v) {
    std::string out;
    write(out, v, 2, 0);
    return out;
}

std::string compactJson(const json::value& v) {
    std::string out;
    write(out, v, 0, 0);
    return out;
}

std::optional<json::value> parseJson(std::string_view text, std::string* error) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB
        && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    json::parse_options opts;
    opts.max_depth = 1000; // far deeper than any file of ours, shallow enough for any stack
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(text.data(), text.size()), ec, {}, opts);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return v;
}

std::optional<json::value> parseJson(const QByteArray& bytes, std::string* error) {
    return parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
}

} // namespace vorn
