#pragma once

// The remote link: a WebSocket server on 127.0.0.1 through which button-deck
// software on this computer drives the desk. It gives every accepted
// connection a client id, hands every text message to the desk as the host
// event "remote:message" {client, text}, tells the desk the number of
// connected clients as "remote:clients", and sends the desk's texts to one
// client or to all. It does not read the messages: they are the desk's
// protocol. What it refuses and every limit it keeps are in remote_head.h and
// remote_limits.h.
//
// Threading: a RemoteLink is made, started with listen() and destroyed on the
// GUI thread. Its servers and sockets live on a thread of its own, which
// reads requests, keeps the limits and writes; it touches no desk state and
// reaches the desk only through HostEvents::emitEvent. listen() waits while
// that thread binds its port (no network traffic); port(), problem() and
// info() are read on the GUI thread; send() may be called from any thread and
// only queues. The destructor closes every client (1001) and
// joins the thread, so a RemoteLink goes before the HostEvents it was given.

#include "host/host_commands.h"
#include "host/remote_limits.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

namespace remote {
class RemoteServer;
}

struct RemoteOptions {
    // The ports tried in order; 0 and 0 take any free port.
    int firstPort = remote::kFirstPort;
    int lastPort = remote::kLastPort;
    // Milliseconds, read on the link's thread for the rate limit; none: a steady clock.
    std::function<std::int64_t()> clock;
};

// The link's state that both threads see. The client map itself (each
// client's queue of texts) lives on the link's thread, which alone touches it:
// the desk reaches it by posting there, so it needs no lock.
struct Remote {
    // The last id taken; each accepted TCP connection takes the next, so the
    // first is 1, and a connection refused or never upgraded still uses its id.
    std::atomic<std::uint64_t> nextId{0};
    // The listening port, set once before any client can connect; 0 while not listening.
    std::atomic<int> port{0};
    // Clients that completed the handshake and are not gone.
    std::atomic<int> clients{0};
};

class RemoteLink {
public:
    using Options = RemoteOptions;

    explicit RemoteLink(HostEvents& events, Options options = {});
    ~RemoteLink();
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    // Binds 127.0.0.1 on the first free port of the range and starts serving.
    // Tries once: later calls answer the first one's outcome.
    bool listen();
    // The listening port; none before listen() or when it failed.
    std::optional<int> port() const;
    // Why listen() failed ("no free port from 8787 to 8796"); empty otherwise.
    QString problem() const;
    // What the command remote_info answers: {"port": the port}, {"port": 0}
    // before listen(), or the problem as a failure.
    HostResult info() const;

    // Queues a text (UTF-8) for one client, or for every client without one;
    // an id that is not connected gets nothing. Never waits for the network.
    // Any thread.
    void send(std::optional<std::uint64_t> client, QByteArray text);

    const Remote& state() const { return m_state; }

private:
    void stopThread();
    HostEvents& m_events;
    Options m_options;
    Remote m_state;
    QThread m_thread;
    std::unique_ptr<remote::RemoteServer> m_server;
    std::atomic<bool> m_serving{false};
    bool m_tried = false;
    QString m_problem;
};

// The host commands that reach the link: remote_send {client: integer, null
// or absent, text} and remote_info. Replaces the placeholders of
// registerHostCommands.
void registerRemoteCommands(HostCommandLayer& layer, RemoteLink& link);

} // namespace vorn
