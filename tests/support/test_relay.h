/*
 * A test constructs the relay, points a desk at address() and runs the event loop, where accept()
 * turns each upgraded connection into a Desk. From then on the socket's signals fill that Desk, so
 * its texts, packets and open flag change only while the loop runs. Desks are kept after they
 * disconnect, so a test can still read what they sent. TestCertificate supplies the TLS
 * configuration for a secure relay.
 */
#pragma once

// A relay inside the tests: a WebSocket server on 127.0.0.1 (port 0) that
// reads the key from the upgrade request's Authorization header, answers a
// known key with "hello" (or not, when told to keep quiet), records what
// each desk sends, and can speak any text to it. Optionally secure, with a
// certificate the openssl command makes for 127.0.0.1.

#include "support/event_loop.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

namespace vorn::test {

class TestRelay {
public:
    struct Desk {
        QWebSocket* socket = nullptr;
        QByteArray authorization;
        QUrl url;
        std::vector<QByteArray> packets;
        std::vector<QString> texts;
        bool open = true;
    };

    explicit TestRelay(QString roomKey = QStringLiteral("room-key"), const QSslConfiguration* tls = nullptr)
        : key(std::move(roomKey)),
          m_server(QStringLiteral("test relay"), tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode) {
        if (tls)
            m_server.setSslConfiguration(*tls);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~TestRelay() {
        // Aborting drops the connections without a closing handshake. The disconnected handlers
        // write to their Desk, which still exists: m_server is declared after desks, so it is
        // destroyed, along with its sockets, before them.
        for (auto& d : desks)
            if (d->socket)
                d->socket->abort();
        m_server.close();
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address(const char* scheme = "http") const {
        return QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:") + QString::number(port());
    }

    QString key; // the one key it knows
    // Whether new desks get "hello" (the room "tavern", no listeners).
    bool greet = true;
    // Held by pointer because the socket handlers keep a Desk's address, which must survive the
    // vector growing.
    std::vector<std::unique_ptr<Desk>> desks;

    int openDesks() const {
        int n = 0;
        for (const auto& d : desks)
            n += d->open ? 1 : 0;
        return n;
    }
    // The newest desk, open or not; at least one must have been accepted.
    Desk& last() { return *desks.back(); }
    // Counts every desk accepted so far, closed or refused ones too, unlike openDesks().
    bool waitForDesks(std::size_t n, int ms = 5000) {
        return runUntil([&] { return desks.size() >= n; }, ms);
    }
    void say(const QString& text) { last().socket->sendTextMessage(text); }
    void closeLast() { last().socket->close(); }

private:
    void accept() {
        while (QWebSocket* s = m_server.nextPendingConnection()) {
            s->setParent(&m_server);
            auto desk = std::make_unique<Desk>();
            desk->socket = s;
            desk->authorization = s->request().rawHeader("Authorization");
            desk->url = s->request().url();
            Desk* d = desk.get();
            QObject::connect(s, &QWebSocket::binaryMessageReceived, [d](const QByteArray& p) { d->packets.push_back(p); });
            QObject::connect(s, &QWebSocket::textMessageReceived, [d](const QString& t) { d->texts.push_back(t); });
            QObject::connect(s, &QWebSocket::disconnected, [d] { d->open = false; });
            desks.push_back(std::move(desk));
            // The key is compared percent-encoded, with !*'() left as they are: the key "my key!"
            // has to arrive as "Bearer my%20key!". A wrong key gets the error even with greet off,
            // and the socket stays open.
            if (d->authorization != "Bearer " + QUrl::toPercentEncoding(key, "!*'()"))
                s->sendTextMessage(QStringLiteral(R"({"type":"error","message":"bad key"})"));
            else if (greet)
                s->sendTextMessage(QStringLiteral(R"({"type":"hello","room":"tavern","listeners":0})"));
        }
    }

    QWebSocketServer m_server;
};

// A certificate for 127.0.0.1 that is its own authority, made by openssl.
struct TestCertificate {
    QTemporaryDir dir;
    QSslCertificate cert;
    QSslKey key;
    // Stays false when openssl can't be run, fails or takes over 30 seconds, so check it before
    // using the certificate.
    bool made = false;

    TestCertificate() {
        const QString c = dir.filePath(QStringLiteral("cert.pem"));
        const QString k = dir.filePath(QStringLiteral("key.pem"));
        QProcess p;
        // The address is in subjectAltName because clients look for an IP address there. CA:TRUE
        // lets a client accept the certificate by trusting it as a root.
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), k, QStringLiteral("-out"), c,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return;
        QFile cf(c), kf(k);
        if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly))
            return;
        cert = QSslCertificate(&cf, QSsl::Pem);
        key = QSslKey(&kf, QSsl::Rsa, QSsl::Pem);
        made = !cert.isNull() && !key.isNull();
    }
    QSslConfiguration serverConfiguration() const {
        auto conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert);
        conf.setPrivateKey(key);
        // Desks are not asked for a certificate of their own; the relay tells them by the key.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        return conf;
    }
};

} // namespace vorn::test
