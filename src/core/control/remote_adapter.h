#pragma once

// Remote clients (button decks on this computer) as the hub's adapter of
// kind "remote": their messages and count reach the hub, the hub's messages
// reach them, all through the remote bridge.
//
// Threading: GUI thread.

#include "control/adapter.h"
#include "control/remote_bridge.h"

namespace vorn::control {

class RemoteAdapter final : public Adapter {
public:
    explicit RemoteAdapter(RemoteBridge& bridge) : m_bridge(bridge) {}

    QString kind() const override { return QStringLiteral("remote"); }
    QCoro::Task<Done> open(AdapterHooks hooks) override;
    QCoro::Task<Result<std::optional<RemoteInfo>>> info() override;
    void send(std::optional<quint64> clientId, const QByteArray& text) override;
    QCoro::Task<void> close() override;

private:
    RemoteBridge& m_bridge;
    Subscription m_messages;
    Subscription m_clients;
};

} // namespace vorn::control
