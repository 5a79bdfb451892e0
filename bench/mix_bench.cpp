// How many times faster than real time the mixer renders K voices: each a
// looping 10 s buffer through its own fade gain that ramps every 2 s (in,
// then out), spread over 4 channel gains into the master. 60 s offline.
// Usage: bench_mix [K ...] (default 8 32 128 512)

#include "audio/audio_context.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <chrono>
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

double run(int voices, const std::vector<AudioBufferPtr>& buffers) {
    AudioContext ctx(AudioContext::DriverKind::Offline, kBlock);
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
    const auto t0 = std::chrono::steady_clock::now();
    for (double t = 0; t < kSeconds; t += 2) {
        // Every 2 s each voice ramps: in on even periods, out on odd ones.
        const float target = int(t / 2) % 2 == 0 ? 1.0f : 0.0f;
        for (auto& s : sources)
            s->fade().rampTo(target, t + 2);
        ctx.renderOffline(framesFromSeconds(2));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return kSeconds / elapsed;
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
    for (int k : counts) {
        const double factor = run(k, buffers);
        std::printf("{\"bench\":\"mix\",\"voices\":%d,\"seconds\":60,\"realtime_factor\":%.1f,"
                    "\"voice_seconds_per_s\":%.0f}\n",
                    k, factor, factor * k);
        std::fflush(stdout);
    }
    return 0;
}
