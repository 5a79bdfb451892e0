#pragma once

// The host's command layer and its event delivery. The desk speaks to the
// host only through named commands (a JSON object of named arguments in, a
// JSON value or a failure text out) and named events with JSON payloads.
//
// Threading: commands are registered and called on the GUI thread and run
// there synchronously. emitEvent may be called from any thread (the MIDI
// driver, the remote link); listeners are always called on the GUI thread,
// later, in the order they started listening.

#include "util/json.h"
#include "util/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

// A command's answer: a JSON value, or a failure carrying its message.
class HostResult {
public:
    HostResult(json::value value) : m_value(std::move(value)) {}
    static HostResult failure(QString message) {
        HostResult r{json::value{}};
        r.m_failure = std::move(message);
        r.m_failed = true;
        return r;
    }
    bool ok() const { return !m_failed; }
    const json::value& value() const { return m_value; }
    const QString& error() const { return m_failure; }

private:
    json::value m_value;
    QString m_failure;
    bool m_failed = false;
};

// The permission set granted to the desk's window: the host commands it may call.
const std::set<std::string, std::less<>>& deskAllowedCommands();

class HostCommandLayer {
public:
    using Handler = std::function<HostResult(const json::object& args)>;

    // Registers (or replaces) a command.
    void registerCommand(std::string name, Handler handler);
    bool isRegistered(std::string_view name) const;

    // Runs a command for the desk: names that are not registered, or not in
    // the desk's permission set, are refused with a message.
    HostResult call(std::string_view name, const json::object& args = {}) const;

private:
    std::map<std::string, Handler, std::less<>> m_commands;
};

// Registers the host's seven commands: build_info answers the host build
// record; the MIDI commands answer a failure until registerMidiCommands
// (midi_bridge.h) hands them to the MIDI bridge, and the remote link's until
// registerRemoteCommands (remote_link.h) hands them to a running link.
void registerHostCommands(HostCommandLayer& layer);

class HostEvents : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const json::value& payload)>;

    explicit HostEvents(QObject* parent = nullptr);
    ~HostEvents() override;

    // Starts listening to an event; the returned handle stops it.
    [[nodiscard]] Subscription listen(std::string name, Listener listener);
    // Safe from any thread: the payload is delivered on this object's thread.
    void emitEvent(std::string name, json::value payload);

private:
    void deliver(const std::string& name, const json::value& payload);

    struct Entry {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<Listener> listener;
    };
    std::vector<Entry> m_listeners;
    std::uint64_t m_nextId = 1;
    // A handle that outlives the events ends nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn
