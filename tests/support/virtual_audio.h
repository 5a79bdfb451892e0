#pragma once

// Virtual time for the audio engine: an offline audio context and virtual
// desk timers that move together (1 ms = 48 frames), with every rendered
// sample of the left side kept for the test to read. The output runs behind
// the clock by the limiter's look-ahead; `left` is kept in step with the
// clock, so left[f] is what was mixed for clock frame f.

#include "audio/audio_context.h"
#include "audio/virtual_time.h"
#include "util/timer_service.h"

#include <vector>

namespace vorn::test {

struct VirtualAudio {
    VirtualTimerService timers;
    AudioContext ctx{AudioContext::DriverKind::Offline, 64};
    std::vector<float> left;
    std::vector<float> right;
    std::int64_t late = 0; // output frames still to skip

    VirtualAudio() : late(ctx.outputDelayFrames()) {}

    // Renders audio and fires due timers in order until ms have passed.
    void advanceMs(qint64 ms) {
        advanceVirtualTime(timers, &ctx, ms, [this](const float* out, std::int64_t n) {
            for (std::int64_t i = 0; i < n; ++i) {
                if (late > 0) {
                    --late;
                    continue;
                }
                left.push_back(out[std::size_t(2 * i)]);
                right.push_back(out[std::size_t(2 * i + 1)]);
            }
        });
    }
    void advance(double seconds) { advanceMs(qint64(seconds * 1000 + 0.5)); }

    float sampleAt(double seconds) const { return left.at(std::size_t(framesFromSeconds(seconds))); }
    float frame(std::int64_t f) const { return left.at(std::size_t(f)); }
};

inline AudioBufferPtr constantBuffer(double seconds, float value) {
    const auto frames = std::size_t(framesFromSeconds(seconds));
    return std::make_shared<const AudioBuffer>(std::vector<float>(frames, value), std::vector<float>(frames, value));
}

// Frame i holds (i + 1) / 1e7, so a sample tells where in the buffer it came from.
inline AudioBufferPtr countingBuffer(double seconds) {
    const auto frames = std::size_t(framesFromSeconds(seconds));
    std::vector<float> l(frames);
    for (std::size_t i = 0; i < frames; ++i)
        l[i] = float(double(i + 1) / 1e7);
    auto r = l;
    return std::make_shared<const AudioBuffer>(std::move(l), std::move(r));
}

} // namespace vorn::test
