#pragma once

// The host's MIDI bridge: the ports by name, an input opened with its
// output twin (an output of exactly the same name, for lit pads), every
// message of an open input handed to the desk as the host event
// "midi:message" {port, bytes}, unfiltered, and bytes sent to an output.
// Names are compared exactly; of two ports with one name the first listed is
// used. No mapping and no meaning: that is the desk's (control/midi.h).
//
// Threading: the commands run on the GUI thread. Input callbacks run on the
// MIDI driver thread and only emit the event. Each map has its own lock and
// no command holds both.

#include "host/host_commands.h"
#include "host/midi_port_service.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace vorn {

class Midi {
public:
    // The events must outlive the bridge; the bridge's ports close with it.
    Midi(std::unique_ptr<MidiPortService> service, HostEvents& events);
    ~Midi();
    Midi(const Midi&) = delete;
    Midi& operator=(const Midi&) = delete;

    HostResult ports();
    HostResult open(const QString& port);
    HostResult close(const QString& port);
    HostResult send(const QString& port, const std::vector<std::uint8_t>& bytes);
    // Closes every port (at quit, before the events go).
    void closeAll();

    MidiPortService& service() { return *m_service; }

private:
    std::unique_ptr<MidiPortService> m_service;
    HostEvents& m_events;
    std::mutex m_inputsLock;
    std::map<QString, MidiPortService::Handle> m_inputs;
    std::mutex m_outputsLock;
    std::map<QString, MidiPortService::Handle> m_outputs;
};

// Registers midi_ports, midi_open, midi_close and midi_send over the bridge,
// in place of the stubs registerHostCommands leaves.
void registerMidiCommands(HostCommandLayer& layer, Midi& midi);

// The failure when the computer has no MIDI system the build can use.
QString midiNotAvailableText();

} // namespace vorn
