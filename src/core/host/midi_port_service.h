#pragma once

// The computer's MIDI ports as the host's MIDI bridge uses them: list the
// inputs and outputs by name, open an input with a callback for its
// messages, open an output, send to it, close either. Names are the device's
// own, without the numbers a system adds that change when a device is
// plugged in again (ALSA's "24:0", Windows' index), so a name saved in a
// library keeps finding its device.
//
// Threading: everything but the receive callback is called on the GUI
// thread. The callback runs on the system's MIDI driver thread and must do
// nothing but hand the bytes on.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

class MidiPortService {
public:
    // One message's bytes, on the driver thread.
    using Receive = std::function<void(std::vector<std::uint8_t> bytes)>;
    using Handle = int;
    virtual ~MidiPortService() = default;

    // False where the computer has no MIDI system this build can use.
    virtual bool available() const = 0;
    // The ports' names in the system's order, read afresh at each call.
    virtual QStringList inputs() = 0;
    virtual QStringList outputs() = 0;
    // Opens the port listed at this index; a handle or the failure's text.
    virtual std::variant<Handle, QString> openInput(int index, Receive receive) = 0;
    virtual std::variant<Handle, QString> openOutput(int index) = 0;
    // Sends one message (checked by the caller: not empty, three bytes at
    // most unless it is system-exclusive); none or the failure's text.
    virtual std::optional<QString> send(Handle output, const std::vector<std::uint8_t>& bytes) = 0;
    virtual void closeInput(Handle input) = 0;
    // Turns every note off on every channel, then closes.
    virtual void closeOutput(Handle output) = 0;
};

// Which MIDI system the RtMidi service uses.
enum class MidiApi {
    Automatic, // WinMM on Windows; on Linux the ALSA sequencer, else a running JACK server, else none
    Alsa,
    Jack,
    None,
};

// The RtMidi service; its clients are named "Vorn".
std::unique_ptr<MidiPortService> createMidiPortService(MidiApi api = MidiApi::Automatic);

// A port's name as RtMidi reports it, without the numbers the system adds.
QString cleanPortName(const QString& reported, MidiApi api);

} // namespace vorn
