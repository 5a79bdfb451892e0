/*
 * Keeps the open MIDI inputs and outputs by port name and serves the four MIDI commands from them.
 * Opening a port opens its input and, where one has the same name, its output; messages from the
 * input become "midi:message" events, and send writes to the output. Each map has its own lock,
 * and handles are taken out of a map under that lock before they are closed. A port without an
 * output is still usable, so send treats it as success.
 */
#include "host/midi_bridge.h"

namespace vorn {

namespace {

json::array namesJson(const QStringList& names) {
    json::array out;
    for (const QString& n : names)
        if (!n.isEmpty()) // a name that cannot be read is left out
            out.push_back(toJsonString(n));
    return out;
}

// The port argument: a text, or a failure naming it.
std::optional<QString> portArgument(const json::object& args, const char* command, HostResult& failure) {
    // failure is written only when nothing is returned, so callers may read it only in that case.
    const json::value* port = args.if_contains("port");
    if (!port || !port->is_string()) {
        failure = HostResult::failure(QStringLiteral("%1: port must be a text").arg(QLatin1String(command)));
        return std::nullopt;
    }
    const auto& s = port->get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

HostResult done() { return HostResult(json::value(nullptr)); }

} // namespace

QString midiNotAvailableText() { return QStringLiteral("MIDI is not available on this computer"); }

Midi::Midi(std::unique_ptr<MidiPortService> service, HostEvents& events)
    : m_service(std::move(service)), m_events(events) {}

Midi::~Midi() { closeAll(); }

void Midi::closeAll() {
    std::map<QString, MidiPortService::Handle> inputs, outputs;
    {
        std::lock_guard lock(m_inputsLock);
        // Swapping empties the map under the lock and leaves the closing for after it, so a second
        // closeAll finds nothing to close.
        inputs.swap(m_inputs);
    }
    for (const auto& [name, handle] : inputs)
        m_service->closeInput(handle);
    {
        std::lock_guard lock(m_outputsLock);
        outputs.swap(m_outputs);
    }
    for (const auto& [name, handle] : outputs)
        m_service->closeOutput(handle);
}

HostResult Midi::ports() {
    json::object o;
    o["inputs"] = namesJson(m_service->inputs());
    o["outputs"] = namesJson(m_service->outputs());
    return HostResult(std::move(o));
}

HostResult Midi::open(const QString& port) {
    {
        std::lock_guard lock(m_inputsLock);
        // Opening a port that is already open succeeds and keeps the existing handle; its output
        // is not looked for again.
        if (m_inputs.contains(port))
            return done();
    }
    if (!m_service->available())
        return HostResult::failure(midiNotAvailableText());
    // The service opens ports by their position in its list, so the name is looked up afresh on
    // each open. An empty name is refused even if the list holds one, in line with namesJson,
    // which does not report it.
    const int inputIndex = int(m_service->inputs().indexOf(port));
    if (inputIndex < 0 || port.isEmpty())
        return HostResult::failure(QStringLiteral("no MIDI input named ") + port);
    // The callback captures the events object and a copy of the name, not this Midi. The events
    // object must therefore outlive every open input. The callback takes neither lock and only
    // queues an event: bytes 0x90 0x24 0x64 travel as [144,36,100].
    HostEvents* events = &m_events;
    const std::string name = port.toStdString();
    auto opened = m_service->openInput(inputIndex, [events, name](std::vector<std::uint8_t> bytes) {
        json::object payload;
        payload["port"] = name;
        json::array list;
        list.reserve(bytes.size());
        for (const std::uint8_t b : bytes)
            list.push_back(b);
        payload["bytes"] = std::move(list);
        events->emitEvent("midi:message", std::move(payload));
    });
    if (const auto* failure = std::get_if<QString>(&opened))
        return HostResult::failure(*failure);
    const auto input = std::get<MidiPortService::Handle>(opened);
    // The lock was free while the input was being opened, so another open of the same port may
    // have stored a handle meanwhile. The newer one replaces it, and the older is closed here, as
    // it would otherwise no longer be reachable through the map.
    std::optional<MidiPortService::Handle> older;
    {
        std::lock_guard lock(m_inputsLock);
        if (const auto it = m_inputs.find(port); it != m_inputs.end())
            older = it->second;
        m_inputs[port] = input;
    }
    if (older)
        m_service->closeInput(*older);

    // The output of the same name, when there is one, carries the feedback.
    const int outputIndex = int(m_service->outputs().indexOf(port));
    if (outputIndex < 0)
        return done();
    auto output = m_service->openOutput(outputIndex);
    if (!std::holds_alternative<MidiPortService::Handle>(output))
        return done(); // the input stays open without feedback
    std::optional<MidiPortService::Handle> olderOutput;
    {
        std::lock_guard lock(m_outputsLock);
        if (const auto it = m_outputs.find(port); it != m_outputs.end())
            olderOutput = it->second;
        m_outputs[port] = std::get<MidiPortService::Handle>(output);
    }
    if (olderOutput)
        m_service->closeOutput(*olderOutput);
    return done();
}

HostResult Midi::close(const QString& port) {
    std::optional<MidiPortService::Handle> input, output;
    {
        std::lock_guard lock(m_inputsLock);
        // A port that is not open has no entry in either map, so closing it, or closing it twice,
        // succeeds without touching the service.
        if (const auto it = m_inputs.find(port); it != m_inputs.end()) {
            input = it->second;
            m_inputs.erase(it);
        }
    }
    if (input)
        m_service->closeInput(*input);
    {
        std::lock_guard lock(m_outputsLock);
        if (const auto it = m_outputs.find(port); it != m_outputs.end()) {
            output = it->second;
            m_outputs.erase(it);
        }
    }
    if (output)
        m_service->closeOutput(*output);
    return done();
}

HostResult Midi::send(const QString& port, const std::vector<std::uint8_t>& bytes) {
    // Held through the service call, unlike in open and close. Those take a handle out of the map
    // under this same lock before closing it, so the handle used here stays open until the send
    // returns.
    std::lock_guard lock(m_outputsLock);
    const auto it = m_outputs.find(port);
    // Comes before the checks on the bytes, so even an empty message succeeds for a port without
    // an output.
    if (it == m_outputs.end())
        return done(); // a controller without an output gets no feedback
    if (bytes.empty())
        return HostResult::failure(QStringLiteral("message to be sent must not be empty"));
    // Only a message starting with 0xF0 (sysex) may be longer than three bytes: four bytes
    // starting with 0x90 are refused.
    if (bytes.front() != 0xF0 && bytes.size() > 3)
        return HostResult::failure(QStringLiteral("non-sysex message must not be longer than 3 bytes"));
    if (auto failure = m_service->send(it->second, bytes))
        return HostResult::failure(*failure);
    return done();
}

void registerMidiCommands(HostCommandLayer& layer, Midi& midi) {
    // The handlers hold midi by reference, so it must live as long as the layer can still call
    // them.
    layer.registerCommand("midi_ports", [&midi](const json::object&) { return midi.ports(); });
    layer.registerCommand("midi_open", [&midi](const json::object& args) {
        HostResult failure = done();
        const auto port = portArgument(args, "midi_open", failure);
        return port ? midi.open(*port) : failure;
    });
    layer.registerCommand("midi_close", [&midi](const json::object& args) {
        HostResult failure = done();
        const auto port = portArgument(args, "midi_close", failure);
        return port ? midi.close(*port) : failure;
    });
    layer.registerCommand("midi_send", [&midi](const json::object& args) {
        HostResult failure = done();
        const auto port = portArgument(args, "midi_send", failure);
        if (!port)
            return failure;
        const json::value* list = args.if_contains("bytes");
        if (!list || !list->is_array())
            return HostResult::failure(QStringLiteral("midi_send: bytes must be a list of integers from 0 to 255"));
        std::vector<std::uint8_t> bytes;
        bytes.reserve(list->get_array().size());
        for (const json::value& b : list->get_array()) {
            // Stays -1 for anything that is not an integer, so 12.0 or a text fails the range
            // check below, as do 256 and -3. One bad entry refuses the whole list before anything
            // is sent.
            std::int64_t value = -1;
            if (b.is_int64())
                value = b.get_int64();
            else if (b.is_uint64() && b.get_uint64() <= 255)
                value = std::int64_t(b.get_uint64());
            if (value < 0 || value > 255)
                return HostResult::failure(
                    QStringLiteral("midi_send: bytes must be a list of integers from 0 to 255"));
            bytes.push_back(std::uint8_t(value));
        }
        return midi.send(*port, bytes);
    });
}

} // namespace vorn
