#pragma once

// The relay's address as the user gives it ("localhost:8800",
// "relay.example.org", "https://relay.example.org:8443/"), and the addresses
// made from it: where the desk publishes, where the players listen, the
// relay's own front page. The room key never goes into any of them: it
// travels in the upgrade request's Authorization header, since an address
// ends up in the relay's and every proxy's logs.
//
// Threading: pure functions.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

inline constexpr const char* kDefaultRelay = "localhost:8800";
inline constexpr const char* kNotAnAddress = "That is not an address.";
inline constexpr const char* kPlainOffLoopback = "Use https for a relay on another computer.";

// The address as typed, or "localhost:8800" when nothing (or only white space) is.
QString relayOrDefault(const QString& text);

// localhost, 127.0.0.0/8 or ::1, read from the literal text (never looked up).
bool isLoopbackHost(const QString& host);

class RelayAddress {
public:
    // Trims the text; without a scheme, "http://" goes in front for a
    // loopback host and "https://" for any other. http and ws publish over
    // ws:, https and wss over wss:. Another scheme, user info, no host or a
    // bad port: "That is not an address."; plain to another computer: "Use
    // https for a relay on another computer." The path, query and fragment
    // are dropped.
    static std::optional<RelayAddress> parse(const QString& text, QString* error = nullptr);

    QUrl publishUrl() const;                   // ws(s)://host[:port]/publish
    QUrl listenUrl(const QString& room) const; // http(s)://host[:port]/r/<room, one segment>
    QUrl frontPage() const;                    // http(s)://host[:port]/
    QString hostText() const;                  // host[:port], as the link shows it
    bool secure() const { return m_secure; }

private:
    QString origin(bool socket) const;

    QString m_host; // as it goes into an address ([::1] for IPv6)
    int m_port = -1;
    bool m_secure = true;
};

// The Authorization header's value for a room key: "Bearer " and the key
// percent-encoded from UTF-8, only letters, digits and - _ . ! ~ * ' ( ) as
// they are.
QByteArray bearerOf(const QString& key);

} // namespace vorn
