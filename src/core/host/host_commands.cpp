/*
 * Looks up and runs named commands, and delivers named events to their listeners. A command runs
 * at once inside call, while an event is queued by emitEvent and reaches deliver later on the
 * thread of the HostEvents object. Registering a command does not open it to the desk: its name
 * must also be in the allowed set.
 */
#include "host/host_commands.h"

#include "host/product.h"

#include <QMetaObject>

namespace vorn {

const std::set<std::string, std::less<>>& deskAllowedCommands() {
    static const std::set<std::string, std::less<>> allowed{
        "build_info", "midi_ports", "midi_open", "midi_close", "midi_send", "remote_send", "remote_info",
    };
    return allowed;
}

void HostCommandLayer::registerCommand(std::string name, Handler handler) {
    // The last registration wins, which is how the placeholder handlers below are later replaced
    // by working ones.
    m_commands.insert_or_assign(std::move(name), std::move(handler));
}

bool HostCommandLayer::isRegistered(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }

HostResult HostCommandLayer::call(std::string_view name, const json::object& args) const {
    const QString shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const auto it = m_commands.find(name);
    // An unregistered name answers "not found" even when it is in the allowed set; "not allowed"
    // is only for commands that exist.
    if (it == m_commands.end())
        return HostResult::failure(QStringLiteral("Command %1 not found").arg(shown));
    if (!deskAllowedCommands().contains(name))
        return HostResult::failure(QStringLiteral("Command %1 not allowed").arg(shown));
    return it->second(args);
}

void registerHostCommands(HostCommandLayer& layer) {
    layer.registerCommand("build_info", [](const json::object&) { return HostResult(toJson(hostBuildRecord())); });
    for (const char* name : {"midi_ports", "midi_open", "midi_close", "midi_send"}) {
        layer.registerCommand(name, [name](const json::object&) {
            return HostResult::failure(QStringLiteral("%1 is not available in this build").arg(QLatin1String(name)));
        });
    }
    // registerRemoteCommands replaces these once a remote link runs.
    for (const char* name : {"remote_send", "remote_info"}) {
        layer.registerCommand(name, [](const json::object&) {
            return HostResult::failure(QStringLiteral("the remote link is not running"));
        });
    }
}

HostEvents::HostEvents(QObject* parent) : QObject(parent) {}

// The handles share this flag, so one that is released later sees false and leaves the destroyed
// listener list alone.
HostEvents::~HostEvents() { *m_alive = false; }

Subscription HostEvents::listen(std::string name, Listener listener) {
    const auto id = m_nextId++;
    m_listeners.push_back({id, std::move(name), std::make_shared<Listener>(std::move(listener))});
    return Subscription([this, id, alive = m_alive] {
        if (!*alive)
            return;
        std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; });
    });
}

void HostEvents::emitEvent(std::string name, json::value payload) {
    // Queued even when called on the object's own thread, so emitEvent returns before any listener
    // runs.
    QMetaObject::invokeMethod(
        this, [this, name = std::move(name), payload = std::move(payload)] { deliver(name, payload); },
        Qt::QueuedConnection);
}

void HostEvents::deliver(const std::string& name, const json::value& payload) {
    // Copy first: a listener may stop listening (or start another) while called.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> targets;
    for (const auto& e : m_listeners)
        if (e.name == name)
            targets.emplace_back(e.id, e.listener);
    for (const auto& [id, listener] : targets) {
        // Checked again before each call, because an earlier listener may have ended this one. Ids
        // count up and are not reused, so a match is the same listener.
        const bool stillListening =
            std::any_of(m_listeners.begin(), m_listeners.end(), [id = id](const Entry& e) { return e.id == id; });
        if (stillListening)
            (*listener)(payload);
    }
}

} // namespace vorn
