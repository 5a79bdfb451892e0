/*
 * Lists MIDI ports and opens them through RtMidi, giving out numbered handles for the open ones.
 * The factory settles which system to use, then the service's constructor checks that it answers;
 * if it does not, the service still exists but reports itself unavailable. Two long-lived RtMidi
 * objects serve the listing, while an open port has one of its own. RtMidi's complaints land in a
 * text holder that is read after the calls that may fail, and what it holds becomes the refusal.
 * Incoming messages go from RtMidi's driver thread straight to the receiver given at opening.
 */
#include "host/midi_port_service.h"

#include <QHash>
#include <QRegularExpression>

#include <RtMidi.h>

#if defined(VORN_MIDI_ALSA_CHECK)
#include <alsa/asoundlib.h>
#endif
#if defined(VORN_MIDI_JACK_CHECK)
#include <jack/jack.h>
#endif

#include <memory>
#include <string>

namespace vorn {

void quietSoundLibraries(); // audio/device_driver.cpp

namespace {

constexpr const char* kClientName = "Vorn";

// RtMidi's errors and warnings end up here instead of being printed or thrown.
struct ErrorSink {
    std::string last;
    // Fits RtMidi's error callback, a plain function with a user pointer, so self carries the
    // sink. A later text overwrites an earlier one: of two warnings in one call, the second is
    // kept.
    static void take(RtMidiError::Type, const std::string& text, void* self) {
        static_cast<ErrorSink*>(self)->last = text;
    }
    // Empties the sink as it hands the text over, so a failure is reported once and does not spoil
    // the result of the next call.
    std::optional<QString> takeLast() {
        if (last.empty())
            return std::nullopt;
        QString text = QString::fromStdString(last);
        last.clear();
        return text;
    }
};

// Off Windows, Automatic ends at the dummy driver just as None does, so resolve has to turn it
// into a concrete system first.
RtMidi::Api rtApiOf(MidiApi api) {
    switch (api) {
    case MidiApi::Alsa: return RtMidi::LINUX_ALSA;
    case MidiApi::Jack: return RtMidi::UNIX_JACK;
#if defined(Q_OS_WIN)
    case MidiApi::Automatic: return RtMidi::WINDOWS_MM;
#endif
    default: return RtMidi::RTMIDI_DUMMY;
    }
}

// Probes by opening the default sequencer and closing it at once. A build without the ALSA check
// answers false, which also rules out ALSA when it was asked for by name.
bool alsaSequencerOpens() {
#if defined(VORN_MIDI_ALSA_CHECK)
    quietSoundLibraries();
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_close(seq);
    return true;
#else
    return false;
#endif
}

bool jackServerRuns() {
#if defined(VORN_MIDI_JACK_CHECK)
    quietSoundLibraries();
    jack_status_t status{};
    // JackNoStartServer keeps the probe from launching a server: it finds one that is running or
    // fails.
    jack_client_t* client = jack_client_open("Vorn-midi-check", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
#else
    return false;
#endif
}

// Settles Automatic to the first system that answers, ALSA before JACK. A system named by the
// caller passes through unprobed, since the constructor probes it.
MidiApi resolve(MidiApi api) {
    if (api != MidiApi::Automatic)
        return api;
#if defined(Q_OS_WIN)
    return MidiApi::Automatic; // WinMM
#else
    if (alsaSequencerOpens())
        return MidiApi::Alsa;
    if (jackServerRuns())
        return MidiApi::Jack;
    return MidiApi::None;
#endif
}

class RtMidiPortService final : public MidiPortService {
public:
    // Failure here does not throw: it leaves m_api at None, and available() then makes the
    // listings empty and the opens refuse.
    explicit RtMidiPortService(MidiApi api) : m_api(api) {
        if (m_api == MidiApi::None)
            return;
        if (m_api == MidiApi::Alsa && !alsaSequencerOpens()) {
            m_api = MidiApi::None;
            return;
        }
        if (m_api == MidiApi::Jack && !jackServerRuns()) {
            m_api = MidiApi::None;
            return;
        }
        try {
            m_listIn = std::make_unique<RtMidiIn>(rtApiOf(m_api), kClientName);
            m_listIn->setErrorCallback(&ErrorSink::take, &m_listErrors);
            m_listOut = std::make_unique<RtMidiOut>(rtApiOf(m_api), kClientName);
            m_listOut->setErrorCallback(&ErrorSink::take, &m_listErrors);
            // A JACK object that could not join says so only when asked.
            m_listErrors.last.clear();
            // The counts themselves are not wanted. Asking for them makes a dead connection put
            // its complaint in the sink, which was emptied just before so that an older warning is
            // not taken for it.
            m_listIn->getPortCount();
            m_listOut->getPortCount();
            if (m_listErrors.takeLast())
                throw RtMidiError("the MIDI system did not answer");
        } catch (const RtMidiError&) {
            // One of the two may have been made before the other failed, so both are dropped.
            m_listIn.reset();
            m_listOut.reset();
            m_api = MidiApi::None;
        }
    }

    ~RtMidiPortService() override {
        m_inputs.clear();
        m_outputs.clear();
    }

    bool available() const override { return m_api != MidiApi::None && m_listIn && m_listOut; }

    QStringList inputs() override { return available() ? namesOf(*m_listIn) : QStringList(); }
    QStringList outputs() override { return available() ? namesOf(*m_listOut) : QStringList(); }

    std::variant<Handle, QString> openInput(int index, Receive receive) override {
        if (!available())
            return notAvailable();
        if (auto gone = serverGone())
            return *gone;
        // Built on the heap because RtMidi keeps the addresses of the port and its error sink;
        // moving the pointer into the hash later leaves both where they are. An early return
        // destroys the port and so undoes what was set up.
        auto port = std::make_unique<Input>();
        port->receive = std::move(receive);
        try {
            port->midi = std::make_unique<RtMidiIn>(rtApiOf(m_api), kClientName);
        } catch (const RtMidiError& e) {
            return QString::fromStdString(e.getMessage());
        }
        port->midi->setErrorCallback(&ErrorSink::take, &port->errors);
        // The index is checked against a fresh count, as ports may have gone since the list was
        // read. With 2 ports, 0 and 1 pass, and -1 or 2 is refused.
        if (index < 0 || unsigned(index) >= port->midi->getPortCount())
            return QStringLiteral("invalid port");
        port->midi->ignoreTypes(false, false, false); // nothing filtered: clock, sensing and sysex too
        // Set before the port opens, so the first message already finds its receiver.
        port->midi->setCallback(&Input::received, port.get());
        port->midi->openPort(unsigned(index), "Vorn input");
        // A failed open may leave a text or merely a closed port, so both are looked at.
        if (auto error = port->errors.takeLast(); error || !port->midi->isPortOpen())
            return error.value_or(QStringLiteral("invalid port"));
        // Inputs and outputs draw from the same counter, so no number names one of each. A failed
        // open uses up none.
        const Handle h = m_next++;
        m_inputs.insert(h, std::shared_ptr<Input>(std::move(port)));
        return h;
    }

    std::variant<Handle, QString> openOutput(int index) override {
        if (!available())
            return notAvailable();
        if (auto gone = serverGone())
            return *gone;
        auto port = std::make_unique<Output>();
        try {
            port->midi = std::make_unique<RtMidiOut>(rtApiOf(m_api), kClientName);
        } catch (const RtMidiError& e) {
            return QString::fromStdString(e.getMessage());
        }
        port->midi->setErrorCallback(&ErrorSink::take, &port->errors);
        if (index < 0 || unsigned(index) >= port->midi->getPortCount())
            return QStringLiteral("invalid port");
        port->midi->openPort(unsigned(index), "Vorn output");
        if (auto error = port->errors.takeLast(); error || !port->midi->isPortOpen())
            return error.value_or(QStringLiteral("invalid port"));
        const Handle h = m_next++;
        m_outputs.insert(h, std::shared_ptr<Output>(std::move(port)));
        return h;
    }

    // An unknown or closed handle gives nothing, the same answer as a message sent without
    // trouble.
    std::optional<QString> send(Handle output, const std::vector<std::uint8_t>& bytes) override {
        const auto port = m_outputs.value(output);
        if (!port)
            return std::nullopt;
        port->midi->sendMessage(bytes.data(), bytes.size());
        return port->errors.takeLast();
    }

    void closeInput(Handle input) override {
        // Taking the port out of the hash leaves this pointer as its owner, so it is destroyed on
        // leaving the if.
        if (const auto port = m_inputs.take(input))
            port->midi->closePort();
    }

    void closeOutput(Handle output) override {
        const auto port = m_outputs.take(output);
        if (!port)
            return;
        // Silences notes still sounding before the port goes, since no note-off can follow through
        // it. Controller 123 is All Notes Off, sent once per channel: channel index 2 gives the
        // bytes 0xB2, 123, 0.
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            const std::uint8_t allNotesOff[3] = {std::uint8_t(0xB0 | channel), 123, 0};
            port->midi->sendMessage(allNotesOff, 3);
        }
        port->midi->closePort();
    }

private:
    struct Input {
        std::unique_ptr<RtMidiIn> midi;
        Receive receive;
        ErrorSink errors;
        // Runs on RtMidi's driver thread, so receive is called there too. The bytes are copied
        // because the message belongs to RtMidi; its time stamp is dropped.
        static void received(double, std::vector<unsigned char>* message, void* self) {
            if (!message || message->empty())
                return;
            const auto* input = static_cast<Input*>(self);
            if (input->receive)
                input->receive(std::vector<std::uint8_t>(message->begin(), message->end()));
        }
        // The port and its driver thread go before the callback they call.
        ~Input() {
            if (midi) {
                midi->cancelCallback();
                midi->closePort();
                // Members are destroyed in reverse order, which would end errors and receive
                // before midi. The explicit reset turns that round, so a late warning or message
                // still finds them alive.
                midi.reset();
            }
        }
    };
    struct Output {
        std::unique_ptr<RtMidiOut> midi;
        ErrorSink errors;
    };

    // Position i in the result is port i of the system, which is the index openInput and
    // openOutput expect.
    QStringList namesOf(RtMidi& midi) {
        QStringList names;
        const unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = midi.getPortName(i);
            if (!name.empty())
                names << cleanPortName(QString::fromStdString(name), m_api);
            else
                names << QString(); // unreadable: kept so indexes stay the system's
        }
        // Complaints about unreadable names are dropped here; the empty name already stands for
        // them.
        m_listErrors.last.clear();
        return names;
    }

    static QString notAvailable() { return QStringLiteral("MIDI is not available on this computer"); }
    // RtMidi's JACK objects join the server as they are made, before an
    // error callback can be set, and would print when it is gone: look first.
    std::optional<QString> serverGone() const {
        // The server may have stopped since the constructor's check, so it is asked again at each
        // open.
        if (m_api == MidiApi::Jack && !jackServerRuns())
            return QStringLiteral("the JACK server is not running");
        return std::nullopt;
    }

    MidiApi m_api;
    std::unique_ptr<RtMidiIn> m_listIn;
    std::unique_ptr<RtMidiOut> m_listOut;
    ErrorSink m_listErrors;
    QHash<Handle, std::shared_ptr<Input>> m_inputs;
    QHash<Handle, std::shared_ptr<Output>> m_outputs;
    Handle m_next = 1;
};

} // namespace

// Strips the number the system adds at the end of a name. For ALSA, "Synth:Synth MIDI 1 20:0"
// becomes "Synth:Synth MIDI 1"; for Automatic on Windows, "Port 2 1" becomes "Port 2". The
// patterns are anchored to the end, so numbers inside a name stay, and JACK names pass unchanged.
QString cleanPortName(const QString& reported, MidiApi api) {
    static const QRegularExpression alsaNumbers(QStringLiteral(" \\d+:\\d+$"));
    static const QRegularExpression windowsIndex(QStringLiteral(" \\d+$"));
    QString name = reported;
    if (api == MidiApi::Alsa)
        name.remove(alsaNumbers);
#if defined(Q_OS_WIN)
    if (api == MidiApi::Automatic)
        name.remove(windowsIndex);
#else
    (void)windowsIndex;
#endif
    return name;
}

// Does not return null for a missing MIDI system: callers ask available() instead.
std::unique_ptr<MidiPortService> createMidiPortService(MidiApi api) {
    return std::make_unique<RtMidiPortService>(resolve(api));
}

} // namespace vorn
