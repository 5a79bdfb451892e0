// What going on air costs and how late the players' stream is:
//  - encoding 3000 blocks (60 s) of music-like audio (a chord that moves,
//    plucked notes, a noisy beat) with the desk's encoder: time a block
//    (mean, p99), the share of one core, the packet size;
//  - 30 s published on the null driver to a relay on 127.0.0.1 (its own
//    thread): each packet from the end of its block (its clock frame + 960,
//    against the audio clock when the desk handed it over) to its arrival
//    at the relay (p50, p99), and the tap's overruns;
//  - then the relay stops reading for 5 s (its receive buffer held small):
//    the deepest the desk's stall queue got and the packets it dropped.
// Usage: bench_broadcast [STALL_SECONDS] (default 5).

#include "audio/audio_context.h"
#include "audio/render_engine.h"
#include "broadcast/broadcaster.h"
#include "playback/player.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

using namespace vorn;
using bench::Clock;

namespace {

constexpr int kEncodeBlocks = 3000;
constexpr int kPublishSeconds = 30;

void musicLike(TapBlock& block, std::int64_t start, std::mt19937& noise) {
    std::uniform_real_distribution<float> n(-1, 1);
    const double chords[][3] = {{220, 277.2, 329.6}, {196, 246.9, 293.7}, {174.6, 220, 261.6}, {164.8, 207.7, 246.9}};
    for (int i = 0; i < kTapBlockFrames; ++i) {
        const double t = double(start + i) / 48000.0;
        const auto& chord = chords[std::size_t(t / 2) % 4];
        double pad = 0;
        for (double f : chord)
            pad += std::sin(2 * M_PI * f * t) * 0.08;
        const double beat = std::fmod(t, 0.5);
        const double pluck = std::sin(2 * M_PI * chord[0] * 4 * t) * std::exp(-beat * 9) * 0.2;
        const double hat = n(noise) * std::exp(-std::fmod(t, 0.25) * 40) * 0.15;
        block.left[i] = float(pad + pluck + hat);
        block.right[i] = float(pad * 0.9 + pluck * 0.7 + hat * 1.1);
    }
    block.frame = start;
}

// A relay on a thread of its own: answers "hello", notes when each packet
// arrives; its sockets take only a small receive buffer, so a pause of its
// thread stalls the desk's writes soon.
class BenchRelay : public QObject {
public:
    std::mutex lock;
    std::vector<Clock::time_point> arrivals;

    void start() {
        m_tcp = new QTcpServer(this);
        m_ws = new QWebSocketServer(QStringLiteral("bench relay"), QWebSocketServer::NonSecureMode, this);
        connect(m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_tcp->nextPendingConnection()) {
                s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
                m_ws->handleConnection(s);
            }
        });
        connect(m_ws, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = m_ws->nextPendingConnection()) {
                ++connections;
                s->setParent(this);
                s->setReadBufferSize(8192);
                connect(s, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
                    const auto now = Clock::now();
                    std::lock_guard g(lock);
                    arrivals.push_back(now);
                });
                s->sendTextMessage(QStringLiteral(R"({"type":"hello","room":"bench","listeners":0})"));
            }
        });
        m_tcp->listen(QHostAddress::LocalHost, 0);
        port = m_tcp->serverPort();
    }
    std::atomic<quint16> port{0};
    std::atomic<int> connections{0};

private:
    QTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_ws = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int kStallSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // 1. The encoder alone.
    auto enc = OpusBlockEncoder::create();
    if (!enc) {
        std::fprintf(stderr, "no encoder\n");
        return 1;
    }
    std::mt19937 noise(7);
    auto block = std::make_unique<TapBlock>();
    std::vector<double> encodeUs;
    double bytes = 0;
    for (int i = 0; i < kEncodeBlocks; ++i) {
        musicLike(*block, std::int64_t(i) * kTapBlockFrames, noise);
        const auto t0 = Clock::now();
        const QByteArray packet = enc->encode(*block);
        encodeUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        bytes += double(packet.size());
    }
    double totalUs = 0;
    for (double us : encodeUs)
        totalUs += us;
    const double meanUs = totalUs / kEncodeBlocks;
    const double corePct = totalUs / (kEncodeBlocks * 20000.0) * 100;
    std::fprintf(stderr, "encoder look-ahead: %d samples\n", enc->lookAhead());

    // 2. Publishing on the null driver.
    QThread relayThread;
    relayThread.start();
    BenchRelay relay;
    relay.moveToThread(&relayThread);
    QMetaObject::invokeMethod(&relay, [&relay] { relay.start(); }, Qt::BlockingQueuedConnection);

    QTemporaryDir dir;
    QtTimerService timers;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.ini")));
    RoomKeyStore keys(RoomKeyStore::Backend::Memory);
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null, 256); });
    std::vector<Clock::time_point> blockEnds;
    BroadcasterOptions options;
    options.onPacket = [&](std::int64_t frame, const QByteArray&) {
        // The block ended (the clock now) - (frame + 960) frames ago.
        const std::int64_t late = player.context()->currentFrame() - (frame + kTapBlockFrames);
        blockEnds.push_back(Clock::now() - std::chrono::microseconds(late * 1000000 / 48000));
    };
    Broadcaster broadcaster(player, timers, prefs, keys, options);
    broadcaster.start({QStringLiteral("http://127.0.0.1:%1").arg(relay.port.load()), QStringLiteral("bench")});
    if (!bench::runUntil([&] { return broadcaster.state().status == u"live"; }, 10000)) {
        std::fprintf(stderr, "the broadcast did not go live: %s\n", qPrintable(broadcaster.state().message.value_or(QString())));
        return 1;
    }
    bench::runUntil([] { return false; }, kPublishSeconds * 1000);
    const std::size_t published = blockEnds.size();
    bench::runUntil([&] {
        std::lock_guard g(relay.lock);
        return relay.arrivals.size() >= published;
    }, 2000);
    std::vector<double> lateMs;
    {
        std::lock_guard g(relay.lock);
        for (std::size_t i = 0; i < std::min(published, relay.arrivals.size()); ++i)
            lateMs.push_back(std::chrono::duration<double, std::milli>(relay.arrivals[i] - blockEnds[i]).count());
    }
    const std::uint64_t overruns = player.context()->tapOverruns();

    // 3. The relay stops reading for 5 s.
    QMetaObject::invokeMethod(&relay, [kStallSeconds] { QThread::sleep(kStallSeconds); });
    bench::runUntil([] { return false; }, kStallSeconds * 1000 + 2000);
    const int queuePeak = broadcaster.stallQueuePeak();
    const int dropped = broadcaster.stallDroppedPackets();
    broadcaster.stop();
    bench::runUntil([&] { return !broadcaster.closing(); }, 2000);
    relayThread.quit();
    relayThread.wait();

    std::printf("{\"bench\":\"broadcast\",\"blocks\":%d,\"encode_us_mean\":%.1f,\"encode_us_p99\":%.1f,"
                "\"encoder_core_pct\":%.2f,\"packet_bytes_mean\":%.1f,\"desk_to_relay_ms_p50\":%.2f,"
                "\"desk_to_relay_ms_p99\":%.2f,\"tap_overruns\":%llu,\"stall_queue_peak\":%d,"
                "\"stall_dropped_packets\":%d}\n",
                kEncodeBlocks, meanUs, bench::percentile(encodeUs, 0.99), corePct, bytes / kEncodeBlocks,
                bench::percentile(lateMs, 0.5), bench::percentile(lateMs, 0.99), (unsigned long long)overruns, queuePeak,
                dropped);
    std::fprintf(stderr, "packets published: %zu, arrived: %zu; connections to the relay: %d\n", published,
                 lateMs.size(), relay.connections.load());
    return 0;
}
