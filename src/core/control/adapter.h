#pragma once

// What every kind of control surface offers the control hub: keyboard
// shortcuts ("hotkeys"), MIDI controllers ("midi") and remote clients
// ("remote"). Every operation but kind() is optional: the defaults do
// nothing, which is what the hub does for an adapter that lacks one.
//
// A step that can fail gives a Failure with its message; an adapter may also
// throw, and the hub treats that as a failure with the exception's text.
// Nothing an adapter does raises out of the hub.
//
// Threading: GUI thread. The adapters' waits are QCoro tasks that resume
// there; hooks are called there.
//
// Note for implementers: QCoro 0.8 moves from a named value given to
// co_return when its type only converts to the task's result (a member
// returned as a Result<T>): co_return a copy of members.

#include "control/catalogue.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vorn::control {

// A problem of a control surface, listed by the hub for the settings:
// a whole adapter's (surfaceId and control none, kind set), or one that an
// adapter reports about a surface (control none) or a binding (kind none).
struct Problem {
    std::optional<QString> surfaceId;
    std::optional<QString> control;
    std::optional<QString> kind;
    QString message;
    bool operator==(const Problem&) const = default;
};

struct Failure {
    QString message;
};

// A step that gives nothing but may fail. (Not std::monostate: a QCoro task
// keeps its result in a variant whose empty state is std::monostate.)
struct Ok {};

template <typename T> using Result = std::variant<T, Failure>;
using Done = Result<Ok>;

struct MidiPorts {
    QStringList inputs;
    QStringList outputs;
    bool operator==(const MidiPorts&) const = default;
};

// Where the remote link listens, as the host reports it.
struct RemoteInfo {
    int port = 0;
    bool operator==(const RemoteInfo&) const = default;
};

// What the hub hands an adapter on opening: bound adapters report presses
// (surface id, control, value or none); remote adapters report messages
// (client id, text) and the number of clients.
struct AdapterHooks {
    std::function<void(const QString& surfaceId, const QString& control, std::optional<double> value)> onPress;
    std::function<void(quint64 clientId, const QString& text)> onMessage;
    std::function<void(int clients)> onClients;
    // A bound adapter's surface and binding problems now, in place of those
    // its last configure gave (a MIDI port unplugged or back).
    std::function<void(std::vector<Problem> problems)> onProblems;
};

class Adapter {
public:
    virtual ~Adapter() = default;

    // "hotkeys", "midi" or "remote"; a bound adapter (any kind but "remote")
    // serves the library's surfaces of its kind.
    virtual QString kind() const = 0;

    virtual QCoro::Task<Done> open(AdapterHooks hooks);
    // The library's surfaces of the adapter's kind, in document order
    // (possibly none); gives the problems found with them.
    virtual QCoro::Task<Result<std::vector<Problem>>> configure(std::vector<Ptr<Surface>> surfaces);
    // What one bound control shows now (none: nothing to show).
    virtual void render(const QString& surfaceId, const QString& control, const std::optional<ControlDisplay>& display);
    // Failures are ignored.
    virtual QCoro::Task<void> close();
    virtual QCoro::Task<MidiPorts> ports();
    virtual QCoro::Task<Result<std::optional<RemoteInfo>>> info();
    // A message's JSON text (UTF-8) to one client, or to every client when
    // clientId is none; failures are ignored. Bytes, not a QString: the
    // catalogue can be a megabyte of pictures, and the link carries UTF-8.
    virtual void send(std::optional<quint64> clientId, const QByteArray& text);
};

} // namespace vorn::control
