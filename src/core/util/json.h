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
std::optional<json::value> parseJson(std::string_view text, std::string* error = nullptr);
std::optional<json::value> parseJson(const QByteArray& bytes, std::string* error = nullptr);

inline QString toQString(json::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline json::string toJsonString(const QString& s) {
    const QByteArray u = s.toUtf8();
    return json::string(u.constData(), std::size_t(u.size()));
}

} // namespace vorn
