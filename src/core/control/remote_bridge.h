#pragma once

// The desk's side of the host's remote link: the link's events (a client's
// message, the number of clients) and its two commands (send a text, tell
// where it listens), reached only through the host's command layer.
//
// Threading: GUI thread; listeners are called there, one event at a time.

#include "control/adapter.h"
#include "host/host_commands.h"

#include <functional>

namespace vorn::control {

class RemoteBridge {
public:
    RemoteBridge(HostCommandLayer& commands, HostEvents& events) : m_commands(commands), m_events(events) {}

    // "remote:message": the sender's id and the text, as the link delivers them.
    [[nodiscard]] Subscription onMessage(std::function<void(quint64 client, const QString& text)> listener);
    // "remote:clients": how many clients are connected.
    [[nodiscard]] Subscription onClients(std::function<void(int clients)> listener);
    // "remote_send": to one client, or to every client when there is none.
    Done send(std::optional<quint64> client, const QByteArray& text);
    // "remote_info": the port the link listens on.
    Result<RemoteInfo> info();

private:
    HostCommandLayer& m_commands;
    HostEvents& m_events;
};

} // namespace vorn::control
