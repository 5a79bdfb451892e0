#pragma once

// The remote link's side on its own thread: the listening socket, the reading
// of each request head, the WebSocket layer that completes handshakes, and
// the connected clients with their queues of texts and their limits.
//
// Threading: made on the GUI thread and moved to the link's thread before it
// listens; every member function then runs on the link's thread (the
// RemoteLink posts to it). It speaks to the desk only through
// HostEvents::emitEvent, which is safe from any thread.

#include "host/remote_rate.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QThread;
class QWebSocket;
class QWebSocketServer;

namespace vorn {
class HostEvents;
struct Remote;
} // namespace vorn

namespace vorn::remote {

class RemoteServer : public QObject {
    Q_OBJECT
public:
    RemoteServer(HostEvents& events, Remote& state, std::function<std::int64_t()> clock);
    ~RemoteServer() override;

    // Binds 127.0.0.1 on the first port of the range that is free.
    bool listen(int firstPort, int lastPort);
    // Queues the text for one client or all; the text is shared by the queues.
    void send(std::optional<std::uint64_t> client, const QByteArray& text);
    // Closes every client (1001), frees every socket and moves this object
    // to home, to be destroyed there; nothing is emitted.
    void shutdown(QThread* home);

private:
    struct Outgoing {
        QString text; // implicitly shared between the clients it goes to
        std::int64_t bytes;
    };
    struct Client {
        QWebSocket* socket;
        RemoteRate rate;
        std::deque<Outgoing> queue;
        std::int64_t queuedBytes = 0;
    };

    void accept();
    void readHead(QTcpSocket* socket, std::uint64_t id);
    void refuse(QTcpSocket* socket, int status);
    void upgraded();
    void received(std::uint64_t id, const QString& text);
    void gone(std::uint64_t id);
    void enqueue(std::uint64_t id, Client& client, const Outgoing& text);
    void pump(Client& client);
    void closeClient(std::uint64_t id, int code, const char* reason);
    void emitCount();

    HostEvents& m_events;
    Remote& m_state;
    std::function<std::int64_t()> m_clock;
    QTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_webSockets = nullptr;
    // Connections handed to the WebSocket layer, by peer port, until it
    // upgrades them: the id they took at accept.
    std::map<quint16, std::uint64_t> m_handshaking;
    std::map<std::uint64_t, Client> m_clients;
    bool m_closing = false;
};

} // namespace vorn::remote
