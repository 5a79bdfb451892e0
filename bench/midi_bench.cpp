// MIDI controllers end to end: the host's bridge, the MIDI adapter, the hub,
// its commands and a real player on the null driver, behind a player that
// stamps each call.
// On a port service that exists only here, messages posted from a thread of
// their own as a driver does:
//   note_to_player_us      a note-on bound to "pad.fire" until the player's call;
//   state_to_feedback_us   a player state until the lit pad's bytes reach the port;
//   sweep_*                128 control changes on "master.set", with 16 pads on
//                          the master's steps and one remote: feedback sends (none:
//                          the pads show the same), messages to the remote, time;
//   clock_busy_pct         5,000 clock bytes a second for 2 s: the desk thread's share.
// Over a JACK server of its own (dummy backend, 64-frame periods; skipped
// without jackd), a controller of RtMidi virtual ports:
//   jack_note_to_player_ms a note-on until the player's call;
//   jack_note_to_sound_ms  until the pad's first sample at the playback ports.
// Usage: bench_midi [NOTES] (default 500).

#include "control/control_hub.h"
#include "control/command_player.h"
#include "control/midi.h"
#include "host/midi_bridge.h"
#include "playback/engine.h"
#include "playback/player.h"
#include "util/timer_service.h"

#include "bench_support.h"
#include "jack_bench.h"
#include "support/fake_midi_ports.h"

#include <RtMidi.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

using namespace vorn;
using namespace vorn::control;

namespace {

using bench::Clock;
using bench::percentile;
using bench::runUntil;

double usBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The desk's player, stamping each call; the bench may also lay rows of its
// own over what the player publishes, to light a pad.
class StampingPlayer final : public CommandPlayer, public Observable<PlayerState> {
public:
    // Counts the stamped calls alone: scene, playlist, pad and master. The bench reads it before
    // an action and waits for it to grow.
    std::atomic<long> calls{0};
    Clock::time_point lastCall;
    // When set, it takes the place of the real player's playPad; the JACK run uses it to sound the
    // pad on its own engine.
    std::function<void(const ChannelKey&)> onPad; // what a pad press sounds, when given

    explicit StampingPlayer(CommandPlayer& real) : m_real(real) {
        // Keeps the player's latest state apart from the one published here, so rows laid over it
        // can be taken off again without asking the player.
        m_off = m_real.follow([this](const PlayerState& s) {
            m_base = s;
            republish();
        });
    }
    // Rows shown in place of the player's, or none to show the player's again.
    void showRows(std::optional<std::vector<RowPtr>> rows) {
        m_rows = std::move(rows);
        republish();
    }

    const PlayerState& playerState() const override { return state(); }
    // Followers subscribe to this object and not to the real player, so the hub sees the rows the
    // bench lays over.
    Subscription follow(CommandPlayer::Listener listener) override { return subscribe(std::move(listener)); }
    void playScene(const Doc& lib, const Ptr<Scene>& scene) override {
        // Stamped before the call is passed on, so the measured time ends when the command arrives
        // and leaves out the player's own work.
        stamp();
        m_real.playScene(lib, scene);
    }
    void playPlaylist(const Doc& lib, const Ptr<Playlist>& p) override {
        stamp();
        m_real.playPlaylist(lib, p);
    }
    void playPad(const Doc& lib, const Ptr<Pad>& pad) override {
        stamp();
        // stamp() has just raised the count, so each press gets a voice key of its own: two
        // presses of d0 as the first two calls give voices "1" and "2".
        if (onPad)
            onPad(ChannelKey::padVoice(pad->id, QString::number(calls.load())));
        else
            m_real.playPad(lib, pad);
    }
    using CommandPlayer::stop;
    void stop(const ChannelKey& key, double fadeS) override { m_real.stop(key, fadeS); }
    void skip(const ChannelKey& key) override { m_real.skip(key); }
    void pause(const ChannelKey& key) override { m_real.pause(key); }
    void resume(const ChannelKey& key) override { m_real.resume(key); }
    void setVolume(const ChannelKey& key, double level) override { m_real.setVolume(key, level); }
    void preview(const Doc& lib, const Ptr<Track>& track) override { m_real.preview(lib, track); }
    void stopPreview() override { m_real.stopPreview(); }
    void pauseAll() override { m_real.pauseAll(); }
    void resumeAll() override { m_real.resumeAll(); }
    void stopAll() override { m_real.stopAll(); }
    void setMaster(double level) override {
        stamp();
        m_real.setMaster(level);
    }

private:
    void stamp() {
        // The time is written before the count grows, so whoever sees the new count finds the
        // stamp that belongs to it.
        lastCall = Clock::now();
        ++calls;
    }
    void republish() {
        publish([&](PlayerState& s) {
            // Starts from the player's state each time, so the master and the rest stay the
            // player's even while the rows are replaced.
            s = m_base;
            if (m_rows)
                s.channels = std::make_shared<const std::vector<RowPtr>>(*m_rows);
        });
    }
    CommandPlayer& m_real;
    PlayerState m_base;
    // No value and an empty list differ: no value shows the player's own rows, an empty list shows
    // that nothing plays.
    std::optional<std::vector<RowPtr>> m_rows;
    Subscription m_off;
};

// A remote that counts what the hub sends it.
class CountingRemote final : public Adapter {
public:
    long messages = 0;
    QString kind() const override { return QStringLiteral("remote"); }
    void send(std::optional<quint64>, const QByteArray&) override { ++messages; }
};

// Sixteen pads on notes 36 to 51, a fader on cc 7 for the master, sixteen
// pads on notes 60 to 75 stepping the master, and a pad on note 80 for a scene.
Doc benchLibrary(const QString& port) {
    auto board = std::make_shared<std::vector<Ptr<Pad>>>();
    auto bindings = std::make_shared<std::vector<Ptr<Binding>>>();
    const auto bind = [&](QString control, const char* command, std::optional<QString> id, json::object args = {}) {
        Binding b;
        // The id is the list's size before the push. The loop below adds two bindings a turn, so
        // pad i gets b(2i) and its nudge b(2i+1); the fader is b32 and the scene b33.
        b.id = QStringLiteral("b%1").arg(bindings->size());
        b.control = std::move(control);
        b.command = QString::fromLatin1(command);
        b.args = std::move(args);
        if (id)
            b.args["id"] = toJsonString(*id);
        bindings->push_back(std::make_shared<const Binding>(std::move(b)));
    };
    for (int i = 0; i < 16; ++i) {
        Pad pad;
        pad.id = QStringLiteral("d%1").arg(i);
        pad.name = QStringLiteral("Pad %1").arg(i);
        board->push_back(std::make_shared<const Pad>(std::move(pad)));
        bind(QStringLiteral("note:%1").arg(36 + i), "pad.fire", QStringLiteral("d%1").arg(i));
        // Even notes step the master down and odd ones up: 60 gives -0.05, 61 gives 0.05.
        bind(QStringLiteral("note:%1").arg(60 + i), "master.nudge", std::nullopt,
             json::object{{"delta", i % 2 ? 0.05 : -0.05}});
    }
    bind(QStringLiteral("cc:7"), "master.set", std::nullopt);
    bind(QStringLiteral("note:80"), "scene.toggle", QStringLiteral("s0"));
    Scene scene;
    scene.id = QStringLiteral("s0");
    scene.name = QStringLiteral("Forest");
    Surface s;
    s.id = QStringLiteral("m1");
    s.kind = QStringLiteral("midi");
    s.name = QStringLiteral("Pads");
    // Has to be the name under which the port service lists the port: "Pad" on the fake ports,
    // client and port joined by a colon over JACK.
    s.port = port;
    s.bindings = bindings;
    auto doc = std::make_shared<LibraryDocument>();
    doc->board = board;
    doc->scenes = std::make_shared<std::vector<Ptr<Scene>>>(1, std::make_shared<const Scene>(std::move(scene)));
    doc->surfaces = std::make_shared<std::vector<Ptr<Surface>>>(1, std::make_shared<const Surface>(std::move(s)));
    return doc;
}

// A thread that plays messages into a receive callback, as a MIDI driver does.
class Driver {
public:
    explicit Driver(MidiPortService::Receive receive) : m_receive(std::move(receive)), m_thread([this] { run(); }) {}
    // The thread looks at the flag between batches, not between messages, so a batch being played
    // is finished before the join returns.
    ~Driver() {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Plays the messages now; gives the time the first one went.
    Clock::time_point play(std::vector<std::vector<std::uint8_t>> messages, std::chrono::microseconds gap = {}) {
        // Hands the batch over and waits until the thread has taken it and stamped the start. It
        // returns while messages may still be going out; done() tells when they are through. The
        // list must not be empty, since the thread does not wake for an empty one and this wait
        // would not end.
        std::unique_lock guard(m_lock);
        m_messages = std::move(messages);
        m_gap = gap;
        // Cleared before the thread can take the batch, so a done() asked right after play() does
        // not report the batch before.
        m_done = false;
        m_wake.notify_one();
        m_wake.wait(guard, [&] { return m_started; });
        m_started = false;
        return m_firstAt;
    }
    bool done() {
        std::lock_guard guard(m_lock);
        return m_done;
    }

private:
    void run() {
        std::unique_lock guard(m_lock);
        while (true) {
            // The condition is tested before sleeping, so a batch handed over before the thread
            // gets here is not missed.
            m_wake.wait(guard, [&] { return m_quit || !m_messages.empty(); });
            if (m_quit)
                return;
            auto messages = std::move(m_messages);
            m_messages.clear();
            const auto gap = m_gap;
            m_firstAt = Clock::now();
            m_started = true;
            // Messages go out without the lock, so the desk thread can ask done() while a long
            // batch is still playing.
            guard.unlock();
            m_wake.notify_all();
            auto next = Clock::now();
            for (auto& m : messages) {
                if (gap.count() > 0) {
                    // Spins rather than sleeps, as a sleep could overshoot a gap as short as 200
                    // µs. The cost falls on this thread and not on the desk's.
                    while (Clock::now() < next)
                        std::this_thread::yield();
                    // Counts from the planned time, not from now, so one late message does not
                    // delay the rest: 10,000 messages at 200 µs still take about 2 s.
                    next += gap;
                }
                m_receive(std::move(m));
            }
            guard.lock();
            // Says that the callback has returned for the last message, not that the desk has
            // handled it. Callers that need the effect wait for that as well.
            m_done = true;
        }
    }
    MidiPortService::Receive m_receive;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::vector<std::uint8_t>> m_messages;
    std::chrono::microseconds m_gap{};
    Clock::time_point m_firstAt;
    // Set by the thread and cleared by play(), so that the next play() waits for its own start.
    bool m_started = false;
    bool m_done = true;
    bool m_quit = false;
    // Declared last, because the thread starts in the constructor and uses the members above at
    // once; they have to be initialised by then.
    std::thread m_thread;
};

// CPU time of the calling thread alone. Both readings must come from the desk thread, and the
// driver's spinning stays out of them.
double threadCpuS() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A figure still at -1 was not measured: a run that gives up returns what it has, and main prints
// it as it stands.
struct FakeFigures {
    double noteP50 = -1, noteP99 = -1, stateP50 = -1, stateP99 = -1;
    long sweepSends = -1, sweepRemote = -1;
    double sweepMs = -1, clockBusyPct = -1;
};

FakeFigures onFakePorts(int notes) {
    FakeFigures f;
    QtTimerService timers;
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null); });
    PlayerCommands real(player);
    StampingPlayer stamping(real);
    HostCommandLayer commands;
    HostEvents events;
    registerHostCommands(commands);
    auto owned = std::make_unique<test::FakeMidiPorts>();
    // Taken before the service moves into Midi, so the bench can still reach the ports to play
    // into them and watch what is sent.
    test::FakeMidiPorts& ports = *owned;
    ports.inputNames = ports.outputNames = {QStringLiteral("Pad")};
    Midi midi(std::move(owned), events);
    registerMidiCommands(commands, midi);
    MidiBridge bridge(commands, events);
    Doc lib = benchLibrary(QStringLiteral("Pad"));
    // Reads the variable through a reference at each request, so lib has to outlive the commands.
    DeskCommands desk(stamping, [&lib] { return lib; });
    HubAdapters adapters;
    adapters.midi = std::make_unique<MidiAdapter>(bridge, timers);
    auto remoteOwned = std::make_unique<CountingRemote>();
    CountingRemote& remote = *remoteOwned;
    adapters.remote = std::move(remoteOwned);
    const auto hub = createControlHub(desk, std::move(adapters));
    QCoro::waitFor(hub->setLib(lib));
    QCoro::waitFor(hub->start());

    // Declared after the hub, the bridge and the ports, so it is destroyed before them: on an
    // early return too, the thread is joined while its receiver still exists.
    Driver driver(ports.receiverOf(QStringLiteral("Pad")));
    std::vector<double> noteUs;
    for (int i = 0; i < notes; ++i) {
        // Read before the note is played, so that a quick answer still counts as new.
        const long before = stamping.calls;
        // Note-ons at velocity 100, going round the sixteen pads: i = 17 plays note 37, bound to
        // d1.
        const auto t0 = driver.play({{0x90, std::uint8_t(36 + i % 16), 100}});
        if (!runUntil([&] { return stamping.calls > before; }))
            return f;
        noteUs.push_back(usBetween(t0, stamping.lastCall));
    }
    f.noteP50 = percentile(noteUs, 0.5);
    f.noteP99 = percentile(noteUs, 0.99);
    // A condition that never holds just runs the event loop for the given time. Here it lets what
    // the notes set off die down before sends are counted.
    runUntil([&] { return false; }, 300);

    // A state that lights the scene's pad, and one that darkens it.
    Clock::time_point sentAt;
    long sends = 0;
    ports.onSend = [&] {
        sentAt = Clock::now();
        ++sends;
    };
    std::vector<double> stateUs;
    ChannelRow laneRow;
    // The key names scene s0, the one that note 80 toggles, so it is that pad whose light changes.
    laneRow.key = ChannelKey::lane(QStringLiteral("s0"), QStringLiteral("l0"));
    const RowPtr lane = std::make_shared<const ChannelRow>(std::move(laneRow));
    for (int i = 0; i < notes; ++i) {
        const long before = sends;
        const auto t0 = Clock::now();
        // Alternates between one row and none, so each round is a change and has feedback to wait
        // for. Without a value in place of the empty list, the player's own rows would show.
        stamping.showRows(i % 2 == 0 ? std::vector<RowPtr>{lane} : std::vector<RowPtr>{});
        if (!runUntil([&] { return sends > before; }))
            return f;
        stateUs.push_back(usBetween(t0, sentAt));
    }
    f.stateP50 = percentile(stateUs, 0.5);
    f.stateP99 = percentile(stateUs, 0.99);
    // Gives the player's rows back and lets the feedback from that go out before the count is
    // reset for the sweep.
    stamping.showRows(std::nullopt);
    runUntil([&] { return false; }, 100);

    // A fader swept from bottom to top.
    sends = 0;
    const long remoteBefore = remote.messages;
    std::vector<std::vector<std::uint8_t>> sweep;
    for (int v = 0; v < 128; ++v)
        sweep.push_back({0xB0, 7, std::uint8_t(v)});
    const auto t0 = Clock::now();
    driver.play(sweep);
    // The two conditions cover two threads: the driver has delivered the last message, and the
    // desk has brought the master to the top.
    runUntil([&] { return driver.done() && player.state().master == 1.0; });
    f.sweepMs = usBetween(t0, Clock::now()) / 1000.0;
    // Time for sends and remote messages that come late. They are counted, but the sweep's time
    // has already been taken.
    runUntil([&] { return false; }, 50);
    f.sweepSends = sends;
    f.sweepRemote = remote.messages - remoteBefore;

    // Clock bytes, 5,000 a second for 2 s.
    std::vector<std::vector<std::uint8_t>> clock(10000, std::vector<std::uint8_t>{0xF8});
    const double cpu0 = threadCpuS();
    const auto w0 = Clock::now();
    driver.play(clock, std::chrono::microseconds(200));
    runUntil([&] { return driver.done(); }, 5000);
    runUntil([&] { return false; }, 20);
    const double wall = usBetween(w0, Clock::now()) / 1e6;
    // CPU time over wall time: 0.1 s of work in 2.02 s gives about 5 percent. What the waiting
    // loop costs on this thread is included.
    f.clockBusyPct = 100.0 * (threadCpuS() - cpu0) / wall;
    QCoro::waitFor(hub->stop());
    return f;
}

struct JackFigures {
    double playerP50 = -1, playerP99 = -1, soundP50 = -1;
};

JackFigures overJack(int notes) {
    JackFigures f;
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
        return f;
    bench::Server server(48000, 64);
    // Set before the first JACK client opens, since the JACK library takes its default server from
    // here. The probe, the audio context, the MIDI ports and the listener then all meet on the
    // bench's own server.
    qputenv("JACK_DEFAULT_SERVER", server.name.toUtf8());
    if (!server.start() || !bench::until(nullptr, &bench::serverAnswers))
        return f;
    QtTimerService timers;
    AudioContext ctx(AudioContext::DriverKind::Device, 64);
    Engine engine(ctx, timers);
    // On another driver the listener would have nothing to hear, so the run gives up and leaves
    // its figures at -1.
    if (!bench::until(&ctx, [&] { return ctx.output().driver == QLatin1String("jack"); }))
        return f;
    const int rate = ctx.output().rateHz;

    // This player stays on the null driver. The sound that is measured comes from the engine
    // above, through onPad.
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null); });
    PlayerCommands real(player);
    StampingPlayer stamping(real);
    // A warmed pad: its click is decoded; the press makes its channel and starts it.
    const auto frames = std::size_t(kSampleRate / 10);
    // A tenth of a second at a constant 0.5, far above the listener's threshold of 0.0001, so
    // there is no quiet start to delay the detection.
    auto click = std::make_shared<const AudioBuffer>(std::vector<float>(frames, 0.5f), std::vector<float>(frames, 0.5f));
    std::vector<ChannelKey> played;
    stamping.onPad = [&](const ChannelKey& key) {
        auto channel = engine.channel({key, QStringLiteral("pad"), 1.0f, false, 0});
        channel->load({{click, ItemMeta{}, 0}});
        channel->play();
        played.push_back(key);
    };

    std::unique_ptr<MidiPortService> service;
    if (!bench::until(&ctx, [&] {
            // Made anew on each try, replacing the one before, until one reports itself available.
            service = createMidiPortService(vorn::MidiApi::Jack);
            return service->available();
        }))
        return f;
    RtMidiOut controller(RtMidi::UNIX_JACK, "Fake Controller");
    controller.openVirtualPort("Pad Ctrl");
    const QString port = QStringLiteral("Fake Controller:Pad Ctrl");
    // The controller's port has to be listed before the hub starts, as the library's surface names
    // it.
    if (!bench::until(&ctx, [&] { return service->inputs().contains(port); }))
        return f;
    HostCommandLayer commands;
    HostEvents events;
    registerHostCommands(commands);
    Midi midi(std::move(service), events);
    registerMidiCommands(commands, midi);
    MidiBridge bridge(commands, events);
    Doc lib = benchLibrary(port);
    DeskCommands desk(stamping, [&lib] { return lib; });
    HubAdapters adapters;
    adapters.midi = std::make_unique<MidiAdapter>(bridge, timers);
    const auto hub = createControlHub(desk, std::move(adapters));
    QCoro::waitFor(hub->setLib(lib));
    QCoro::waitFor(hub->start());
    if (!hub->state().problems.empty())
        return f;

    bench::Listener listener;
    if (!listener.open())
        return f;
    std::vector<double> toPlayer, toSound;
    for (int i = 0; i < notes; ++i) {
        // Asked for in each round. Where the connection already stands, JACK refuses the second
        // one, and connectTo ignores the answer.
        listener.connectTo("Vorn:out_left");
        // Cleared before arming: once armed, the JACK thread may write the frame at any moment,
        // and clearing afterwards could wipe it. Zero stands for nothing heard yet.
        listener.heardAt = 0;
        listener.armed = true;
        // Waits 3, 10, 17, 24 or 31 ms in turn, against a period of 64 / 48000 s, or about 1.33
        // ms.
        QThread::msleep(3 + 7 * (i % 5)); // presses fall anywhere in a period
        const long before = stamping.calls;
        std::vector<unsigned char> note{0x90, 36, 100};
        // In frames on the server's clock, the same one heardAt uses, so the two can be
        // subtracted. The player's time is taken on the steady clock instead.
        const jack_nframes_t pressed = jack_time_to_frames(listener.client, jack_get_time());
        const auto t0 = Clock::now();
        controller.sendMessage(&note);
        // A round with no call or no sound within 2 s adds to neither list, so both stay the same
        // length.
        if (!bench::until(&ctx, [&] { return stamping.calls > before && listener.heardAt.load() != 0; }, 2000))
            continue;
        toPlayer.push_back(usBetween(t0, stamping.lastCall) / 1000.0);
        // The frame counter is unsigned and wraps; the difference read as signed stays right
        // across the wrap. The latency carries it on to the playback port: pressed at 1000, heard
        // at 1200, latency 128 gives 328 frames, or 6.83 ms at 48 kHz.
        const auto heard = std::int32_t(listener.heardAt.load() - pressed) + std::int32_t(listener.playbackLatency);
        toSound.push_back(1000.0 * heard / rate);
        // Each press made a channel under a key of its own, so without this the engine would
        // gather one more per round.
        for (const auto& key : played)
            engine.removeChannel(key);
        played.clear();
        // Longer than the 100 ms click, so that the next round does not arm the listener on the
        // tail of this one.
        bench::until(&ctx, [] { return false; }, 120); // the click is over
    }
    QCoro::waitFor(hub->stop());
    f.playerP50 = percentile(toPlayer, 0.5);
    f.playerP99 = percentile(toPlayer, 0.99);
    f.soundP50 = percentile(toSound, 0.5);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The bench probes for the server before it is up, and JACK would otherwise print its messages
    // for each failed try.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const int notes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const FakeFigures fake = onFakePorts(notes);
    // Held to 50 because a round waits at least 120 ms plus its pause of 17 ms on average: 50
    // rounds take about 7 s.
    const JackFigures jack = overJack(std::min(notes, 50));
    std::printf("{\"bench\":\"midi\",\"note_to_player_us_p50\":%.1f,\"note_to_player_us_p99\":%.1f,"
                "\"state_to_feedback_us_p50\":%.1f,\"state_to_feedback_us_p99\":%.1f,\"sweep_feedback_sends\":%ld,"
                "\"sweep_remote_messages\":%ld,\"sweep_ms\":%.2f,\"clock_busy_pct\":%.1f,"
                "\"jack_note_to_player_ms_p50\":%.2f,\"jack_note_to_player_ms_p99\":%.2f,\"jack_note_to_sound_ms_p50\":%.2f}\n",
                fake.noteP50, fake.noteP99, fake.stateP50, fake.stateP99, fake.sweepSends, fake.sweepRemote, fake.sweepMs,
                fake.clockBusyPct, jack.playerP50, jack.playerP99, jack.soundP50);
    return 0;
}
