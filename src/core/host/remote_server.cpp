/*
 * Takes TCP connections, checks their request heads, and passes the accepted ones to Qt's
 * WebSocket layer. A connection goes through accept(), readHead() and upgraded(), its id waiting
 * in m_handshaking between the last two, and then becomes an entry in m_clients. Texts from a
 * client pass the rate and size checks in received() before they become events; texts to a client
 * pass through enqueue() and pump(). An entry leaves m_clients before or as its socket ends, so
 * handlers carry the id and look it up afresh. shutdown() comes last and hands the object to
 * another thread.
 */
#include "host/remote_server.h"

#include "host/host_commands.h"
#include "host/remote_head.h"
#include "host/remote_limits.h"
#include "host/remote_link.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>
#include <vector>

namespace vorn::remote {

namespace {

// readHead() finds the timer among the socket's children by this name.
const QString kHeadTimerName = QStringLiteral("vorn-head-timer");

// The timer is shared because std::function copies its callable; copies of the clock then count
// from the same start.
std::function<std::int64_t()> steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

RemoteServer::RemoteServer(HostEvents& events, Remote& state, std::function<std::int64_t()> clock)
    : m_events(events), m_state(state), m_clock(clock ? std::move(clock) : steadyClock()) {}

RemoteServer::~RemoteServer() = default;

bool RemoteServer::listen(int firstPort, int lastPort) {
    m_tcp = new QTcpServer(this);
    m_tcp->setListenBacklogSize(kListenBacklog);
    // The first port that binds ends the loop. With 0 and 0 it runs once and the system picks the
    // port, which is why the port is read back from the server below.
    for (int p = firstPort; p <= lastPort && !m_tcp->isListening(); ++p)
        m_tcp->listen(QHostAddress::LocalHost, quint16(p));
    if (!m_tcp->isListening()) {
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    // This server never listens itself; it is given sockets by readHead().
    m_webSockets = new QWebSocketServer(QStringLiteral("Vorn"), QWebSocketServer::NonSecureMode, this);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &RemoteServer::upgraded);
    connect(m_tcp, &QTcpServer::newConnection, this, &RemoteServer::accept);
    // Stored before control returns to the event loop, so the Host check in readHead() has the
    // port from the first connection on.
    m_state.port = m_tcp->serverPort();
    return true;
}

void RemoteServer::accept() {
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        const std::uint64_t id = ++m_state.nextId;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt reads no further than the longest head we take.
        socket->setReadBufferSize(kMaxHeadBytes);
        // A child of the socket, so it goes when the socket is freed early.
        auto* timer = new QTimer(socket);
        timer->setObjectName(kHeadTimerName);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
        timer->start(kHeadTimeoutMs);
        // Until the WebSocket layer takes it, the socket is ours to free.
        connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, id] { readHead(socket, id); });
        // Bytes that came before readyRead was connected may bring no further signal.
        if (socket->bytesAvailable() > 0)
            readHead(socket, id);
    }
}

void RemoteServer::readHead(QTcpSocket* socket, std::uint64_t id) {
    // Peeked, not read: the WebSocket layer reads the head again.
    const QByteArray received = socket->peek(kMaxHeadBytes);
    const qsizetype size = requestHeadSize(received);
    if (size == 0) {
        // A full 8,192 bytes without a blank line can never become a head within the limit.
        if (received.size() >= kMaxHeadBytes)
            socket->abort();
        return;
    }
    if (const int status = checkRequestHead(QByteArrayView(received).first(size), m_state.port)) {
        refuse(socket, status);
        return;
    }
    // This drops both handlers set in accept(), including the one that frees the socket, as the
    // WebSocket layer now owns it. The timer's connection has the socket as receiver and survives
    // this, so the timer is deleted by hand; left running, it would abort a working client.
    QObject::disconnect(socket, nullptr, this, nullptr);
    delete socket->findChild<QTimer*>(kHeadTimerName);
    // 0 lifts the limit on the read buffer; from here the frame and message limits set in
    // upgraded() apply.
    socket->setReadBufferSize(0);
    const quint16 peerPort = socket->peerPort();
    // Must be stored before the handover, because upgraded() aborts a socket whose peer port has
    // no entry. The port is the key since it can be read from both the TCP socket and the
    // QWebSocket.
    m_handshaking[peerPort] = id;
    // A handshake the WebSocket layer refuses (it answers and frees the socket) never counts.
    connect(socket, &QTcpSocket::disconnected, this, [this, peerPort, id] {
        // The id is compared because a newer connection may have reused the port, and its entry
        // must stay.
        if (const auto it = m_handshaking.find(peerPort); it != m_handshaking.end() && it->second == id)
            m_handshaking.erase(it);
    });
    m_webSockets->handleConnection(socket);
}

// Without readyRead, later bytes cannot cause a second answer. The disconnected handler stays and
// frees the socket, and the head timer still cuts a peer that holds the connection open.
// disconnectFromHost() lets the answer go out before it closes.
void RemoteServer::refuse(QTcpSocket* socket, int status) {
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->readAll();
    socket->write(refusalResponse(status));
    socket->disconnectFromHost();
}

void RemoteServer::upgraded() {
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        // Being a child of the server puts the socket within reach of the cleanup in shutdown().
        socket->setParent(this);
        const auto it = m_handshaking.find(socket->peerPort());
        if (it == m_handshaking.end() || m_closing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const std::uint64_t id = it->second;
        m_handshaking.erase(it);
        socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
        // Binary messages and pongs are not listened to; pings are answered by Qt.
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { received(id, text); });
        connect(socket, &QWebSocket::bytesWritten, this, [this, id] {
            if (const auto c = m_clients.find(id); c != m_clients.end())
                pump(c->second);
        });
        // Queued: a socket may tell of its end from inside a write, while its
        // client is in use. (Its own context: a socket freed first drops the call.)
        connect(
            socket, &QWebSocket::disconnected, socket,
            [this, id, socket] {
                gone(id);
                socket->deleteLater();
            },
            Qt::QueuedConnection);
        // The rate bucket starts full at the end of the handshake, not when the TCP connection
        // opened.
        m_clients.emplace(id, Client{socket, RemoteRate(m_clock()), {}, 0});
        emitCount();
    }
}

void RemoteServer::received(std::uint64_t id, const QString& text) {
    // Text can still arrive after closeClient() has removed the entry; it is ignored.
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    Client& client = it->second;
    switch (client.rate.onMessage(m_clock())) {
    case RemoteRate::Verdict::Accept:
        break;
    case RemoteRate::Verdict::Drop:
        return;
    case RemoteRate::Verdict::DropAndTell: {
        static const QString tooMany = QString::fromLatin1(kTooManyText);
        enqueue(id, client, {tooMany, tooMany.size()});
        return;
    }
    case RemoteRate::Verdict::Close:
        closeClient(id, kClosePolicy, kTooManyReason);
        return;
    }
    // The limit counts UTF-8 bytes, not QString units: 40,000 times "é" is 80,000 bytes and too
    // large. The message has already used up rate credit by now.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxMessageBytes) {
        static const QString tooLarge = QString::fromLatin1(kTooLargeText);
        enqueue(id, client, {tooLarge, tooLarge.size()});
        return;
    }
    json::object payload;
    payload["client"] = std::int64_t(id);
    payload["text"] = json::string_view(utf8.constData(), std::size_t(utf8.size()));
    m_events.emitEvent("remote:message", std::move(payload));
}

void RemoteServer::send(std::optional<std::uint64_t> client, const QByteArray& text) {
    if (m_clients.empty() || m_closing)
        return;
    // Converted once for all receivers; the queues share the QString's data. The size is taken
    // from the UTF-8 bytes, the unit the backlog is counted in.
    const Outgoing out{QString::fromUtf8(text), text.size()};
    if (client) {
        if (const auto it = m_clients.find(*client); it != m_clients.end())
            enqueue(*client, it->second, out);
        return;
    }
    // A client closed for its backlog leaves the map as the others are served.
    std::vector<std::uint64_t> ids;
    ids.reserve(m_clients.size());
    for (const auto& [id, c] : m_clients)
        ids.push_back(id);
    // Looked up again at each step, as enqueue() may erase an entry.
    for (const std::uint64_t id : ids)
        if (const auto it = m_clients.find(id); it != m_clients.end())
            enqueue(id, it->second, out);
}

// The client reference may be dangling on return, because closeClient() erases its entry. Pumping
// first moves bytes from the queue to the socket, and the sum covers both places.
void RemoteServer::enqueue(std::uint64_t id, Client& client, const Outgoing& text) {
    client.queue.push_back(text);
    client.queuedBytes += text.bytes;
    pump(client);
    if (client.queuedBytes + client.socket->bytesToWrite() > kMaxUnsentBytes)
        closeClient(id, kClosePolicy, kTooSlowReason);
}

void RemoteServer::pump(Client& client) {
    // The socket holds a little; the rest waits shared in the queue.
    while (!client.queue.empty() && client.socket->bytesToWrite() < kWriteAheadBytes) {
        // The queue and its byte count are settled before the send, so they agree if the write
        // leads back into pump(). One text may carry the socket past the write-ahead mark, as the
        // mark is tested before each send.
        const Outgoing next = std::move(client.queue.front());
        client.queue.pop_front();
        client.queuedBytes -= next.bytes;
        client.socket->sendTextMessage(next.text);
    }
}

// The entry goes before the socket closes, so nothing more is read from or queued for this client,
// and the later gone() finds no entry and does not report the count twice.
void RemoteServer::closeClient(std::uint64_t id, int code, const char* reason) {
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    QWebSocket* socket = it->second.socket;
    m_clients.erase(it);
    emitCount();
    socket->close(QWebSocketProtocol::CloseCode(code), QString::fromLatin1(reason));
    // A peer that never reads never lets the close finish.
    QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

void RemoteServer::gone(std::uint64_t id) {
    if (m_clients.erase(id) > 0)
        emitCount();
}

// During shutdown the count is no longer sent out as an event.
void RemoteServer::emitCount() {
    m_state.clients = int(m_clients.size());
    if (!m_closing)
        m_events.emitEvent("remote:clients", json::value(std::int64_t(m_clients.size())));
}

void RemoteServer::shutdown(QThread* home) {
    m_closing = true;
    if (m_tcp)
        m_tcp->close();
    // With the map emptied first, a bytesWritten signal from the flush below finds no client to
    // pump. Texts still queued are discarded.
    const auto clients = std::exchange(m_clients, {});
    for (const auto& [id, client] : clients) {
        client.socket->close(QWebSocketProtocol::CloseCode(kCloseGoingAway), QString::fromLatin1(kGoingAwayReason));
        // The socket is deleted right after, with no return to the event loop, so the close frame
        // has to be pushed out here.
        client.socket->flush();
        delete client.socket;
    }
    m_handshaking.clear();
    m_state.clients = 0;
    // Sockets and servers go on the thread they live on.
    while (!children().isEmpty())
        delete children().constFirst();
    m_tcp = nullptr;
    m_webSockets = nullptr;
    // Last, because an object can be moved only from the thread it lives on, and its children
    // would move along with it.
    moveToThread(home);
}

} // namespace vorn::remote
