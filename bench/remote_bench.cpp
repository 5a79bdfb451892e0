// What a button deck waits for on the remote link, every piece real: the link
// on 127.0.0.1 (its own thread), the control hub over the desk's commands and
// a Player on the null driver, and Qt WebSocket clients on a thread of their
// own (the flooding client on one more). For each count of clients:
//  - a "run" of "master.set" until the player's call, and until its sender
//    receives the "state" (p50, p99; 300 runs, one every 12 ms, the senders
//    taken in turn, each waiting for every client's "state");
//  - from the player's state change to the last client's "state" (p99);
//  - the messages a second that reach the hub while every client sends
//    "hello" 100 times a second for 5 s (all of them, over the time from the
//    first send to the last arrival; a drop is reported on stderr);
//  - one client's "hello" round trip (p99, one every 12 ms for 3 s) while one
//    more client floods at 10,000 a second, the link's rate limit dropping the
//    excess (the same round trip without the flood goes to stderr);
//  - a 600-item catalogue (200 scenes, playlists and pads, a third of each
//    with a 256 px WebP picture): its size as a client receives it, and the
//    desk's time to answer a "catalogue" with it.
// Usage: bench_remote [CLIENTS...] (default 1 8 32).

#include "audio/audio_context.h"
#include "control/control_hub.h"
#include "control/remote_adapter.h"
#include "control/remote_bridge.h"
#include "host/host_commands.h"
#include "host/remote_link.h"
#include "library/pictures.h"
#include "playback/player.h"
#include "util/timer_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::control;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRuns = 300;
constexpr milliseconds kRunEvery{12}; // under the link's 100 a second for a single sender
constexpr int kHeldPerSecond = 100;
constexpr int kHeldSeconds = 5;
constexpr milliseconds kRttEvery{12};
constexpr milliseconds kRttFor{3000};
constexpr int kFloodPerSecond = 10'000;
constexpr milliseconds kWaitAtMost{2000};

double usBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// A run's value as the desk read it from the text (the parser may round the last digit).
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Runs the calling thread's events until done() or the deadline; a 1 ms
// timer keeps the wait from sleeping past either.
bool spinUntil(const std::function<bool()>& done, milliseconds within = kWaitAtMost) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    const auto end = Clock::now() + within;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void spinFor(milliseconds d) {
    const auto end = Clock::now() + d;
    spinUntil([&] { return Clock::now() >= end; }, d + milliseconds(100));
}

// The desk's player, stamping each setMaster call and each change of the
// master it publishes. GUI thread, like the player.
class StampedPlayer final : public CommandPlayer {
public:
    struct Stamp {
        double level;
        Clock::time_point at;
    };

    explicit StampedPlayer(Player& player) : m_real(player) {}

    std::vector<Stamp> calls;
    std::vector<Stamp> changes;

    const PlayerState& playerState() const override { return m_real.playerState(); }
    Subscription follow(Listener listener) override {
        return m_real.follow([this, listener = std::move(listener)](const PlayerState& s) {
            if (changes.empty() || changes.back().level != s.master)
                changes.push_back({s.master, Clock::now()});
            listener(s);
        });
    }
    void playScene(const Doc& lib, const Ptr<Scene>& scene) override { m_real.playScene(lib, scene); }
    void playPlaylist(const Doc& lib, const Ptr<Playlist>& playlist) override { m_real.playPlaylist(lib, playlist); }
    void playPad(const Doc& lib, const Ptr<Pad>& pad) override { m_real.playPad(lib, pad); }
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
        calls.push_back({level, Clock::now()});
        m_real.setMaster(level);
    }

private:
    PlayerCommands m_real;
};

// What reached the hub: written on the GUI thread, read by the clients' thread.
struct HubArrivals {
    std::atomic<long> messages{0};
    std::atomic<Clock::rep> lastAt{0};
};

// The remote adapter as the hub holds it, counting each client message as it
// reaches the hub. GUI thread.
class CountingAdapter final : public Adapter {
public:
    CountingAdapter(std::unique_ptr<Adapter> inner, HubArrivals& arrivals)
        : m_inner(std::move(inner)), m_arrivals(arrivals) {}

    QString kind() const override { return m_inner->kind(); }
    QCoro::Task<Done> open(AdapterHooks hooks) override {
        hooks.onMessage = [this, onMessage = std::move(hooks.onMessage)](quint64 client, const QString& text) {
            m_arrivals.lastAt = Clock::now().time_since_epoch().count();
            ++m_arrivals.messages;
            if (onMessage)
                onMessage(client, text);
        };
        return m_inner->open(std::move(hooks));
    }
    QCoro::Task<void> close() override { return m_inner->close(); }
    QCoro::Task<Result<std::optional<RemoteInfo>>> info() override { return m_inner->info(); }
    void send(std::optional<quint64> clientId, const QByteArray& text) override { m_inner->send(clientId, text); }

private:
    std::unique_ptr<Adapter> m_inner;
    HubArrivals& m_arrivals;
};

// One Qt WebSocket client, keeping when each kind of message came. Lives on
// the thread that made it.
class Deck {
public:
    explicit Deck(int port) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& text) {
            const auto at = Clock::now();
            if (text.startsWith(QLatin1String(R"({"type":"state")")))
                states.push_back(at);
            else if (text.startsWith(QLatin1String(R"({"type":"hello")")))
                hellos.push_back(at);
            else if (text.startsWith(QLatin1String(R"({"type":"catalogue")"))) {
                catalogueBytes = text.toUtf8().size();
                catalogueAt = at;
            } else if (text == QLatin1String(remote::kTooManyText))
                ++tooMany;
            else
                ++errors;
        });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { gone = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void say(const QString& text) {
        socket.sendTextMessage(text);
        socket.flush();
    }

    QWebSocket socket;
    std::vector<Clock::time_point> states;
    std::vector<Clock::time_point> hellos;
    qint64 catalogueBytes = -1;
    Clock::time_point catalogueAt;
    int tooMany = 0;
    int errors = 0;
    bool gone = false;
};

const QString kHello = QStringLiteral(R"({"type":"hello"})");

struct Run {
    double value = 0;
    Clock::time_point sent;
    Clock::time_point senderState;
    Clock::time_point lastState;
    bool complete = false;
};

// What one round saw on the clients' side.
struct Round {
    bool connected = false;
    std::vector<Run> runs;
    long heldSent = 0;
    long heldArrived = 0;
    double heldSpanS = 0;
    int heldTooMany = 0;
    std::vector<double> rtt;
    std::vector<double> floodRtt;
    long floodSent = 0;
    double floodS = 0;
    int floodTooMany = 0;
    bool floodClosed = false;
    qint64 catalogueBytes = -1;
    double catalogueRoundTripMs = -1;
};

// "hello" round trips of one deck, one every kRttEvery for kRttFor.
std::vector<double> roundTrips(Deck& deck) {
    std::vector<double> us;
    const auto end = Clock::now() + kRttFor;
    while (Clock::now() < end) {
        const std::size_t before = deck.hellos.size();
        const auto sent = Clock::now();
        deck.say(kHello);
        if (spinUntil([&] { return deck.hellos.size() > before; }))
            us.push_back(usBetween(sent, deck.hellos[before]));
        spinUntil([&] { return Clock::now() >= sent + kRttEvery; });
    }
    return us;
}

// The clients' side of one round, on the clients' thread.
Round playRound(int port, int clients, HubArrivals& arrivals) {
    Round r;
    std::vector<std::unique_ptr<Deck>> decks;
    for (int i = 0; i < clients; ++i)
        decks.push_back(std::make_unique<Deck>(port));
    r.connected = spinUntil([&] {
        return std::all_of(decks.begin(), decks.end(), [](const auto& d) { return d->connected() || d->gone; });
    }) && std::none_of(decks.begin(), decks.end(), [](const auto& d) { return d->gone; });
    if (!r.connected)
        return r;

    // The usual opening: "hello", then the catalogue (asked by one).
    for (auto& d : decks)
        d->say(kHello);
    spinUntil([&] { return std::all_of(decks.begin(), decks.end(), [](const auto& d) { return !d->hellos.empty(); }); });
    const auto asked = Clock::now();
    decks[0]->say(QStringLiteral(R"({"type":"catalogue"})"));
    if (spinUntil([&] { return decks[0]->catalogueBytes >= 0; })) {
        r.catalogueBytes = decks[0]->catalogueBytes;
        r.catalogueRoundTripMs = usBetween(asked, decks[0]->catalogueAt) / 1000.0;
    }

    // Runs of "master.set", each until every client has its "state".
    for (int i = 0; i < kRuns; ++i) {
        Deck& sender = *decks[std::size_t(i % clients)];
        Run run;
        run.value = 0.1 + 0.0025 * i; // each its own, so the player's stamps tell the runs apart
        std::vector<std::size_t> before;
        for (const auto& d : decks)
            before.push_back(d->states.size());
        run.sent = Clock::now();
        sender.say(QStringLiteral(R"({"type":"run","key":"master.set","value":%1})").arg(run.value, 0, 'g', 17));
        run.complete = spinUntil([&] {
            for (std::size_t k = 0; k < decks.size(); ++k)
                if (decks[k]->states.size() <= before[k])
                    return false;
            return true;
        });
        if (run.complete) {
            run.senderState = sender.states[before[std::size_t(i % clients)]];
            run.lastState = run.senderState;
            for (std::size_t k = 0; k < decks.size(); ++k)
                run.lastState = std::max(run.lastState, decks[k]->states[before[k]]);
        }
        r.runs.push_back(run);
        spinUntil([&] { return Clock::now() >= run.sent + kRunEvery; });
    }

    // Every client at 100 "hello" a second for 5 s; the link's buckets refill first.
    spinFor(milliseconds(1000));
    int tooManyBefore = 0;
    for (const auto& d : decks)
        tooManyBefore += d->tooMany;
    const long arrivedBefore = arrivals.messages;
    const long perClient = long(kHeldPerSecond) * kHeldSeconds;
    std::vector<long> sent(decks.size(), 0);
    const auto heldStart = Clock::now();
    spinUntil([&] {
        const auto elapsed = Clock::now() - heldStart;
        const long due = std::min(perClient, long(elapsed / milliseconds(1000 / kHeldPerSecond)) + 1);
        bool all = true;
        for (std::size_t k = 0; k < decks.size(); ++k) {
            for (; sent[k] < due; ++sent[k])
                decks[k]->socket.sendTextMessage(kHello);
            decks[k]->socket.flush();
            all = all && sent[k] == perClient;
        }
        return all;
    }, milliseconds(kHeldSeconds * 1000 + 2000));
    for (long s : sent)
        r.heldSent += s;
    spinUntil([&] { return arrivals.messages - arrivedBefore >= r.heldSent; }, milliseconds(5000));
    r.heldArrived = arrivals.messages - arrivedBefore;
    r.heldSpanS = usBetween(heldStart, Clock::time_point(Clock::duration(arrivals.lastAt.load()))) / 1e6;
    spinFor(milliseconds(500)); // the last replies
    for (const auto& d : decks)
        r.heldTooMany += d->tooMany;
    r.heldTooMany -= tooManyBefore;

    // One client's round trips, then again while one more client floods.
    spinFor(milliseconds(1000));
    r.rtt = roundTrips(*decks[0]);
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::atomic<bool> floodReady{false};
    std::atomic<long> floodSent{0};
    std::atomic<int> floodTooMany{0};
    std::atomic<bool> floodClosed{false};
    std::unique_ptr<QThread> flooder(QThread::create([&] {
        Deck deck(port);
        floodReady = spinUntil([&] { return deck.connected() || deck.gone; }) && !deck.gone;
        if (floodReady)
            deck.say(kHello);
        spinUntil([&] { return done.load() || flooding.load(); }, milliseconds(30'000));
        const auto start = Clock::now();
        long count = 0;
        spinUntil([&] {
            if (!flooding)
                return true;
            const long due = long(usBetween(start, Clock::now()) * kFloodPerSecond / 1e6) + 1;
            for (; count < due; ++count)
                deck.socket.sendTextMessage(kHello);
            deck.socket.flush();
            return false;
        }, milliseconds(30'000));
        floodSent = count;
        spinUntil([&] { return done.load(); }, milliseconds(30'000));
        floodTooMany = deck.tooMany;
        floodClosed = deck.gone;
        deck.socket.close();
        spinFor(milliseconds(100));
    }));
    flooder->start();
    spinUntil([&] { return floodReady.load(); }, milliseconds(5000));
    spinFor(milliseconds(200));
    const auto floodStart = Clock::now();
    flooding = true;
    spinFor(milliseconds(300)); // past the flooder's burst
    r.floodRtt = roundTrips(*decks[0]);
    flooding = false;
    r.floodS = usBetween(floodStart, Clock::now()) / 1e6;
    spinFor(milliseconds(200));
    done = true;
    while (!flooder->wait(5))
        QCoreApplication::processEvents();
    r.floodSent = floodSent;
    r.floodTooMany = floodTooMany;
    r.floodClosed = floodClosed;

    for (auto& d : decks)
        d->socket.close();
    spinFor(milliseconds(200));
    return r;
}

QString id(const char* prefix, int i) { return QString::fromLatin1(prefix) + QString::number(i); }

// A 256 px picture of its own for each item: a gradient, a disc and a little grain.
QString picture(int seed) {
    QImage image(kIconPictureSize, kIconPictureSize, QImage::Format_RGB32);
    quint32 noise = 2463534242u + quint32(seed) * 7919u;
    const int cx = 64 + (seed * 37) % 128;
    const int cy = 64 + (seed * 53) % 128;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise % 9) - 4;
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 60 * 60;
            const int r = disc ? 230 : (x + seed * 11) % 256;
            const int g = disc ? 190 - seed % 60 : (y + seed * 5) % 256;
            const int b = disc ? 60 : 128 + (seed % 2 ? 60 : -60);
            line[x] = qRgb(std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255), std::clamp(b + grain, 0, 255));
        }
    }
    return webpDataUrl(image).value_or(QString());
}

Doc benchLibrary(double& pictureKb) {
    int pictures = 0;
    qint64 pictureBytes = 0;
    const auto iconOf = [&](int i) {
        if (i % 3 != 0)
            return Icon::ofColor(QStringLiteral("#60a5fa"));
        QString url = picture(pictures++);
        pictureBytes += url.size();
        return Icon::ofImage(std::move(url));
    };
    auto scenes = std::make_shared<std::vector<Ptr<Scene>>>();
    auto playlists = std::make_shared<std::vector<Ptr<Playlist>>>();
    auto board = std::make_shared<std::vector<Ptr<Pad>>>();
    for (int i = 0; i < 200; ++i) {
        Scene s;
        s.id = id("s", i);
        s.name = id("Scene ", i);
        s.icon = iconOf(i);
        scenes->push_back(std::make_shared<const Scene>(std::move(s)));
        Playlist p;
        p.id = id("p", i);
        p.name = id("Playlist ", i);
        p.icon = iconOf(i);
        playlists->push_back(std::make_shared<const Playlist>(std::move(p)));
        Pad pad;
        pad.id = id("d", i);
        pad.name = id("Pad ", i);
        pad.icon = iconOf(i);
        board->push_back(std::make_shared<const Pad>(std::move(pad)));
    }
    pictureKb = pictures ? double(pictureBytes) / pictures / 1024.0 : 0;
    auto doc = std::make_shared<LibraryDocument>();
    doc->scenes = scenes;
    doc->playlists = playlists;
    doc->board = board;
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1, 8, 32};

    double pictureKb = 0;
    const Doc lib = benchLibrary(pictureKb);

    HostCommandLayer layer;
    registerHostCommands(layer);
    HostEvents events;
    RemoteLink link(events, RemoteOptions{0, 0, {}});
    if (!link.listen()) {
        std::fprintf(stderr, "the link could not listen: %s\n", qPrintable(link.problem()));
        return 1;
    }
    registerRemoteCommands(layer, link);
    const int port = *link.port();

    QtTimerService timers;
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null); });
    if (!QCoro::waitFor(player.ensure())) {
        std::fprintf(stderr, "no audio context on the null driver\n");
        return 1;
    }
    StampedPlayer stamped(player);
    DeskCommands commands(stamped, [&lib] { return lib; });
    RemoteBridge bridge(layer, events);
    HubArrivals arrivals;
    HubAdapters adapters;
    adapters.remote = std::make_unique<CountingAdapter>(std::make_unique<RemoteAdapter>(bridge), arrivals);
    const auto hub = createControlHub(commands, std::move(adapters));
    QCoro::waitFor(hub->setLib(lib));
    QCoro::waitFor(hub->start());

    // The desk's answer to a "catalogue": the catalogue with its state built,
    // written and queued (to a client id nobody has, so nothing is sent).
    std::vector<double> catalogueMs;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        hub->message(999'999, QStringLiteral(R"({"type":"catalogue"})"));
        catalogueMs.push_back(usBetween(t0, Clock::now()) / 1000.0);
    }
    const double catalogueBuildMs = percentile(catalogueMs, 0.5);

    for (int clients : counts) {
        stamped.calls.clear();
        stamped.changes.clear();
        Round round;
        std::unique_ptr<QThread> thread(QThread::create([&] { round = playRound(port, clients, arrivals); }));
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        thread->wait();
        if (!round.connected) {
            std::fprintf(stderr, "remote: %d clients did not all connect\n", clients);
            return 1;
        }

        std::vector<double> toPlayer, toState, push;
        int incomplete = 0;
        for (const Run& run : round.runs) {
            const auto call = std::find_if(stamped.calls.begin(), stamped.calls.end(),
                                           [&](const auto& s) { return near(s.level, run.value); });
            const auto change = std::find_if(stamped.changes.begin(), stamped.changes.end(),
                                             [&](const auto& s) { return near(s.level, run.value); });
            if (!run.complete || call == stamped.calls.end() || change == stamped.changes.end()) {
                ++incomplete;
                continue;
            }
            toPlayer.push_back(usBetween(run.sent, call->at));
            toState.push_back(usBetween(run.sent, run.senderState));
            push.push_back(usBetween(change->at, run.lastState));
        }
        const double held = round.heldSpanS > 0 ? double(round.heldArrived) / round.heldSpanS : 0;
        if (incomplete)
            std::fprintf(stderr, "remote: %d of %d runs did not reach every client\n", incomplete, kRuns);
        if (round.heldArrived != round.heldSent || round.heldTooMany)
            std::fprintf(stderr, "remote: held %ld of %ld messages (%d \"too many\")\n", round.heldArrived,
                         round.heldSent, round.heldTooMany);
        std::fprintf(stderr,
                     "remote: %d clients: hello round trip p99 %.0f us alone, %.0f us beside a flood of %.0f a "
                     "second (%d \"too many\" to it%s); catalogue of %lld bytes, round trip %.1f ms; pictures %.1f KB each\n",
                     clients, percentile(round.rtt, 0.99), percentile(round.floodRtt, 0.99),
                     round.floodS > 0 ? round.floodSent / round.floodS : 0.0, round.floodTooMany,
                     round.floodClosed ? ", closed" : "", static_cast<long long>(round.catalogueBytes), round.catalogueRoundTripMs, pictureKb);
        std::printf("{\"bench\":\"remote\",\"clients\":%d,\"run_to_player_us_p50\":%.0f,\"run_to_player_us_p99\":%.0f,"
                    "\"run_to_state_us_p50\":%.0f,\"run_to_state_us_p99\":%.0f,\"push_us_p99\":%.0f,"
                    "\"held_messages_per_s\":%.0f,\"flood_rtt_us_p99\":%.0f,\"catalogue_kb\":%.0f,"
                    "\"catalogue_ms\":%.2f}\n",
                    clients, percentile(toPlayer, 0.5), percentile(toPlayer, 0.99), percentile(toState, 0.5),
                    percentile(toState, 0.99), percentile(push, 0.99), held, percentile(round.floodRtt, 0.99),
                    double(round.catalogueBytes) / 1024.0, catalogueBuildMs);
        std::fflush(stdout);

        // The round's clients are gone before the next connects.
        spinUntil([&] { return link.state().clients == 0; }, milliseconds(5000));
    }

    QCoro::waitFor(hub->stop());
    return 0;
}
