// The output against a JACK server with the dummy backend at 44.1 kHz and
// 256-frame periods (the bench starts its own, under a name of its own), and
// the pad press again at 128 and 64 frames a period:
//   resample_cost_pct  the 48 -> 44.1 kHz resampler's time for one period,
//                      as a share of that period;
//   switch_gap_ms      from a switch of the output to the new device's
//                      first sound (median of 10);
//   recover_ms         from the server answering again after it stopped to
//                      sound going to it (median of 3);
//   pad_to_device_ms   from a pad press (a warmed pad: its channel made and
//                      started) to its first sample at the server's playback
//                      ports, their latency included (median of 20); of it,
//   server_ms          the playback ports' own latency (the server's share),
//   ours_ms            the rest: the wait for the next period, what the
//                      desk renders ahead, and the limiter's look-ahead;
//   ours_limit_ms      what ours should stay under: one period and 1 ms.
// The desk's service runs every 20 ms here, as in the program.

#include "audio/audio_context.h"
#include "audio/resampler.h"
#include "playback/engine.h"
#include "util/timer_service.h"

#include "jack_bench.h"

#include <jack/jack.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vorn;

namespace {

using bench::Listener;
using bench::median;
using bench::serverAnswers;
using bench::until;

constexpr int kRate = 44100;
constexpr int kPeriod = 256; // the periods of the whole run; pads are also pressed at 128 and 64

double resampleCostPct() {
    StreamResampler resampler(kSampleRate, kRate, kMaxBlockFrames);
    std::vector<float> out(std::size_t(kPeriod) * 2);
    float phase = 0;
    const StreamResampler::Source source = [&](float* o, int n) {
        for (int i = 0; i < 2 * n; ++i)
            o[i] = std::sin(phase += 0.01f) * 0.5f;
    };
    // The source's own share (the mix it stands for) is taken away.
    std::vector<float> direct(std::size_t(kMaxBlockFrames) * 2);
    constexpr int kPulls = 20000;
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    for (int i = 0; i < kPulls; ++i)
        resampler.pull(source, out.data(), kPeriod);
    const double withSource = std::chrono::duration<double>(Clock::now() - t0).count();
    const int inputFrames = int(std::ceil(double(kPeriod) * kSampleRate / kRate));
    t0 = Clock::now();
    for (int i = 0; i < kPulls; ++i)
        source(direct.data(), inputFrames);
    const double sourceOnly = std::chrono::duration<double>(Clock::now() - t0).count();
    const double perPeriod = (withSource - sourceOnly) / kPulls;
    return 100.0 * perPeriod / (double(kPeriod) / kRate);
}

struct PadTimes {
    std::vector<double> ms; // each press to the playback ports
    double serverMs = 0;    // the ports' own latency
};

// A pad press: the decoded sound is there (pads are warmed ahead); the press
// makes its channel and starts it now. Gives each press's time to the
// playback ports, in ms.
PadTimes padToDevice(AudioContext& ctx, Engine& engine, int deviceRate) {
    Listener listener;
    if (!listener.open()) {
        std::fprintf(stderr, "bench_output: the listener could not join the server\n");
        return {};
    }
    const auto frames = std::size_t(kSampleRate / 10);
    auto click = std::make_shared<const AudioBuffer>(std::vector<float>(frames, 0.5f), std::vector<float>(frames, 0.5f));
    std::vector<double> pad;
    for (int i = 0; i < 20; ++i) {
        listener.connectTo("Vorn:out_left");
        listener.heardAt = 0;
        listener.armed = true;
        QThread::msleep(7 * (i % 5) + 11); // presses fall anywhere in a period
        const ChannelKey key = ChannelKey::padVoice(QStringLiteral("bench"), QString::number(i));
        const jack_nframes_t pressed = jack_time_to_frames(listener.client, jack_get_time());
        auto channel = engine.channel({key, QStringLiteral("pad"), 1.0f, false, 0});
        channel->load({{click, ItemMeta{}, 0}});
        channel->play();
        if (until(&ctx, [&] { return listener.heardAt.load() != 0; }, 2000)) {
            // Frames on the server's one clock, both ends; then the way out
            // through the playback ports.
            const auto frames = std::int32_t(listener.heardAt.load() - pressed) + std::int32_t(listener.playbackLatency);
            pad.push_back(1000.0 * frames / deviceRate);
        }
        engine.removeChannel(key);
        until(&ctx, [] { return false; }, 120); // the click is over
    }
    return {pad, 1000.0 * listener.playbackLatency / deviceRate}; // the listener leaves before the server is stopped
}

void printPad(int period, int deviceRate, const PadTimes& pad) {
    const double total = median(pad.ms);
    std::printf("{\"bench\":\"output\",\"period_frames\":%d,\"pad_to_device_ms\":%.1f,\"server_ms\":%.1f,\"ours_ms\":%.1f,"
                "\"ours_limit_ms\":%.1f}\n",
                period, total, pad.serverMs, total - pad.serverMs, 1000.0 * period / deviceRate + 1.0);
    std::fflush(stdout);
}

// A server of its own at a shorter period, only for the pad presses.
bool padsAtPeriod(int period) {
    bench::Server server(kRate, period);
    if (!server.start() || !until(nullptr, &serverAnswers))
        return false;
    QtTimerService timers;
    AudioContext ctx(AudioContext::DriverKind::Device, 256);
    Engine engine(ctx, timers);
    if (!until(&ctx, [&] { return ctx.output().driver == QLatin1String("jack"); }))
        return false;
    printPad(period, ctx.output().rateHz, padToDevice(ctx, engine, ctx.output().rateHz));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    jack_set_error_function([](const char*) {}); // the probes' complaints while the server starts
    jack_set_info_function([](const char*) {});
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty()) {
        std::fprintf(stderr, "bench_output: jackd is not installed\n");
        return 1;
    }
    qputenv("JACK_DEFAULT_SERVER", QStringLiteral("vorn-bench-%1").arg(QCoreApplication::applicationPid()).toUtf8());
    for (const int period : {64, 128})
        if (!padsAtPeriod(period))
            std::fprintf(stderr, "bench_output: no pad figures at %d frames a period\n", period);
    bench::Server server(kRate, kPeriod);
    if (!server.start() || !until(nullptr, &serverAnswers)) {
        std::fprintf(stderr, "bench_output: the JACK server did not start\n");
        return 1;
    }
    const double resamplePct = resampleCostPct();

    QtTimerService timers;
    AudioContext ctx(AudioContext::DriverKind::Device, 256);
    Engine engine(ctx, timers);
    if (!until(&ctx, [&] { return ctx.output().driver == QLatin1String("jack"); })) {
        std::fprintf(stderr, "bench_output: no sound went to the server\n");
        return 1;
    }
    const int deviceRate = ctx.output().rateHz;

    const PadTimes pad = padToDevice(ctx, engine, deviceRate);
    printPad(kPeriod, deviceRate, pad);

    // Switching: from the old device's last sound to the new one's first.
    std::vector<double> gaps;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        ctx.switchOutput(QString());
        if (!until(&ctx, [&] { return !ctx.deviceWorkRunning() && ctx.output().driver == QLatin1String("jack"); }))
            continue;
        const std::int64_t at = ctx.currentFrame();
        until(&ctx, [&] { return ctx.currentFrame() != at; }, 1000); // the device's first callback
        gaps.push_back(double(t.nsecsElapsed()) / 1e6);
        until(&ctx, [] { return false; }, 200);
    }

    // The server stops and comes back.
    std::vector<double> recover;
    for (int i = 0; i < 3; ++i) {
        server.stop();
        if (!until(&ctx, [&] { return ctx.output().driver == QLatin1String("null"); }))
            break;
        if (!server.start() || !until(nullptr, &serverAnswers))
            break;
        QElapsedTimer t;
        t.start();
        if (!until(&ctx, [&] { return ctx.output().driver == QLatin1String("jack"); }))
            break;
        const std::int64_t at = ctx.currentFrame();
        until(&ctx, [&] { return ctx.currentFrame() != at; }, 1000);
        recover.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("{\"bench\":\"output\",\"device_rate_hz\":%d,\"resample_cost_pct\":%.2f,\"switch_gap_ms\":%.1f,"
                "\"recover_ms\":%.0f,\"pad_to_device_ms\":%.1f}\n",
                deviceRate, resamplePct, median(gaps), median(recover), median(pad.ms));
    return 0;
}
