/*
 * Turns JSON values into text and text back into values. JsonWriter appends everything to one
 * string; each value first passes beforeValue, which places the comma and line break from a stack
 * of member counts, one per open container. A key places them itself and raises a flag, so the
 * value after it adds nothing. prettyJson and compactJson are the same walk with a different
 * indent. Calls must nest properly: keys and end calls read the top of the stack, so a container
 * has to be open.
 */
#include "util/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn {

namespace {

// Characters that need no escape are copied as whole runs, and an escape first flushes the run
// before it. For a"b the run a goes out, then \", and the final append writes b.
void writeString(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t run = 0; // start of the pending run of characters that need no escape
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass through as they are; as negative chars
        // they would look like control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

} // namespace

std::string formatJsonNumber(double d) {
    if (!std::isfinite(d))
        return "null";
    if (d == 0)
        return "0"; // also for -0, as JavaScript writes it
    std::array<char, 64> buf{};
    // Without a precision, to_chars gives the fewest digits that read back as the same double, so
    // only the layout is left to do here.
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
    // 1500 comes as 1.5e+03: digits "15", k = 2, n = 4, so two zeros are added. 12.5 has n = 2 and
    // gets its point after "12"; 0.00015 has n = -3 and gets three zeros after "0."; 1.5e-7 has n
    // = -6 and keeps its exponent.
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
    JsonWriter w(2);
    w.value(v);
    return w.take();
}

std::string compactJson(const json::value& v) {
    JsonWriter w(0);
    w.value(v);
    return w.take();
}

void JsonWriter::newline(std::size_t depth) {
    if (m_indent <= 0)
        return;
    m_out.push_back('\n');
    m_out.append(std::size_t(m_indent) * depth, ' ');
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_counts.empty())
        return;
    // Counts the element in the same step as the test, so the first one sees 0 and gets no comma.
    if (m_counts.back()++ > 0)
        m_out.push_back(',');
    newline(m_counts.size());
}

void JsonWriter::key(std::string_view k) {
    if (m_counts.back()++ > 0)
        m_out.push_back(',');
    newline(m_counts.size());
    writeString(m_out, k);
    m_out += m_indent > 0 ? ": " : ":";
    m_afterKey = true;
}

void JsonWriter::key(const QString& k) {
    const QByteArray u = k.toUtf8();
    key(std::string_view(u.constData(), std::size_t(u.size())));
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out.push_back('{');
    m_counts.push_back(0);
}

void JsonWriter::endObject() {
    const bool any = m_counts.back() > 0;
    // Popped before the line break, so the closing brace is indented at the depth of the enclosing
    // container.
    m_counts.pop_back();
    if (any)
        newline(m_counts.size());
    m_out.push_back('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out.push_back('[');
    m_counts.push_back(0);
}

void JsonWriter::endArray() {
    const bool any = m_counts.back() > 0;
    m_counts.pop_back();
    if (any)
        newline(m_counts.size());
    m_out.push_back(']');
}

void JsonWriter::string(std::string_view s) {
    beforeValue();
    writeString(m_out, s);
}

void JsonWriter::string(const QString& s) {
    // Holds the UTF-8 bytes for as long as the view passed on points at them.
    const QByteArray u = s.toUtf8();
    string(std::string_view(u.constData(), std::size_t(u.size())));
}

void JsonWriter::number(double d) {
    beforeValue();
    m_out += formatJsonNumber(d);
}

void JsonWriter::integer(std::int64_t n) {
    beforeValue();
    m_out += std::to_string(n);
}

void JsonWriter::boolean(bool b) {
    beforeValue();
    m_out += b ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    m_out += "null";
}

void JsonWriter::value(const json::value& v) {
    switch (v.kind()) {
    case json::kind::null: null(); break;
    case json::kind::bool_: boolean(v.get_bool()); break;
    case json::kind::int64: integer(v.get_int64()); break;
    case json::kind::uint64:
        // Not through integer(): a value above the signed 64-bit maximum would turn negative
        // there.
        beforeValue();
        m_out += std::to_string(v.get_uint64());
        break;
    // A whole double such as 1.0 is written as 1, so it reads back as an integer kind.
    case json::kind::double_: number(v.get_double()); break;
    case json::kind::string: string(std::string_view(v.get_string().data(), v.get_string().size())); break;
    case json::kind::array:
        beginArray();
        for (const auto& item : v.get_array())
            value(item);
        endArray();
        break;
    case json::kind::object:
        beginObject();
        for (const auto& kv : v.get_object()) {
            key(std::string_view(kv.key().data(), kv.key().size()));
            value(kv.value());
        }
        endObject();
        break;
    }
}

// The error string is written only on failure; on success it keeps whatever the caller had in it.
std::optional<json::value> parseJson(std::string_view text, std::string* error, json::storage_ptr sp) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB
        && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    json::parse_options opts;
    opts.max_depth = 1000; // far deeper than any file of ours, shallow enough for any stack
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(text.data(), text.size()), ec, std::move(sp), opts);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return v;
}

std::optional<json::value> parseJson(const QByteArray& bytes, std::string* error, json::storage_ptr sp) {
    return parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), error, std::move(sp));
}

} // namespace vorn
