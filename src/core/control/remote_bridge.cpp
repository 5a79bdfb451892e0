/*
 * Translates between the host's JSON and the types its callers use. Event payloads are checked for
 * shape before a listener is called, and ones that do not fit are dropped silently. Commands go
 * out through the command layer, and a refusal there comes back as a Failure with the same text.
 */
#include "control/remote_bridge.h"

#include <cmath>

namespace vorn::control {

Subscription RemoteBridge::onMessage(std::function<void(quint64 client, const QString& text)> listener) {
    return m_events.listen("remote:message", [listener = std::move(listener)](const json::value& payload) {
        const auto* o = payload.if_object();
        const auto* client = o ? o->if_contains("client") : nullptr;
        const auto* text = o ? o->if_contains("text") : nullptr;
        if (!client || !text || !text->is_string())
            return; // not the link's own shape: nothing to hand on
        std::uint64_t id = 0;
        // A JSON integer may be held as signed or unsigned, so both are read. A signed id must be
        // above 0; a fraction such as 3.0 or a text drops the message.
        if (client->is_uint64())
            id = client->get_uint64();
        else if (client->is_int64() && client->get_int64() > 0)
            id = std::uint64_t(client->get_int64());
        else
            return;
        const auto& s = text->get_string();
        listener(quint64(id), QString::fromUtf8(s.data(), qsizetype(s.size())));
    });
}

Subscription RemoteBridge::onClients(std::function<void(int clients)> listener) {
    return m_events.listen("remote:clients", [listener = std::move(listener)](const json::value& payload) {
        // A count of -1 is handed on as 0, and 2.7 as 2.
        if (payload.is_number())
            listener(int(std::max(0.0, payload.to_number<double>())));
    });
}

Done RemoteBridge::send(std::optional<quint64> client, const QByteArray& text) {
    json::object args;
    // Presence decides, not the number: an id of 0 is still sent as 0, and null stands for every
    // client.
    args["client"] = client ? json::value(std::uint64_t(*client)) : json::value(nullptr);
    args["text"] = json::string(std::string_view(text.constData(), std::size_t(text.size())));
    const HostResult r = m_commands.call("remote_send", args);
    if (!r.ok())
        return Failure{r.error()};
    return Ok{};
}

Result<RemoteInfo> RemoteBridge::info() {
    const HostResult r = m_commands.call("remote_info");
    if (!r.ok())
        return Failure{r.error()};
    const auto* o = r.value().if_object();
    const auto* port = o ? o->if_contains("port") : nullptr;
    if (!port || !port->is_number())
        return Failure{QStringLiteral("the link gave no port")};
    return RemoteInfo{int(port->to_number<double>())};
}

} // namespace vorn::control
