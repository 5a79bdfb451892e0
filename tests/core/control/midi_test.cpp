/*
 * Checks the path from MIDI bytes to desk commands and from the player's state back to the lights
 * on a controller. The byte functions are tested with tables. The adapter tests then build a desk
 * with the real MIDI adapter and host bridge over fake ports: a message played on a port becomes a
 * command on a fake player, and a change of the player's rows becomes note messages sent to the
 * port. Time is virtual, so polling for controllers happens only when a test advances the timers.
 */
#include "control/control_hub.h"
#include "control/midi.h"
#include "host/midi_bridge.h"

#include "core/control/fake_adapter.h"
#include "core/library/fixture.h"
#include "support/event_loop.h"
#include "support/fake_midi_ports.h"
#include "support/fake_player.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace vorn;
using namespace vorn::control;

namespace {

std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }
using Bytes = std::array<std::uint8_t, 3>;

} // namespace

TEST(MidiMessages, PadsAndFadersAreReadAndOnlyNotesAreLit) {
    struct Read {
        std::vector<std::uint8_t> bytes;
        std::optional<MidiControl> control;
    };
    // The upper half of the first byte tells the kind of message and the lower half the channel,
    // which is ignored: 0x99 and 0x90 both read as notes. Note 0x24 is 36. A fader's value is its
    // data byte over 127, so 0x40 gives 64/127, about 0.504. Bytes after the first message are not
    // read.
    const Read reads[] = {
        {{0x99, 0x24, 0x64}, MidiControl{QStringLiteral("note:36"), std::nullopt}},
        {{0x90, 0x24, 0x00}, std::nullopt}, // a note-on without velocity is a release
        {{0x80, 0x24, 0x40}, std::nullopt},
        {{0xB0, 0x07, 0x7F}, MidiControl{QStringLiteral("cc:7"), 1.0}},
        {{0xB3, 0x07, 0x00}, MidiControl{QStringLiteral("cc:7"), 0.0}},
        {{0xB0, 0x07, 0x40}, MidiControl{QStringLiteral("cc:7"), 64.0 / 127.0}},
        {{0x90, 0x24, 0x64, 0x55, 0x01}, MidiControl{QStringLiteral("note:36"), std::nullopt}},
        {{0xC0, 0x05}, std::nullopt}, // a program change
        {{0xE0, 0x00, 0x40}, std::nullopt},
        {{0xF8}, std::nullopt},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& r : reads)
        EXPECT_EQ(parseMidiMessage(r.bytes), r.control) << r.bytes.size();

    const ControlDisplay lit{QStringLiteral("Forest"), std::nullopt, true, std::nullopt};
    const ControlDisplay dark{QStringLiteral("Forest"), std::nullopt, false, std::nullopt};
    struct Feedback {
        const char* control;
        std::optional<ControlDisplay> display;
        int lit;
        std::optional<Bytes> bytes;
    };
    // A lit note is a note-on with the velocity capped at 127; dark or without a display it is a
    // note-off. The note number must be plain decimal from 0 to 127 without a leading zero, behind
    // a lower-case "note:". Other controls give no bytes, so nothing is sent for them.
    const Feedback feedbacks[] = {
        {"note:36", lit, 127, Bytes{0x90, 0x24, 0x7F}},
        {"note:36", lit, 5, Bytes{0x90, 0x24, 0x05}},
        {"note:36", lit, 300, Bytes{0x90, 0x24, 0x7F}}, // never a status byte as data
        {"note:36", dark, 127, Bytes{0x80, 0x24, 0x00}},
        {"note:36", std::nullopt, 127, Bytes{0x80, 0x24, 0x00}},
        {"note:0", lit, 127, Bytes{0x90, 0x00, 0x7F}},
        {"note:127", lit, 127, Bytes{0x90, 0x7F, 0x7F}},
        {"cc:7", lit, 127, std::nullopt},
        {"note:200", lit, 127, std::nullopt},
        {"note:-1", lit, 127, std::nullopt},
        {"note:36x", lit, 127, std::nullopt},
        {"note:036", lit, 127, std::nullopt},
        {"note:", lit, 127, std::nullopt},
        {"Note:36", lit, 127, std::nullopt},
    };
    for (const auto& f : feedbacks)
        EXPECT_EQ(feedbackBytes(QString::fromLatin1(f.control), f.display, f.lit), f.bytes) << f.control;

    // A control that cannot be read is shown as it is stored, so a bad binding can still be
    // recognized.
    EXPECT_EQ(controlName(QStringLiteral("note:36")), QStringLiteral("Note 36"));
    EXPECT_EQ(controlName(QStringLiteral("cc:7")), QStringLiteral("CC 7"));
    EXPECT_EQ(controlName(QStringLiteral("note:200")), QStringLiteral("note:200"));
    EXPECT_EQ(controlName(QString()), QString());

    Surface s;
    // The comma sets s.lit before litOf reads it. Values outside 1 to 127 are replaced by 127, not
    // moved to the nearest end: 0 and -5 also give 127.
    for (const auto& [given, lit] : std::vector<std::pair<std::optional<int>, int>>{
             {std::nullopt, 127}, {100, 100}, {1, 1}, {0, 127}, {128, 127}, {-5, 127}})
        EXPECT_EQ((s.lit = given, litOf(s)), lit);
    // Not a whole number in the file: no velocity at all, and the text kept.
    const Doc doc = test::docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[],"surfaces":[{"id":"m1","kind":"midi","name":"Pads","lit":64.5}]})");
    EXPECT_EQ(doc->surfaces->front()->lit, std::nullopt);
    EXPECT_EQ(litOf(*doc->surfaces->front()), 127);
}

namespace {

// The desk's hub with its MIDI adapter over the host's bridge, on ports
// that exist only in the test.
struct MidiDesk {
    // The order of these members matters. The bridge is built from commands and events, and the
    // hub comes last so that it is destroyed first, while the bridge, the timers and the ports its
    // adapters use still exist.
    HostCommandLayer commands;
    HostEvents events;
    // Not owned: the ports belong to midi, which takes them over in the constructor.
    test::FakeMidiPorts* ports = nullptr;
    std::unique_ptr<Midi> midi;
    MidiBridge bridge{commands, events};
    VirtualTimerService timers;
    test::FakeDesk desk;
    // Not owned either: the hub holds this adapter.
    test::FakeAdapter* remote = nullptr;
    std::unique_ptr<ControlHub> hub;

    MidiDesk() {
        registerHostCommands(commands);
        auto fake = std::make_unique<test::FakeMidiPorts>();
        // The plain pointer is taken before the move below empties the unique_ptr.
        ports = fake.get();
        midi = std::make_unique<Midi>(std::move(fake), events);
        registerMidiCommands(commands, *midi);
        ports->inputNames = ports->outputNames = {QStringLiteral("Pad"), QStringLiteral("Keys")};
        HubAdapters adapters;
        adapters.midi = std::make_unique<MidiAdapter>(bridge, timers);
        auto fakeRemote = std::make_unique<test::FakeAdapter>(QStringLiteral("remote"), timers);
        remote = fakeRemote.get();
        adapters.remote = std::move(fakeRemote);
        hub = createControlHub(desk.commands, std::move(adapters));
    }
    // Waits until the adapters are closed, which must happen while the other members are still
    // alive.
    ~MidiDesk() { QCoro::waitFor(hub->stop()); }

    void setLib(const char* surfaces) {
        // The desk's own copy is replaced before the hub is told, so commands and bindings work on
        // the same library. Scenes s1 and s2 exist for the bindings to toggle.
        desk.lib = test::docFromText(QStringLiteral(R"({"version":1,"roots":[],"tracks":{},"playlists":[],
          "scenes":[{"id":"s1","name":"Forest","lanes":[]},{"id":"s2","name":"Storm","lanes":[]}],"board":[],
          "surfaces":%1})")
                                         .arg(QString::fromUtf8(surfaces))
                                         .toUtf8()
                                         .toStdString());
        QCoro::waitFor(hub->setLib(desk.lib));
    }
    void play(const char* port, std::vector<std::vector<std::uint8_t>> messages) {
        ports->play(QString::fromLatin1(port), messages);
        QCoreApplication::processEvents(); // the events are delivered on the desk thread
    }
    QStringList takeSent(const char* port) {
        QStringList out = ports->sentTo(QString::fromLatin1(port));
        // Clears what was sent to every port, not just the one asked for; read the other ports
        // first.
        ports->sent.clear();
        return out;
    }
};

// Both surfaces use the port Pad and both bind note 36, to different scenes. The first lights at
// velocity 100, the second sets none and gets 127. Note 200 is out of range and must lead to
// nothing.
const char* const kTwoOnPad = R"([
  {"id":"m1","kind":"midi","name":"Pads","port":"Pad","lit":100,"bindings":[
    {"id":"b1","control":"note:36","command":"scene.toggle","args":{"id":"s1"}},
    {"id":"b2","control":"note:37","command":"scene.toggle","args":{"id":"s2"}},
    {"id":"b3","control":"note:50","command":"master.nudge","args":{"delta":0.05}},
    {"id":"b4","control":"cc:7","command":"master.set","args":{}}]},
  {"id":"m2","kind":"midi","name":"More pads","port":"Pad","bindings":[
    {"id":"b5","control":"note:36","command":"scene.toggle","args":{"id":"s2"}},
    {"id":"b6","control":"note:200","command":"scene.toggle","args":{"id":"s2"}}]}])";

} // namespace

TEST(MidiAdapter, TwoSurfacesOnOnePortTakeEveryPressAndLightTheirPads) {
    MidiDesk d;
    d.setLib(kTwoOnPad);
    QCoro::waitFor(d.hub->start());
    // Two surfaces share the port, yet it is opened only once in each direction.
    EXPECT_EQ(d.ports->log, (QStringList{QStringLiteral("open in Pad"), QStringLiteral("open out Pad")}));
    EXPECT_TRUE(d.hub->state().problems.empty());
    // The whole picture once, whatever was there: every note dark.
    EXPECT_EQ(d.takeSent("Pad"), (QStringList{QStringLiteral("80 24 00"), QStringLiteral("80 25 00"),
                                              QStringLiteral("80 32 00")}));

    // Only the first message counts: it is note 36 and starts a scene for each surface. The
    // release and the clock byte are ignored. The last is note 72, which is 200 cut to seven bits,
    // and must not trigger the binding for note 200.
    d.play("Pad", {{0x99, 0x24, 0x64}, {0x90, 0x24, 0x00}, {0xF8}, {0x90, 200 - 128, 1}});
    EXPECT_EQ(d.desk.player.takeCalls(), (QStringList{QStringLiteral("playScene s1"), QStringLiteral("playScene s2")}));

    // Forest sounds: its pad lights at the surface's velocity; Storm's on the
    // other surface shares the note and stays dark.
    d.desk.player.setRows({test::laneRow("s1", "l1")});
    // 0x64 is the velocity 100 of the first surface.
    EXPECT_EQ(d.takeSent("Pad"), QStringList{QStringLiteral("90 24 64")});

    // The master moving changes the nudge pad's display, not its bytes:
    // nothing goes to the controller while the fader sweeps.
    for (int v = 0; v < 128; ++v) {
        d.play("Pad", {{0xB0, 7, std::uint8_t(v)}});
        // The test moves the master itself, so the displays are refreshed after each fader step.
        d.desk.player.put([&](PlayerState& s) { s.master = v / 127.0; });
    }
    EXPECT_TRUE(d.takeSent("Pad").isEmpty());
    // The fader's 128 steps each reached the player, so the silence towards the controller is not
    // due to lost messages.
    EXPECT_EQ(d.desk.player.takeCalls().size(), 128);
}

TEST(MidiAdapter, APortChangeMovesTheLightsAndUnboundPadsGoDark) {
    MidiDesk d;
    d.setLib(kTwoOnPad);
    QCoro::waitFor(d.hub->start());
    d.desk.player.setRows({test::laneRow("s1", "l1")});
    // Throws away the first picture and Forest's light, so that later checks see only what the
    // port change sends.
    d.takeSent("Pad");
    d.ports->log.clear();

    // Pads moves to the Keys controller; More pads keeps Pad, where Forest's
    // note is no longer bound.
    d.setLib(R"([
      {"id":"m1","kind":"midi","name":"Pads","port":"Keys","bindings":[
        {"id":"b1","control":"note:36","command":"scene.toggle","args":{"id":"s1"}}]},
      {"id":"m2","kind":"midi","name":"More pads","port":"Pad","bindings":[
        {"id":"b5","control":"note:38","command":"scene.toggle","args":{"id":"s2"}}]}])");
    // Pad is neither closed nor reopened, because the second surface still uses it.
    EXPECT_EQ(d.ports->log, (QStringList{QStringLiteral("open in Keys"), QStringLiteral("open out Keys")}));
    // This library gives the surface no velocity, so Forest lights at 127, which is 7f.
    EXPECT_EQ(d.ports->sentTo(QStringLiteral("Keys")), QStringList{QStringLiteral("90 24 7f")});
    // Note 36 was lit and is now unbound, so it is turned off; note 38 is new and starts dark.
    // Notes 37 and 50 were dark already and need no message.
    EXPECT_EQ(d.ports->sentTo(QStringLiteral("Pad")),
              (QStringList{QStringLiteral("80 24 00"), QStringLiteral("80 26 00")}));
    d.ports->sent.clear();

    // The last surface on Pad goes: the port closes (and the close turns its
    // notes off); a cc binding gets no feedback.
    d.ports->log.clear();
    d.setLib(R"([{"id":"m1","kind":"midi","name":"Pads","port":"Keys","bindings":[
        {"id":"b1","control":"cc:36","command":"scene.toggle","args":{"id":"s1"}}]}])");
    EXPECT_EQ(d.ports->log, (QStringList{QStringLiteral("close in Pad"), QStringLiteral("close out Pad")}));
    EXPECT_EQ(d.takeSent("Keys"), QStringList{QStringLiteral("80 24 00")}); // rebound to a cc: the note goes dark
    EXPECT_TRUE(d.ports->sentTo(QStringLiteral("Pad")).isEmpty());
}

TEST(MidiAdapter, AControllerPluggedOutAndBackIsFoundAgainWithItsLights) {
    MidiDesk d;
    d.setLib(kTwoOnPad);
    QCoro::waitFor(d.hub->start());
    d.desk.player.setRows({test::laneRow("s1", "l1")});
    d.takeSent("Pad");

    d.ports->inputNames.removeAll(QStringLiteral("Pad"));
    d.ports->outputNames.removeAll(QStringLiteral("Pad"));
    // The adapter notices a missing controller only when it polls, so the clock has to move by a
    // full interval.
    d.timers.advance(MidiAdapter::kPollMs);
    // The problem is reported for each surface, not once for the port they share.
    const std::vector<control::Problem> gone{
        {text("m1"), std::nullopt, std::nullopt, QStringLiteral("no MIDI input named Pad")},
        {text("m2"), std::nullopt, std::nullopt, QStringLiteral("no MIDI input named Pad")}};
    EXPECT_EQ(d.hub->state().problems, gone);
    EXPECT_EQ(d.midi->service().inputs().size(), 1);

    // While it is away Storm starts too: kept for when it is back.
    d.desk.player.setRows({test::laneRow("s1", "l1"), test::laneRow("s2", "l1")});
    d.timers.advance(MidiAdapter::kPollMs);
    EXPECT_EQ(d.hub->state().problems, gone);
    // Remembered to show below that a replug sends nothing to remote clients.
    const auto remoteSends = d.remote->sent.size();

    d.ports->inputNames << QStringLiteral("Pad");
    d.ports->outputNames << QStringLiteral("Pad");
    d.timers.advance(MidiAdapter::kPollMs);
    EXPECT_TRUE(d.hub->state().problems.empty());
    // The whole picture is painted again, with Storm now lit. Note 36 goes out twice: first at 100
    // for Forest on the first surface, then at 127 for Storm on the second, whose later message
    // decides the light.
    EXPECT_EQ(d.takeSent("Pad"), (QStringList{QStringLiteral("90 24 64"), QStringLiteral("90 25 64"),
                                              QStringLiteral("80 32 00"), QStringLiteral("90 24 7f")}));
    EXPECT_EQ(d.remote->sent.size(), remoteSends); // no catalogue for a replug
    d.play("Pad", {{0x90, 0x25, 0x40}});
    // The press arrives, so the input was opened again too. Storm is playing, so the toggle on
    // note 37 stops its lane.
    EXPECT_EQ(d.desk.player.takeCalls(), QStringList{QStringLiteral("stop sc-s2-l1")});
}

TEST(MidiAdapter, WithoutMidiASurfaceNamingAPortSaysSo) {
    MidiDesk d;
    d.ports->midiPresent = false;
    // The second surface names no port and so has no problem to report.
    d.setLib(R"([{"id":"m1","kind":"midi","name":"Pads","port":"Pad","bindings":[]},
                 {"id":"m2","kind":"midi","name":"Nothing","port":null,"bindings":[]}])");
    QCoro::waitFor(d.hub->start());
    EXPECT_EQ(d.hub->state().problems,
              (std::vector<control::Problem>{{text("m1"), std::nullopt, std::nullopt,
                                     QStringLiteral("MIDI is not available on this computer")}}));
    d.timers.advance(MidiAdapter::kPollMs * 3);
    // Three more polls must not add the same problem again.
    EXPECT_EQ(d.hub->state().problems.size(), 1u);
    EXPECT_TRUE(QCoro::waitFor(d.hub->ports()).inputs.isEmpty());
}
