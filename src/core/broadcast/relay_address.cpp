/*
 * Reads a typed relay address into host, port and a secure flag, and builds the relay's URLs from
 * those three. parse() settles the scheme first, then refuses what it cannot use, so the URL
 * builders work on checked parts. origin() is the shared base that picks the web or socket scheme.
 */
#include "broadcast/relay_address.h"

#include "wire/relay_wire.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace vorn {

QString relayOrDefault(const QString& text) {
    return text.trimmed().isEmpty() ? QString::fromLatin1(kDefaultRelay) : text;
}

bool isLoopbackHost(const QString& host) {
    QString h = host;
    // QHostAddress reads "::1" but not "[::1]", so the brackets come off first.
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    if (h.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

std::optional<RelayAddress> RelayAddress::parse(const QString& text, QString* error) {
    const auto fail = [error](const char* why) -> std::optional<RelayAddress> {
        if (error)
            *error = QString::fromUtf8(why);
        return std::nullopt;
    };
    QString t = text.trimmed();
    if (t.isEmpty())
        return fail(kNotAnAddress);
    static const QRegularExpression schemed(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!schemed.match(t).hasMatch()) {
        // The host decides: read it as a plain address first.
        const QUrl probe(QStringLiteral("http://") + t, QUrl::StrictMode);
        t.prepend(probe.isValid() && isLoopbackHost(probe.host()) ? QStringLiteral("http://")
                                                                  : QStringLiteral("https://"));
    }
    const QUrl url(t, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A missing port reads as -1 and passes; an explicit 0 is refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.port() == 0)
        return fail(kNotAnAddress);
    RelayAddress a;
    if (scheme == u"https" || scheme == u"wss")
        a.m_secure = true;
    else if (scheme == u"http" || scheme == u"ws")
        a.m_secure = false;
    else
        return fail(kNotAnAddress);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!a.m_secure && !isLoopbackHost(host))
        return fail(kPlainOffLoopback);
    // QUrl gives an IPv6 host without brackets; they go back so that "::1" with port 8800 reads
    // "[::1]:8800".
    a.m_host = host.contains(u':') ? u'[' + host + u']' : host;
    a.m_port = url.port();
    return a;
}

QString RelayAddress::hostText() const {
    // With no port given, the scheme's default applies.
    return m_port > 0 ? m_host + u':' + QString::number(m_port) : m_host;
}

QString RelayAddress::origin(bool socket) const {
    const QString scheme = socket ? (m_secure ? QStringLiteral("wss") : QStringLiteral("ws"))
                                  : (m_secure ? QStringLiteral("https") : QStringLiteral("http"));
    return scheme + QStringLiteral("://") + hostText();
}

QUrl RelayAddress::publishUrl() const {
    return QUrl(origin(true) + QString::fromLatin1(wire::kPublishPath.data(), qsizetype(wire::kPublishPath.size())),
                QUrl::StrictMode);
}

QUrl RelayAddress::listenUrl(const QString& room) const {
    // Encoding the room keeps it one path segment: "a/b" becomes "a%2Fb".
    return QUrl::fromEncoded(origin(false).toUtf8()
                                + QByteArray(wire::kRoomPathPrefix.data(), qsizetype(wire::kRoomPathPrefix.size()))
                                + QUrl::toPercentEncoding(room),
                            QUrl::StrictMode);
}

QUrl RelayAddress::frontPage() const { return QUrl(origin(false) + u'/', QUrl::StrictMode); }

// Encoding keeps spaces and line breaks out of the header: "a b!" becomes "Bearer a%20b!".
QByteArray bearerOf(const QString& key) { return "Bearer " + QUrl::toPercentEncoding(key, "!*'()"); }

} // namespace vorn
