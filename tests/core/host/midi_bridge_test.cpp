/*
 * Drives the MIDI host commands the way a caller would, by name and with JSON arguments, against
 * fake ports that log what is opened, closed and sent. Commands go through the command layer to
 * Midi and on to the ports; incoming messages travel the other way and come out as "midi:message"
 * events. The tests cover pairing an input with its output, refusal of bad arguments, delivery
 * order, and a computer without MIDI. Two tests leave the fake out: one checks port name cleaning,
 * the other uses the real service for no MIDI system.
 */
#include "host/midi_bridge.h"

#include "support/event_loop.h"
#include "support/fake_midi_ports.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The order of the members matters: midi is declared last and so destroyed first, while the
// commands and events it was set up with still exist. The ports pointer does not own the fake;
// midi does, so it is valid only as long as midi is.
struct Host {
    HostCommandLayer commands;
    HostEvents events;
    test::FakeMidiPorts* ports = nullptr;
    std::unique_ptr<Midi> midi;

    Host() {
        registerHostCommands(commands);
        auto fake = std::make_unique<test::FakeMidiPorts>();
        // The pointer has to be taken before the move, which leaves the local unique_ptr empty.
        ports = fake.get();
        midi = std::make_unique<Midi>(std::move(fake), events);
        registerMidiCommands(commands, *midi);
    }
    // The arguments must be the text of a JSON object, "{}" when there are none.
    HostResult call(const char* command, const char* args) {
        return commands.call(command, json::parse(args).as_object());
    }
    // Turns success into nullopt and failure into its message, so one comparison checks both
    // whether a call failed and why.
    std::optional<QString> failure(const char* command, const char* args) {
        const HostResult r = call(command, args);
        return r.ok() ? std::nullopt : std::optional<QString>(r.error());
    }
};

// Returns an optional so that it compares directly with what failure() gives.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(MidiHost, OpensAnInputWithItsOutputTwinOnceAndSendsThere) {
    Host host;
    // Two inputs differ only in case, and "Keys" has an output that merely begins with its name;
    // neither may be taken for the other.
    host.ports->inputNames = {QStringLiteral("Pad Ctrl"), QStringLiteral("Keys"), QStringLiteral("pad ctrl")};
    host.ports->outputNames = {QStringLiteral("Synth"), QStringLiteral("Pad Ctrl"), QStringLiteral("Keys out")};
    EXPECT_EQ(QString::fromStdString(compactJson(host.call("midi_ports", "{}").value())),
              QStringLiteral(R"({"inputs":["Pad Ctrl","Keys","pad ctrl"],"outputs":["Synth","Pad Ctrl","Keys out"]})"));

    EXPECT_EQ(host.failure("midi_open", R"({"port":"Pad Ctrl"})"), std::nullopt);
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Pad Ctrl"})"), std::nullopt); // twice: one connection
    // One pair of entries after two calls shows that the second open succeeded without touching
    // the ports. The input is opened before its output.
    EXPECT_EQ(host.ports->log, (QStringList{QStringLiteral("open in Pad Ctrl"), QStringLiteral("open out Pad Ctrl")}));
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad Ctrl","bytes":[144,60,127]})"), std::nullopt);
    // Four bytes are accepted here because 240 (F0) starts a system exclusive message; the four
    // bytes starting with 144 further down are refused.
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad Ctrl","bytes":[240,1,2,247]})"), std::nullopt);
    // The fake records bytes in hexadecimal: 144, 60, 127 becomes "90 3c 7f".
    EXPECT_EQ(host.ports->sentTo(QStringLiteral("Pad Ctrl")),
              (QStringList{QStringLiteral("90 3c 7f"), QStringLiteral("f0 01 02 f7")}));
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad Ctrl","bytes":[]})"), text("message to be sent must not be empty"));
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad Ctrl","bytes":[144,60,127,0]})"),
              text("non-sysex message must not be longer than 3 bytes"));

    // An output of another name is no twin: the input opens alone and sends
    // to its name are dropped.
    host.ports->log.clear();
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Keys"})"), std::nullopt);
    EXPECT_EQ(host.ports->log, QStringList{QStringLiteral("open in Keys")});
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Keys","bytes":[144,60,127]})"), std::nullopt);
    // An empty message is an error for "Pad Ctrl" but not here: with no output open for this name,
    // the send is dropped before its length matters.
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Keys","bytes":[]})"), std::nullopt);
    EXPECT_TRUE(host.ports->sentTo(QStringLiteral("Keys")).isEmpty());

    // Names differing in case are other ports; an output alone is no input.
    EXPECT_EQ(host.failure("midi_open", R"({"port":"pad ctrl"})"), std::nullopt);
    // The three are "Pad Ctrl", "Keys" and "pad ctrl".
    EXPECT_EQ(host.ports->openInputs(), 3);
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Synth"})"), text("no MIDI input named Synth"));
    EXPECT_EQ(host.failure("midi_open", R"({"port":""})"), text("no MIDI input named "));

    host.ports->log.clear();
    EXPECT_EQ(host.failure("midi_close", R"({"port":"Pad Ctrl"})"), std::nullopt);
    // Closing a port that was never opened succeeds and leaves no trace in the log.
    EXPECT_EQ(host.failure("midi_close", R"({"port":"Never"})"), std::nullopt);
    EXPECT_EQ(host.ports->log, (QStringList{QStringLiteral("close in Pad Ctrl"), QStringLiteral("close out Pad Ctrl")}));
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad Ctrl","bytes":[144,60,127]})"), std::nullopt);
    // Still the two messages from before the close: a send to a closed port reports success and
    // goes nowhere.
    EXPECT_EQ(host.ports->sentTo(QStringLiteral("Pad Ctrl")).size(), 2);

    // Every port closes with the bridge.
    host.ports->log.clear();
    host.midi->closeAll();
    // Two entries, not four: "Keys" and "pad ctrl" were opened without an output, and "Pad Ctrl"
    // is already closed.
    EXPECT_EQ(host.ports->log.size(), 2);
    EXPECT_EQ(host.ports->openInputs(), 0);
}

TEST(MidiHost, ArgumentsOfTheWrongShapeAreRefusedByName) {
    Host host;
    host.ports->inputNames = host.ports->outputNames = {QStringLiteral("Pad")};
    // The port is really open, output included, so a bad message that slipped past the checks
    // would show up in the sent list examined after the cases.
    ASSERT_EQ(host.failure("midi_open", R"({"port":"Pad"})"), std::nullopt);
    const auto bytesText = text("midi_send: bytes must be a list of integers from 0 to 255");
    struct Case {
        const char* command;
        const char* args;
        std::optional<QString> failure;
    };
    // Values on both sides of the range are tried, 256 and -1. 18446744073709551615 is 2^64 - 1,
    // which would turn into a valid 255 if it were cut down to a byte before the check. 1.5 must
    // be refused and not rounded.
    const Case cases[] = {
        {"midi_open", "{}", text("midi_open: port must be a text")},
        {"midi_open", R"({"port":7})", text("midi_open: port must be a text")},
        {"midi_close", R"({"port":null})", text("midi_close: port must be a text")},
        {"midi_send", R"({"bytes":[1]})", text("midi_send: port must be a text")},
        {"midi_send", R"({"port":"Pad"})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":"90"})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":[144,256,1]})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":[144,-1,1]})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":[144,1.5,1]})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":[144,"a",1]})", bytesText},
        {"midi_send", R"({"port":"Pad","bytes":[144,18446744073709551615,1]})", bytesText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.failure(c.command, c.args), c.failure) << c.command << " " << c.args;
    EXPECT_TRUE(host.ports->sent.empty());

    // Long and non-ASCII names are names like any other.
    const std::string longName(10000, 'x');
    // The name comes back whole in the error, not shortened.
    EXPECT_EQ(host.failure("midi_open", ("{\"port\":\"" + longName + "\"}").c_str()),
              QStringLiteral("no MIDI input named ") + QString::fromStdString(longName));
    host.ports->inputNames << QStringLiteral("Контроллер ü");
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Контроллер ü"})"), std::nullopt);

    // A device that vanished between the listing and the opening.
    host.ports->refuseInput.insert(QStringLiteral("Pad 2"), QStringLiteral("invalid port"));
    // The name is listed, so the open gets past the lookup and fails in the port itself, whose own
    // error text is passed on instead of "no MIDI input named".
    host.ports->inputNames << QStringLiteral("Pad 2");
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Pad 2"})"), text("invalid port"));
}

TEST(MidiHost, EveryMessageReachesTheDeskUnfilteredInOrder) {
    Host host;
    host.ports->inputNames = {QStringLiteral("Pad")};
    ASSERT_EQ(host.failure("midi_open", R"({"port":"Pad"})"), std::nullopt);
    QStringList got;
    const auto listening = host.events.listen("midi:message", [&](const json::value& v) { got << QString::fromStdString(compactJson(v)); });
    // 102400 bytes in all, with the start byte F0 and the end byte F7 included in that number.
    std::vector<std::uint8_t> sysex(100 * 1024, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    // Clock (F8), active sensing (FE) and system exclusive are the kinds that MIDI libraries often
    // drop by default, so they are mixed in with ordinary messages.
    host.ports->play(QStringLiteral("Pad"), {{0x99, 0x24, 0x64}, {0xB0, 7, 127}, {0xF8}, {0xFE}, {0xF0, 1, 2, 0xF7}, sysex});
    // Delivery is awaited through the event loop, and the checks by index below rely on all six
    // having arrived.
    ASSERT_TRUE(test::runUntil([&] { return got.size() == 6; }));
    EXPECT_EQ(got[0], QStringLiteral(R"({"port":"Pad","bytes":[153,36,100]})"));
    EXPECT_EQ(got[1], QStringLiteral(R"({"port":"Pad","bytes":[176,7,127]})"));
    EXPECT_EQ(got[2], QStringLiteral(R"({"port":"Pad","bytes":[248]})"));
    EXPECT_EQ(got[3], QStringLiteral(R"({"port":"Pad","bytes":[254]})"));
    EXPECT_EQ(got[4], QStringLiteral(R"({"port":"Pad","bytes":[240,1,2,247]})"));
    // F0 is 240 and 0x11 is 17 in the decimal list, so the long message is recognised by its
    // opening bytes.
    EXPECT_TRUE(got[5].startsWith(QStringLiteral(R"({"port":"Pad","bytes":[240,17,17,)")));
}

TEST(MidiHost, WithoutMidiThereAreNoPortsAndNothingOpens) {
    Host host;
    // Set after construction, so availability has to be looked up when a command is called and not
    // remembered from the start.
    host.ports->midiPresent = false;
    EXPECT_EQ(QString::fromStdString(compactJson(host.call("midi_ports", "{}").value())), QStringLiteral(R"({"inputs":[],"outputs":[]})"));
    EXPECT_EQ(host.failure("midi_open", R"({"port":"Pad"})"), text("MIDI is not available on this computer"));
    // Only opening is an error without MIDI. Closing and sending succeed and do nothing, just as
    // for a port that is not open.
    EXPECT_EQ(host.failure("midi_close", R"({"port":"Pad"})"), std::nullopt);
    EXPECT_EQ(host.failure("midi_send", R"({"port":"Pad","bytes":[144,1,1]})"), std::nullopt);
}

TEST(MidiHost, PortNamesLoseTheNumbersThatChangeOnReplugging) {
    // Only the trailing client and port numbers, " 24:0", are removed; the "1" in "MIDI 1" belongs
    // to the name and stays.
    EXPECT_EQ(cleanPortName(QStringLiteral("Pad Ctrl:Pad Ctrl MIDI 1 24:0"), MidiApi::Alsa),
              QStringLiteral("Pad Ctrl:Pad Ctrl MIDI 1"));
    EXPECT_EQ(cleanPortName(QStringLiteral("Midi Through:Midi Through Port-0 14:0"), MidiApi::Alsa),
              QStringLiteral("Midi Through:Midi Through Port-0"));
    EXPECT_EQ(cleanPortName(QStringLiteral("Fake Controller:Pad Ctrl"), MidiApi::Jack),
              QStringLiteral("Fake Controller:Pad Ctrl"));
    // The same kind of ending is kept under JACK: the cleaning depends on the API given, not on
    // how the name looks.
    EXPECT_EQ(cleanPortName(QStringLiteral("Launchpad 24:0"), MidiApi::Jack), QStringLiteral("Launchpad 24:0"));
}

TEST(MidiHost, AComputerWithoutAnyMidiSystemListsNothingAndSaysSo) {
    HostCommandLayer commands;
    HostEvents events;
    registerHostCommands(commands);
    // Uses the service the program itself creates for this case, so its answers can be held
    // against those of the fake with midiPresent turned off.
    Midi midi(createMidiPortService(MidiApi::None), events);
    registerMidiCommands(commands, midi);
    EXPECT_FALSE(midi.service().available());
    EXPECT_EQ(QString::fromStdString(compactJson(commands.call("midi_ports").value())),
              QStringLiteral(R"({"inputs":[],"outputs":[]})"));
    json::object args;
    args["port"] = "Pad";
    // The same text as the fake gives in the test without MIDI, so callers see one message for
    // both.
    EXPECT_EQ(commands.call("midi_open", args).error(), QStringLiteral("MIDI is not available on this computer"));
}
