// How many times faster than real time the mixer renders K voices: each a
// looping 10 s buffer through its own fade gain that ramps every 2 s (in,
// then out), spread over 4 channel gains into the master. 60 s offline, in
// the device driver's 256-frame blocks; the slowest block is the figure that
// decides underruns. The same run without the safety limiter prices it (the
// voices add up far past full scale, so it is working all the time).
// Each count runs on every set of inner loops the processor has ("isa":
// "avx2" first, then "sse2").
// Usage: bench_mix [K ...] (default 8 32 128 512)

#include "audio/audio_context.h"
#include "audio/limiter.h"
#include "audio/mix_kernels.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorn;

namespace {

AudioBufferPtr noise(double seconds, quint32 seed) {
    QRandomGenerator rng(seed);
    const auto frames = std::size_t(framesFromSeconds(seconds));
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = float(rng.generateDouble() * 0.2 - 0.1);
        r[i] = float(rng.generateDouble() * 0.2 - 0.1);
    }
    return std::make_shared<const AudioBuffer>(std::move(l), std::move(r));
}

constexpr int kBlock = 256; // the block the device driver uses

struct Result {
    double realtimeFactor = 0;
    double maxBlockUs = 0;
};

// perBlock: time each block for the slowest one (the clock calls cost a
// little, so the speed comes from a run without them).
Result run(int voices, const std::vector<AudioBufferPtr>& buffers, bool limiter, bool perBlock, float master = 1.0f) {
    AudioContext ctx(AudioContext::DriverKind::Offline, kBlock);
    ctx.setLimiterEnabled(limiter);
    ctx.master().setAt(master, 0);
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    for (int s = 0; s < 4; ++s)
        strips.push_back(ctx.createStrip(0.8f));
    std::vector<std::unique_ptr<BufferSource>> sources;
    for (int v = 0; v < voices; ++v) {
        auto src = ctx.createSource(*strips[std::size_t(v % 4)], buffers[std::size_t(v) % buffers.size()]);
        src->setLoop(true);
        src->fade().setAt(0.0f, 0);
        src->start(0, 0);
        sources.push_back(std::move(src));
    }
    constexpr double kSeconds = 60;
    using Clock = std::chrono::steady_clock;
    double slowest = 0;
    const auto t0 = Clock::now();
    for (double t = 0; t < kSeconds; t += 2) {
        // Every 2 s each voice ramps: in on even periods, out on odd ones.
        const float target = int(t / 2) % 2 == 0 ? 1.0f : 0.0f;
        for (auto& s : sources)
            s->fade().rampTo(target, t + 2);
        if (!perBlock) {
            ctx.renderOffline(framesFromSeconds(2));
            continue;
        }
        for (std::int64_t done = 0; done < framesFromSeconds(2); done += kBlock) {
            const auto b0 = Clock::now();
            ctx.renderOffline(kBlock);
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - b0).count());
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return {kSeconds / elapsed, slowest * 1e6};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {8, 32, 128, 512};
    std::vector<AudioBufferPtr> buffers;
    for (quint32 i = 0; i < 1; ++i)
        buffers.push_back(noise(10, i + 1));
    std::vector<MixIsa> isas{MixIsa::Sse2};
    if (mixIsaSupported(MixIsa::Avx2))
        isas.insert(isas.begin(), MixIsa::Avx2);
    for (const MixIsa isa : isas)
    for (int k : counts) {
        useMixIsa(isa);
        // The voices add up far past full scale: the limiter works all the
        // time. With it and without, in turn, three times; the quickest of
        // each counts, so a moment of load on a shared machine moves neither.
        const float quiet = 0.8f / (0.1f * 0.8f * float(k));
        Result on, off, idleOn, idleOff;
        const auto quickest = [](Result& best, const Result& r) {
            if (r.realtimeFactor > best.realtimeFactor)
                best = r;
        };
        for (int round = 0; round < 3; ++round) {
            quickest(on, run(k, buffers, true, false));
            quickest(off, run(k, buffers, false, false));
            // The same mix brought under the ceiling by the master: the limiter only watches.
            quickest(idleOn, run(k, buffers, true, false, quiet));
            quickest(idleOff, run(k, buffers, false, false, quiet));
        }
        const Result worst = run(k, buffers, true, true);
        // The watching limiter alone, on quiet blocks, against the time a
        // block of this mix takes without it: the same price without the
        // noise of two whole runs.
        const double idleShare = [&] {
            SafetyLimiter limiter(kBlock);
            std::vector<float> l(kBlock), r(kBlock);
            for (int i = 0; i < kBlock; ++i) {
                l[std::size_t(i)] = 0.5f * std::sin(0.01f * float(i));
                r[std::size_t(i)] = -l[std::size_t(i)];
            }
            constexpr int kBlocks = 200000;
            const auto t0 = std::chrono::steady_clock::now();
            for (int b = 0; b < kBlocks; ++b)
                limiter.process(l.data(), r.data(), kBlock);
            const double perBlock = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kBlocks;
            const double mixPerBlock = double(kBlock) / kSampleRate / idleOff.realtimeFactor;
            return perBlock / mixPerBlock * 100.0;
        }();
        const auto cost = [](const Result& with, const Result& without) {
            return (without.realtimeFactor / with.realtimeFactor - 1.0) * 100.0;
        };
        std::printf("{\"bench\":\"mix\",\"isa\":\"%s\",\"voices\":%d,\"seconds\":60,\"realtime_factor\":%.1f,"
                    "\"voice_seconds_per_s\":%.0f,\"render_max_us\":%.1f,\"limiter_cost_pct\":%.2f,"
                    "\"limiter_idle_cost_pct\":%.2f,\"limiter_idle_alone_pct\":%.2f}\n",
                    mixIsaName(isa), k, on.realtimeFactor, on.realtimeFactor * k, worst.maxBlockUs, cost(on, off), cost(idleOn, idleOff), idleShare);
        std::fflush(stdout);
    }
    return 0;
}
