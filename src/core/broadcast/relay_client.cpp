/*
 * Carries one connection to the relay over a QWebSocket, from open() to a single ending. Packets
 * and texts go straight to the socket while its buffer is below the high-water mark; otherwise
 * they wait here, and bytesWritten drives drain() to send them. A one-second tick watches for a
 * missing hello, missing pongs and stalled writes. An ending from outside goes through end() and
 * reaches onClosed, while close() is the owner's own goodbye, reports nothing and leaves the
 * object to delete itself.
 */
#include "broadcast/relay_client.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

namespace vorn {

namespace {
constexpr qint64 kTickMs = 1000;
}

RelayClient::RelayClient(TimerService& timers, QList<QSslCertificate> extraCas, QObject* parent)
    : QObject(parent), m_timers(timers) {
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setMaxAllowedIncomingMessageSize(wire::kMaxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(wire::kMaxMessageBytes);
    if (!extraCas.isEmpty()) {
        auto conf = QSslConfiguration::defaultConfiguration();
        // Added to the default configuration, so the certificates trusted there still count.
        conf.addCaCertificates(extraCas);
        m_socket->setSslConfiguration(conf);
    }
}

RelayClient::~RelayClient() {
    // Both timers' callbacks capture this object, so neither may outlive it.
    m_timers.cancel(m_tick);
    m_timers.cancel(m_closeWait);
}

void RelayClient::open(const QUrl& publishUrl, const QByteArray& authorization, Events events) {
    m_events = std::move(events);
    connect(m_socket, &QWebSocket::connected, this, [this] {
        const qint64 now = m_timers.nowMs();
        m_connected = true;
        // All three clocks start at the connect, so time spent dialing does not count as silence
        // or a stall.
        m_lastPingAt = m_lastPongAt = m_lastProgressAt = now;
    });
    connect(m_socket, &QWebSocket::disconnected, this,
            [this] { end(m_untrusted ? Ending::Untrusted : Ending::Lost); });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        // A refused or failed connection ends here without a disconnect.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            end(m_untrusted ? Ending::Untrusted : Ending::Lost);
    });
    // Only noted: the errors are not ignored, so the handshake fails and the ending that follows
    // is reported as Untrusted.
    connect(m_socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>&) { m_untrusted = true; });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RelayClient::onText);
    connect(m_socket, &QWebSocket::pong, this, [this] { m_lastPongAt = m_timers.nowMs(); });
    connect(m_socket, &QWebSocket::bytesWritten, this, [this] {
        m_lastProgressAt = m_timers.nowMs();
        drain();
    });
    QNetworkRequest request(publishUrl);
    request.setRawHeader("Authorization", authorization);
    m_openedAt = m_timers.nowMs();
    m_tick = m_timers.every(kTickMs, [this] { tick(); });
    m_socket->open(request);
}

bool RelayClient::isOpen() const { return !m_ended && m_socket->state() == QAbstractSocket::ConnectedState; }

void RelayClient::onText(const QString& text) {
    if (m_ended)
        return;
    const QByteArray utf8 = text.toUtf8();
    auto message = wire::parseRelayMessage(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!message)
        return;
    if (message->kind == wire::RelayMessage::Kind::Hello)
        m_helloSeen = true;
    if (m_events.onMessage)
        m_events.onMessage(*message);
}

void RelayClient::tick() {
    if (m_ended)
        return;
    const qint64 now = m_timers.nowMs();
    // Measured from open(), so it also bounds a connection that never gets established.
    if (!m_helloSeen && now - m_openedAt >= kHelloMs)
        return lose();
    if (!m_connected)
        return;
    if (now - m_lastPongAt >= kPongMs)
        return lose();
    // An idle connection makes no progress either, so a stall counts only while something waits to
    // go out.
    if (pendingData() && now - m_lastProgressAt >= kWriteStallMs)
        return lose();
    if (now - m_lastPingAt >= kPingMs) {
        m_lastPingAt = now;
        m_socket->ping();
    }
}

bool RelayClient::pendingData() const {
    return m_socket->bytesToWrite() > 0 || !m_queue.empty() || m_nowWaiting.has_value();
}

void RelayClient::write(const QByteArray& packet) {
    // After an idle spell the last progress is old; without a restart the next tick could take
    // this fresh packet for a stalled one.
    if (m_socket->bytesToWrite() == 0)
        m_lastProgressAt = m_timers.nowMs();
    m_socket->sendBinaryMessage(packet);
}

void RelayClient::sendPacket(const QByteArray& packet) {
    if (!isOpen())
        return;
    // Writing directly is allowed only when nothing waits, or this packet would overtake earlier
    // ones.
    if (m_queue.empty() && !m_nowWaiting && m_socket->bytesToWrite() < kHighWaterBytes)
        return write(packet);
    m_queue.push_back(packet);
    if (int(m_queue.size()) > kMaxQueued) {
        // The oldest packet goes, so a slow link loses old sound instead of falling ever further
        // behind.
        m_queue.pop_front();
        ++m_dropped;
    }
    // Taken after the drop, so the peak does not exceed kMaxQueued.
    m_queuePeak = std::max(m_queuePeak, int(m_queue.size()));
}

void RelayClient::sendText(const QString& text) {
    if (!isOpen())
        return;
    if (m_queue.empty() && !m_nowWaiting && m_socket->bytesToWrite() < kHighWaterBytes) {
        if (m_socket->bytesToWrite() == 0)
            m_lastProgressAt = m_timers.nowMs();
        m_socket->sendTextMessage(text);
        return;
    }
    // One slot only: a newer text replaces a waiting one, since just the latest list matters.
    m_nowWaiting = text;
}

void RelayClient::drain() {
    while (isOpen() && m_socket->bytesToWrite() < kHighWaterBytes) {
        // A waiting text goes ahead of the queued packets, so a long queue does not delay it.
        if (m_nowWaiting) {
            m_socket->sendTextMessage(*std::exchange(m_nowWaiting, std::nullopt));
        } else if (!m_queue.empty()) {
            m_socket->sendBinaryMessage(m_queue.front());
            m_queue.pop_front();
        } else {
            break;
        }
    }
}

void RelayClient::lose() {
    // Runs before the abort so that the socket's signals are already disconnected and the loss is
    // reported once. The owner may call deleteLater() in onClosed; that deletion is deferred, so
    // the socket is still there for the abort.
    end(Ending::Lost);
    m_socket->abort();
}

void RelayClient::end(Ending how) {
    if (m_ended)
        return;
    m_ended = true;
    m_timers.cancel(std::exchange(m_tick, TimerService::kNoTimer));
    m_socket->disconnect(this);
    m_queue.clear();
    m_nowWaiting.reset();
    // Comes last, when timer, signals and queues are already cleared, so the owner may act on this
    // client from the callback.
    if (m_events.onClosed)
        m_events.onClosed(how);
}

void RelayClient::close() {
    // A second call would arm a second close timer.
    if (std::exchange(m_closing, true))
        return;
    m_ended = true;
    m_timers.cancel(std::exchange(m_tick, TimerService::kNoTimer));
    // Drops the handlers made in open(); the deletion hook below must be connected after this or
    // it would be lost too.
    m_socket->disconnect(this);
    m_queue.clear();
    m_nowWaiting.reset();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        m_socket->abort(); // not open yet: nothing to say goodbye on
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    // If the other side does not finish the close in time, the connection is cut and the object
    // still goes away.
    m_closeWait = m_timers.after(kCloseWaitMs, [this] {
        m_closeWait = TimerService::kNoTimer;
        m_socket->abort();
        deleteLater();
    });
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

} // namespace vorn
