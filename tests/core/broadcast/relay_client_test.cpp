/*
 * Tests RelayClient against bare TCP servers, which can misbehave in ways a proper WebSocket
 * server would not: one stops reading after its hello, one refuses the connection, and one hangs
 * up in the middle of the handshake. Socket events run in real time, while the client's time
 * limits run on virtual timers that the tests move by hand. In each case the client must report
 * its end, and the refused and broken handshakes must report it exactly once.
 */
#include "broadcast/relay_client.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

using namespace vorn;

namespace {

// A relay that answers the upgrade, says hello, and then never reads again.
class StoppedRelay {
public:
    StoppedRelay() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            // A small receive buffer makes the desk's writes back up after little data.
            m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { onRequest(); });
        });
        // Port 0 lets the system choose a free port; url() asks the server which one it was.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/publish").arg(m_server.serverPort())); }

private:
    // The request may arrive in pieces, so it is gathered until the blank line that ends its
    // headers. m_answered keeps later bytes from being answered again.
    void onRequest() {
        m_request += m_socket->readAll();
        if (!m_request.contains("\r\n\r\n") || m_answered)
            return;
        m_answered = true;
        QByteArray key;
        // Header names may come in any case, so the comparison is in lower case, but the key is
        // cut from the line as it came because its base64 depends on case. The name and its colon
        // are 18 characters; trimmed() takes off the space and the carriage return.
        for (const QByteArray& line : m_request.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        // The answer the WebSocket protocol asks for: the key with a fixed text appended, hashed
        // with SHA-1, in base64. With any other value the client would refuse the upgrade.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        const QByteArray hello = R"({"type":"hello","room":"tavern","listeners":0})";
        m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
        // A frame written by hand: 0x81 is a complete text message, and the next byte is its
        // length. One byte serves only up to 125; this hello has 46.
        m_socket->write(QByteArray(1, char(0x81)) + QByteArray(1, char(hello.size())) + hello);
        // From now on nothing is read: the desk's writes pile up.
        m_socket->setReadBufferSize(1);
        // Without this, onRequest() would go on emptying the socket with readAll() and nothing
        // would pile up.
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    }

    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_request;
    bool m_answered = false;
};

TEST(RelayClient, AStalledRelayGetsABoundedQueueThenCountsAsLost) {
    StoppedRelay relay;
    VirtualTimerService timers;
    auto* client = new RelayClient(timers);
    bool hello = false;
    std::optional<RelayClient::Ending> ended;
    client->open(relay.url(), "Bearer k",
                 {[&](const wire::RelayMessage& m) { hello = hello || m.kind == wire::RelayMessage::Kind::Hello; },
                  [&](RelayClient::Ending how) { ended = how; }});
    ASSERT_TRUE(test::runUntil([&] { return hello && client->isOpen(); }));

    const QByteArray packet(4000, 'x');
    // Ends at 200 dropped packets; the 20000 rounds, 80 MB in all, are only a bound in case the
    // buffers never fill. Events run between the packets so that the socket can write what it
    // still can.
    for (int i = 0; i < 20000 && client->droppedPackets() < 200; ++i) {
        client->sendPacket(packet);
        QCoreApplication::processEvents();
    }
    EXPECT_GE(client->droppedPackets(), 200) << "the relay's buffers never filled";
    // The queue reached its limit and stayed there: further packets are dropped instead of making
    // it longer.
    EXPECT_EQ(client->queuePeak(), RelayClient::kMaxQueued);
    client->sendText(QStringLiteral("now 1"));
    client->sendText(QStringLiteral("now 2")); // only the newest waits
    EXPECT_FALSE(ended);

    // Only virtual time counts towards the stall, and none has passed so far. One second before
    // the limit the connection still stands; at the limit the ending is reported from within
    // advance().
    timers.advance(RelayClient::kWriteStallMs - 1000);
    EXPECT_FALSE(ended);
    timers.advance(1000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, RelayClient::Ending::Lost);
    EXPECT_FALSE(client->isOpen());
    client->sendPacket(packet); // nothing happens after the end
    delete client;
}

TEST(RelayClient, ARefusedConnectionOrOneClosedMidHandshakeEndsOnce) {
    QTcpServer refusing;
    refusing.listen(QHostAddress::LocalHost, 0);
    const quint16 refused = refusing.serverPort();
    // Closed again at once, which leaves a port number where nobody listens.
    refusing.close();
    QTcpServer hangingUp; // takes the connection, reads the upgrade request, and closes
    hangingUp.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&hangingUp, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = hangingUp.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            // Half a status line and then the end of the connection, so the handshake can neither
            // succeed nor be properly refused.
            s->write("HTTP/1.1 101 Switching");
            s->disconnectFromHost();
        });
    });
    for (const quint16 port : {refused, hangingUp.serverPort()}) {
        VirtualTimerService timers;
        RelayClient client(timers);
        int endings = 0;
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/publish").arg(port)), "Bearer k",
                    {{}, [&](RelayClient::Ending) { ++endings; }});
        ASSERT_TRUE(test::runUntil([&] { return endings > 0; })) << port;
        // Timers still armed, and then late socket events, get their chance to report a second
        // ending.
        timers.advance(30000);
        test::runUntil([] { return false; }, 100);
        EXPECT_EQ(endings, 1) << port;
        EXPECT_FALSE(client.isOpen());
    }
}

} // namespace
