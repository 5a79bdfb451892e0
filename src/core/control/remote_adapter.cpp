/*
 * Passes the hub's calls on to the remote bridge and holds the two subscriptions that carry link
 * events back to the hub from open until close.
 */
#include "control/remote_adapter.h"

namespace vorn::control {

QCoro::Task<Done> RemoteAdapter::open(AdapterHooks hooks) {
    // The listener keeps its own copy of the hook, so it needs neither this adapter nor hooks,
    // which is gone once open has finished.
    m_messages = m_bridge.onMessage([onMessage = hooks.onMessage](quint64 client, const QString& text) {
        if (onMessage)
            onMessage(client, text);
    });
    m_clients = m_bridge.onClients([onClients = hooks.onClients](int clients) {
        if (onClients)
            onClients(clients);
    });
    co_return Ok{};
}

QCoro::Task<Result<std::optional<RemoteInfo>>> RemoteAdapter::info() {
    const Result<RemoteInfo> r = m_bridge.info();
    if (const auto* failure = std::get_if<Failure>(&r))
        co_return Failure{failure->message};
    co_return std::optional<RemoteInfo>(std::get<RemoteInfo>(r));
}

void RemoteAdapter::send(std::optional<quint64> clientId, const QByteArray& text) {
    (void)m_bridge.send(clientId, text); // a client that misses a message asks again
}

QCoro::Task<void> RemoteAdapter::close() {
    m_messages.reset();
    m_clients.reset();
    co_return;
}

} // namespace vorn::control
