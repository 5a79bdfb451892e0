// MIDI through real ports: a controller made of RtMidi virtual ports (its
// pads an output "Fake Controller:Pad Ctrl", its lights an input) on a JACK
// server each test starts itself, and on the ALSA sequencer where this
// computer has one (skipped elsewhere).

#include "control/control_hub.h"
#include "control/midi.h"
#include "host/midi_bridge.h"

#include "core/library/fixture.h"
#include "support/event_loop.h"
#include "support/fake_player.h"
#include "support/jack_server.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <RtMidi.h>

#include <mutex>

using namespace vorn;
using namespace vorn::control;

namespace {

const QString kPads = QStringLiteral("Fake Controller:Pad Ctrl");
const QString kLights = QStringLiteral("Fake Controller Lights:Pad Lights");

RtMidi::Api rtApi(vorn::MidiApi api) { return api == vorn::MidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// The controller's two sides, and what reached its lights.
struct Controller {
    std::unique_ptr<RtMidiOut> pads;
    std::unique_ptr<RtMidiIn> lights;
    std::mutex lock;
    std::vector<std::vector<unsigned char>> lit;

    explicit Controller(vorn::MidiApi api) {
        pads = std::make_unique<RtMidiOut>(rtApi(api), "Fake Controller");
        pads->openVirtualPort("Pad Ctrl");
        lights = std::make_unique<RtMidiIn>(rtApi(api), "Fake Controller Lights");
        lights->setCallback(&Controller::received, this);
        lights->openVirtualPort("Pad Lights");
    }
    void play(std::vector<unsigned char> bytes) { pads->sendMessage(&bytes); }
    std::size_t litCount() {
        std::lock_guard guard(lock);
        return lit.size();
    }
    static void received(double, std::vector<unsigned char>* m, void* self) {
        auto* c = static_cast<Controller*>(self);
        std::lock_guard guard(c->lock);
        c->lit.push_back(*m);
    }
};

// A new connection in JACK carries data from the next graph cycle on: until
// then the bytes go nowhere, so a first message is sent again until it lands.
bool sendUntil(const std::function<void()>& send, const std::function<bool()>& landed) {
    for (int i = 0; i < 100; ++i) {
        send();
        if (test::runUntil(landed, 50))
            return true;
    }
    return false;
}

// The controller, made again while a server still starting refuses it.
std::unique_ptr<Controller> makeController(vorn::MidiApi api) {
    std::unique_ptr<Controller> made;
    test::runUntil([&] {
        try {
            made = std::make_unique<Controller>(api);
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }, 10000);
    return made;
}

class RealMidiPorts : public ::testing::TestWithParam<vorn::MidiApi> {
protected:
    void SetUp() override {
        if (GetParam() == vorn::MidiApi::Jack) {
            if (test::jackd().isEmpty())
                GTEST_SKIP() << "jackd is not installed";
            ASSERT_TRUE(m_server.start(48000, 64));
            // The server takes a moment to answer.
            ASSERT_TRUE(test::runUntil([&] {
                service = createMidiPortService(vorn::MidiApi::Jack);
                return service->available();
            }, 10000));
        } else {
            service = createMidiPortService(vorn::MidiApi::Alsa);
            if (!service->available())
                GTEST_SKIP() << "this computer has no ALSA sequencer";
        }
    }

    std::unique_ptr<MidiPortService> service;

private:
    test::JackServer m_server;
};

} // namespace

TEST_P(RealMidiPorts, AControllersMessagesArriveWhole) {
    auto controller = makeController(GetParam());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(test::runUntil([&] { return service->inputs().contains(kPads); }));
    EXPECT_TRUE(service->outputs().contains(kLights));

    HostCommandLayer commands;
    HostEvents events;
    registerHostCommands(commands);
    Midi midi(std::move(service), events);
    registerMidiCommands(commands, midi);
    json::object args;
    args["port"] = toJsonString(kPads);
    // On a loaded machine a port just listed may refuse a connection for a
    // moment; the desk tries again at its next look at the ports.
    QString refusal;
    ASSERT_TRUE(test::runUntil([&] {
        const HostResult opened = commands.call("midi_open", args);
        refusal = opened.error();
        return opened.ok();
    })) << refusal.toStdString();

    QStringList got;
    const auto listening = events.listen("midi:message", [&](const json::value& v) {
        got << QString::fromStdString(compactJson(v.as_object().at("bytes")));
    });
    ASSERT_TRUE(sendUntil([&] { controller->play({0xFE}); }, [&] { return !got.isEmpty(); }));
    got.clear();
    controller->play({0x99, 0x24, 0x64});
    controller->play({0xB0, 0x07, 0x40});
    controller->play({0xF8});
    controller->play({0xF0, 0x7E, 0x01, 0xF7});
    // Active sensing from the warm-up may still come in: it is not ours to check.
    ASSERT_TRUE(test::runUntil([&] {
        got.removeAll(QStringLiteral("[254]"));
        return got.size() >= 4;
    }));
    EXPECT_EQ(got, (QStringList{QStringLiteral("[153,36,100]"), QStringLiteral("[176,7,64]"), QStringLiteral("[248]"),
                                QStringLiteral("[240,126,1,247]")}));

    // Its lights take what is sent to them, at the port service.
    auto& ports = midi.service();
    const int index = int(ports.outputs().indexOf(kLights));
    ASSERT_GE(index, 0);
    const auto out = ports.openOutput(index);
    ASSERT_TRUE(std::holds_alternative<MidiPortService::Handle>(out));
    std::optional<QString> sendFailure;
    ASSERT_TRUE(sendUntil([&] { sendFailure = ports.send(std::get<MidiPortService::Handle>(out), {0x90, 0x24, 0x7F}); },
                          [&] { return controller->litCount() >= 1; }));
    EXPECT_EQ(sendFailure, std::nullopt);
    EXPECT_EQ(controller->lit.front(), (std::vector<unsigned char>{0x90, 0x24, 0x7F}));
    ports.closeOutput(std::get<MidiPortService::Handle>(out));
}

TEST_P(RealMidiPorts, APadRunsItsBindingAndIsFoundAgainAfterItsControllerWentAway) {
    auto controller = makeController(GetParam());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(test::runUntil([&] { return service->inputs().contains(kPads); }));

    HostCommandLayer commands;
    HostEvents events;
    registerHostCommands(commands);
    Midi midi(std::move(service), events);
    registerMidiCommands(commands, midi);
    MidiBridge bridge(commands, events);
    VirtualTimerService timers;
    test::FakeDesk desk;
    desk.lib = test::docFromText(QStringLiteral(R"({"version":1,"roots":[],"tracks":{},"playlists":[],
      "scenes":[{"id":"s1","name":"Forest","lanes":[]}],"board":[],"surfaces":[
      {"id":"m1","kind":"midi","name":"Pads","port":"%1","bindings":[
        {"id":"b1","control":"note:36","command":"scene.toggle","args":{"id":"s1"}}]}]})")
                                     .arg(kPads)
                                     .toStdString());
    HubAdapters adapters;
    adapters.midi = std::make_unique<MidiAdapter>(bridge, timers);
    const auto hub = createControlHub(desk.commands, std::move(adapters));
    QCoro::waitFor(hub->setLib(desk.lib));
    QCoro::waitFor(hub->start());
    // A refused first open is tried again at the next look at the ports.
    ASSERT_TRUE(test::runUntil([&] {
        if (hub->state().problems.empty())
            return true;
        timers.advance(MidiAdapter::kPollMs);
        return false;
    })) << hub->state().problems.front().message.toStdString();

    ASSERT_TRUE(sendUntil([&] { controller->play({0x90, 0x24, 0x7F}); }, [&] { return !desk.player.calls.isEmpty(); }));
    EXPECT_EQ(desk.player.takeCalls().front(), QStringLiteral("playScene s1"));

    // Unplugged while in use: the next look at the ports finds it gone.
    controller->play({0xF8});
    controller.reset();
    timers.advance(MidiAdapter::kPollMs);
    ASSERT_EQ(hub->state().problems.size(), 1u);
    EXPECT_EQ(hub->state().problems.front().message, QStringLiteral("no MIDI input named ") + kPads);

    controller = makeController(GetParam());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(test::runUntil([&] { return midi.service().inputs().contains(kPads); }));
    timers.advance(MidiAdapter::kPollMs);
    EXPECT_TRUE(hub->state().problems.empty());
    ASSERT_TRUE(sendUntil([&] { controller->play({0x90, 0x24, 0x7F}); }, [&] { return !desk.player.calls.isEmpty(); }));
    EXPECT_EQ(desk.player.takeCalls().front(), QStringLiteral("playScene s1"));
    QCoro::waitFor(hub->stop());
}

INSTANTIATE_TEST_SUITE_P(Apis, RealMidiPorts, ::testing::Values(vorn::MidiApi::Jack, vorn::MidiApi::Alsa),
                         [](const auto& info) { return info.param == vorn::MidiApi::Jack ? "Jack" : "Alsa"; });
