/*
 * Turns MIDI messages into control names such as "note:36" and "cc:7", sends lights back as note
 * messages, and keeps the ports that the surfaces name open. MidiBridge wraps the host's commands
 * and its message event; MidiAdapter holds the state on top. Presses run from the bridge's
 * listener through received to the onPress hook, while displays run from render through feedback
 * to the port. m_sent remembers the last bytes per note to avoid repeats, and m_displays what to
 * show again when a port returns. open must come before configure for presses to arrive, and poll
 * then follows ports that vanish or appear.
 */
#include "control/midi.h"

namespace vorn::control {

namespace {

// "note:N" or "cc:N" with N a plain decimal 0 to 127 ("note:036" is not).
std::optional<int> numberAfter(const QString& control, QStringView prefix) {
    if (!control.startsWith(prefix))
        return std::nullopt;
    const QStringView digits = QStringView(control).mid(prefix.size());
    // One spelling per number keeps control names comparable as strings. The limit of three digits
    // also keeps the sum below at 999 or less, so it cannot overflow.
    if (digits.isEmpty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == u'0'))
        return std::nullopt;
    int n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= 127 ? std::optional<int>(n) : std::nullopt;
}

// Only for a result that is not ok, since it reads the error.
Failure failureOf(const HostResult& r) { return Failure{r.error()}; }

QString noInputText(const QString& port) { return QStringLiteral("no MIDI input named ") + port; }

} // namespace

std::optional<MidiControl> parseMidiMessage(const std::vector<std::uint8_t>& bytes) {
    // Notes and controller changes have three bytes; shorter messages, such as a program change,
    // are no control.
    if (bytes.size() < 3)
        return std::nullopt;
    // The low four bits are the channel and are dropped: 0x90 and 0x95 both read as note-on, so a
    // pad is the same control on every channel.
    const std::uint8_t status = bytes[0] & 0xF0;
    // A note-on with velocity 0 is MIDI's other way to say note-off, so it is not a press. A note
    // carries no value; its velocity is not passed on.
    if (status == 0x90 && bytes[2] > 0)
        return MidiControl{QStringLiteral("note:%1").arg(bytes[1]), std::nullopt};
    // Scales 0 to 127 onto 0.0 to 1.0: a knob at 127 gives 1.0, at 64 about 0.504.
    if (status == 0xB0)
        return MidiControl{QStringLiteral("cc:%1").arg(bytes[1]), double(bytes[2]) / 127.0};
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 3>> feedbackBytes(const QString& control,
                                                         const std::optional<ControlDisplay>& display, int lit) {
    // Only notes have a light here. For "cc:7" there is nothing to send, and callers use that to
    // tell notes from other controls.
    const auto note = numberAfter(control, u"note:");
    if (!note)
        return std::nullopt;
    // The lit value travels as the velocity. Zero would mean note-off, so a value outside 1 to 127
    // becomes 127.
    if (display && display->active)
        return std::array<std::uint8_t, 3>{0x90, std::uint8_t(*note), std::uint8_t(lit >= 1 && lit <= 127 ? lit : 127)};
    return std::array<std::uint8_t, 3>{0x80, std::uint8_t(*note), 0};
}

QString controlName(const QString& control) {
    if (const auto n = numberAfter(control, u"note:"))
        return QStringLiteral("Note %1").arg(*n);
    if (const auto n = numberAfter(control, u"cc:"))
        return QStringLiteral("CC %1").arg(*n);
    return control;
}

int litOf(const Surface& surface) {
    return surface.lit && *surface.lit >= 1 && *surface.lit <= 127 ? *surface.lit : 127;
}

// ---------------------------------------------------------------------------

Result<MidiPorts> MidiBridge::ports() {
    const HostResult r = m_commands.call("midi_ports");
    if (!r.ok())
        return failureOf(r);
    MidiPorts ports;
    const auto* o = r.value().if_object();
    // A missing key, or a reply that is no object, gives an empty list, and entries that are not
    // strings are passed over.
    const auto namesOf = [&](const char* key) {
        QStringList names;
        const auto* list = o ? o->if_contains(key) : nullptr;
        if (list && list->is_array())
            for (const auto& v : list->get_array())
                if (v.is_string())
                    names << QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size()));
        return names;
    };
    ports.inputs = namesOf("inputs");
    ports.outputs = namesOf("outputs");
    return ports;
}

Done MidiBridge::open(const QString& port) {
    json::object args;
    args["port"] = toJsonString(port);
    const HostResult r = m_commands.call("midi_open", args);
    if (!r.ok())
        return failureOf(r);
    return Ok{};
}

Done MidiBridge::close(const QString& port) {
    json::object args;
    args["port"] = toJsonString(port);
    const HostResult r = m_commands.call("midi_close", args);
    if (!r.ok())
        return failureOf(r);
    return Ok{};
}

Done MidiBridge::send(const QString& port, const std::vector<std::uint8_t>& bytes) {
    json::object args;
    args["port"] = toJsonString(port);
    json::array list;
    for (const std::uint8_t b : bytes)
        list.push_back(b);
    args["bytes"] = std::move(list);
    const HostResult r = m_commands.call("midi_send", args);
    if (!r.ok())
        return failureOf(r);
    return Ok{};
}

Subscription MidiBridge::onMessage(std::function<void(const QString& port, const std::vector<std::uint8_t>& bytes)> listener) {
    // The payload is checked in full before the listener runs, so a malformed message is dropped
    // whole instead of arriving in part.
    return m_events.listen("midi:message", [listener = std::move(listener)](const json::value& payload) {
        const auto* o = payload.if_object();
        const auto* port = o ? o->if_contains("port") : nullptr;
        const auto* list = o ? o->if_contains("bytes") : nullptr;
        if (!port || !port->is_string() || !list || !list->is_array())
            return;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(list->get_array().size());
        for (const auto& b : list->get_array()) {
            if (!b.is_int64() && !b.is_uint64())
                return;
            // The cap comes before the cast because a huge unsigned number would turn negative in
            // int64. Anything above 255 ends as 256 at most here and fails the next test.
            const auto v = b.is_int64() ? b.get_int64() : std::int64_t(std::min<std::uint64_t>(b.get_uint64(), 256));
            if (v < 0 || v > 255)
                return;
            bytes.push_back(std::uint8_t(v));
        }
        listener(QString::fromUtf8(port->get_string().data(), qsizetype(port->get_string().size())), bytes);
    });
}

// ---------------------------------------------------------------------------

MidiAdapter::MidiAdapter(MidiBridge& bridge, TimerService& timers) : m_bridge(bridge), m_timers(timers) {}

// The timer's callback holds this, so it must not outlive the adapter.
MidiAdapter::~MidiAdapter() { m_timers.cancel(m_poll); }

QCoro::Task<Done> MidiAdapter::open(AdapterHooks hooks) {
    m_hooks = std::move(hooks);
    // Keeping the subscription in m_listening keeps the listener in place; close resets it.
    m_listening = m_bridge.onMessage(
        [this](const QString& port, const std::vector<std::uint8_t>& bytes) { received(port, bytes); });
    co_return Ok{};
}

void MidiAdapter::received(const QString& port, const std::vector<std::uint8_t>& bytes) {
    const auto control = parseMidiMessage(bytes);
    if (!control || !m_hooks.onPress)
        return;
    // Two surfaces on one port both take every press; the list is copied as
    // a press may configure the adapter again.
    const auto surfaces = m_surfaces;
    for (const auto& s : surfaces)
        if (s->port && *s->port == port)
            m_hooks.onPress(s->id, control->control, control->value);
}

// Names each port once in surface order, however many surfaces share it, and leaves out surfaces
// without a port.
QStringList MidiAdapter::wantedPorts() const {
    QStringList ports;
    for (const auto& s : m_surfaces)
        if (s->port && !s->port->isEmpty() && !ports.contains(*s->port))
            ports << *s->port;
    return ports;
}

// A failed port is reported once for every surface that names it.
std::vector<Problem> MidiAdapter::problems() const {
    std::vector<Problem> out;
    for (const auto& s : m_surfaces)
        if (s->port && m_failures.contains(*s->port))
            out.push_back(Problem{s->id, std::nullopt, std::nullopt, m_failures.value(*s->port)});
    return out;
}

const Surface* MidiAdapter::surfaceById(const QString& id) const {
    for (const auto& s : m_surfaces)
        if (s->id == id)
            return s.get();
    return nullptr;
}

// Leaves exactly one trace: either the port is in m_open and has no failure, or its failure text
// is stored for problems to report.
bool MidiAdapter::openPort(const QString& port) {
    const Done done = m_bridge.open(port);
    if (const auto* f = std::get_if<Failure>(&done)) {
        m_failures.insert(port, f->message);
        return false;
    }
    m_failures.remove(port);
    if (!m_open.contains(port))
        m_open << port;
    return true;
}

void MidiAdapter::closePort(const QString& port) {
    (void)m_bridge.close(port);
    // Forgetting the sent bytes matters as much as the name: after a reopening the controller's
    // lights are unknown, and old entries would suppress the first messages.
    m_open.removeAll(port);
    m_sent.remove(port);
}

void MidiAdapter::darkenUnbound(const std::vector<Ptr<Surface>>& next) {
    // A pad left lit by a binding that is gone gets its note-off, where its
    // port stays open for another surface.
    for (auto portIt = m_sent.begin(); portIt != m_sent.end(); ++portIt) {
        // Collects the note numbers still bound on this port by any of the next surfaces. Byte 1
        // of the feedback is the note.
        QSet<int> bound;
        bool stillNamed = false;
        for (const auto& s : next) {
            if (!s->port || *s->port != portIt.key())
                continue;
            stillNamed = true;
            for (const auto& b : *s->bindings)
                if (feedbackBytes(b->control, std::nullopt))
                    bound.insert((*feedbackBytes(b->control, std::nullopt))[1]);
        }
        if (!stillNamed)
            continue; // the port closes, and closing turns its notes off
        for (auto it = portIt.value().begin(); it != portIt.value().end(); ++it) {
            // Only notes last sent as on are turned off; one already dark needs no message.
            if (it.value()[0] == 0x90 && !bound.contains(it.key())) {
                const Bytes off{0x80, std::uint8_t(it.key()), 0};
                (void)m_bridge.send(portIt.key(), {off.begin(), off.end()});
                it.value() = off;
            }
        }
    }
}

QCoro::Task<Result<std::vector<Problem>>> MidiAdapter::configure(std::vector<Ptr<Surface>> surfaces) {
    // Null surfaces go first, as everything after this dereferences each entry.
    std::erase(surfaces, nullptr);
    // Needs the ports still open and m_sent still filled, so it runs before either is changed
    // below.
    darkenUnbound(surfaces);
    m_surfaces = std::move(surfaces);
    const QStringList wanted = wantedPorts();
    // Walks a copy, because closePort removes from m_open.
    for (const QString& port : QStringList(m_open))
        if (!wanted.contains(port))
            closePort(port);
    // Failures of ports that no surface names any more are dropped, so problems does not grow
    // stale.
    for (auto it = m_failures.begin(); it != m_failures.end();)
        it = wanted.contains(it.key()) ? std::next(it) : m_failures.erase(it);
    // A port that failed earlier is not in m_open, so every configure tries it again.
    for (const QString& port : wanted)
        if (!m_open.contains(port))
            openPort(port);

    // After a library change the hub renders every binding: all of it is sent.
    m_sent.clear();
    // Displays survive only for bindings that still exist on the same surface; removed surfaces
    // and controls fall away with the old map.
    QHash<QString, QHash<QString, std::optional<ControlDisplay>>> kept;
    for (const auto& s : m_surfaces) {
        const auto old = m_displays.value(s->id);
        QHash<QString, std::optional<ControlDisplay>> mine;
        for (const auto& b : *s->bindings)
            if (old.contains(b->control))
                mine.insert(b->control, old.value(b->control));
        kept.insert(s->id, std::move(mine));
    }
    m_displays = std::move(kept);

    // The ports are watched only while some surface names one. An already running timer is kept,
    // so repeated configures do not stack up timers.
    if (wanted.isEmpty()) {
        m_timers.cancel(m_poll);
        m_poll = TimerService::kNoTimer;
    } else if (m_poll == TimerService::kNoTimer) {
        m_poll = m_timers.every(kPollMs, [this] { poll(); });
    }
    co_return problems();
}

void MidiAdapter::feedback(const Surface& surface, const QString& control, const std::optional<ControlDisplay>& display,
                           bool always) {
    if (!surface.port || !m_open.contains(*surface.port))
        return;
    // The surface's lit value is part of the bytes, so a changed brightness differs from what was
    // sent and goes out.
    const auto bytes = feedbackBytes(control, display, litOf(surface));
    if (!bytes)
        return;
    // Kept by port, not by surface: two surfaces that share a port share its lights, and the last
    // display sent for a note is the one that counts.
    auto& sent = m_sent[*surface.port];
    const int note = (*bytes)[1];
    if (!always) {
        const auto it = sent.constFind(note);
        if (it != sent.constEnd() && it.value() == *bytes)
            return; // the controller shows this already
    }
    sent.insert(note, *bytes);
    (void)m_bridge.send(*surface.port, {bytes->begin(), bytes->end()}); // a failure is ignored
}

void MidiAdapter::render(const QString& surfaceId, const QString& control, const std::optional<ControlDisplay>& display) {
    // A display for a surface that is no longer configured is dropped and not stored.
    const Surface* surface = surfaceById(surfaceId);
    if (!surface)
        return;
    m_displays[surfaceId].insert(control, display); // kept for a port that opens later
    feedback(*surface, control, display, false);
}

// Replays the kept displays of every surface on a port that has just opened, past the check for
// repeats. Controls that were never rendered are left alone.
void MidiAdapter::lightAgain(const QString& port) {
    for (const auto& s : m_surfaces) {
        if (!s->port || *s->port != port)
            continue;
        const auto displays = m_displays.value(s->id);
        for (const auto& b : *s->bindings)
            if (displays.contains(b->control))
                feedback(*s, b->control, displays.value(b->control), true);
    }
}

void MidiAdapter::poll() {
    const auto listed = m_bridge.ports();
    // Without a list nothing can be said about the ports, so the open ones stay open until the
    // next round.
    if (!std::holds_alternative<MidiPorts>(listed))
        return;
    const QStringList& inputs = std::get<MidiPorts>(listed).inputs;
    bool changed = false;
    // First pass: open ports that have left the input list. The copy is needed because closePort
    // changes m_open.
    for (const QString& port : QStringList(m_open)) {
        if (inputs.contains(port))
            continue;
        closePort(port);
        // Set after closing, so that surfaces report the missing port until it is opened again.
        m_failures.insert(port, noInputText(port));
        changed = true;
    }
    // Second pass: wanted ports that are listed but not open, whether they were plugged in again
    // or failed before.
    for (const QString& port : wantedPorts()) {
        if (m_open.contains(port) || !inputs.contains(port))
            continue;
        // Compared after the attempt, so a port that keeps failing with the same text does not
        // raise the problems hook at every round.
        const QString before = m_failures.value(port);
        if (openPort(port)) {
            lightAgain(port);
            changed = true;
        } else if (m_failures.value(port) != before) {
            changed = true;
        }
    }
    // Sends the full list each time, so an empty one tells the hub that all is well again.
    if (changed && m_hooks.onProblems)
        m_hooks.onProblems(problems());
}

QCoro::Task<void> MidiAdapter::close() {
    // The listener goes first, so no press reaches the hook while the ports are being closed.
    m_listening.reset();
    m_timers.cancel(m_poll);
    m_poll = TimerService::kNoTimer;
    for (const QString& port : QStringList(m_open))
        closePort(port);
    m_open.clear();
    m_failures.clear();
    m_surfaces.clear();
    m_sent.clear();
    co_return;
}

// A failed listing gives empty lists, so a caller cannot tell it from a machine without MIDI
// ports.
QCoro::Task<MidiPorts> MidiAdapter::ports() {
    const auto listed = m_bridge.ports();
    if (const auto* p = std::get_if<MidiPorts>(&listed))
        co_return *p;
    co_return MidiPorts{};
}

} // namespace vorn::control
