#pragma once

// JSON helpers shared by every file Vorn writes and every message it speaks.
// Boost.JSON keeps object keys in insertion order; writing goes through
// prettyJson/compactJson so numbers and strings look the same everywhere.

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

namespace json = boost::json;

// Two-space indented text, no trailing newline; empty objects and arrays are
// written as {} and []. Numbers follow the shortest round-trip form that
// JavaScript's JSON.stringify gives (1, 0.5, 1e+21, 1.5e-7); NaN and
// infinities are written as null.
std::string prettyJson(const json::value& v);
// The same rules without any whitespace.
std::string compactJson(const json::value& v);

// The text of one number as JavaScript writes it.
std::string formatJsonNumber(double d);

// Parses UTF-8 JSON text. A leading byte-order mark is skipped. Returns
// nothing (and the reason in `error` when given) for text that is not JSON.
// With a storage, the value's memory comes from it (a monotonic resource
// makes large reads much faster); the value must not outlive it.
std::optional<json::value> parseJson(std::string_view text, std::string* error = nullptr, json::storage_ptr sp = {});
std::optional<json::value> parseJson(const QByteArray& bytes, std::string* error = nullptr, json::storage_ptr sp = {});

// Writes JSON text piece by piece, with the same rules as prettyJson
// (indent 2) or compactJson (indent 0); for large documents that are not
// held as JSON values.
class JsonWriter {
public:
    explicit JsonWriter(int indent = 2) : m_indent(indent) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object.
    void key(std::string_view k);
    void key(const QString& k);
    void key(const char* k) { key(std::string_view(k)); }

    void string(std::string_view s);
    void string(const QString& s);
    void string(const char* s) { string(std::string_view(s)); }
    void number(double d);
    void integer(std::int64_t n);
    void boolean(bool b);
    void null();
    void value(const json::value& v);

    std::string& text() { return m_out; }
    std::string take() { return std::move(m_out); }
    void reserve(std::size_t n) { m_out.reserve(n); }

private:
    void beforeValue();
    void newline(std::size_t depth);

    std::string m_out;
    int m_indent;
    std::vector<std::size_t> m_counts; // members written so far, per open container
    bool m_afterKey = false;
};

inline QString toQString(json::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline json::string toJsonString(const QString& s) {
    const QByteArray u = s.toUtf8();
    return json::string(u.constData(), std::size_t(u.size()));
}

} // namespace vorn
