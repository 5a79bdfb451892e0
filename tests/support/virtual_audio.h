#pragma once

// Virtual time for the audio engine: an offline audio context and virtual
// desk timers that move together (1 ms = 48 frames), with every rendered
// sample of the left side kept for the test to read.

#include "audio/audio_context.h"
#include "util/timer_service.h"

#include <vector>

namespace vorn::test {

struct VirtualAudio {
    VirtualTimerService timers;
    AudioContext ctx{AudioContext::DriverKind::Offline, 64};
    std::vector<float> left;

    void renderTo(std::int64_t frame) {
        const std::int64_t n = frame - ctx.currentFrame();
        if (n <= 0)
            return;
        std::vector<float> out(std::size_t(n) * 2);
        ctx.renderOffline(n, out.data());
        for (std::int64_t i = 0; i < n; ++i)
            left.push_back(out[std::size_t(2 * i)]);
    }

    // Renders audio and fires due timers in order until ms have passed.
    void advanceMs(qint64 ms) {
        const qint64 target = timers.nowMs() + ms;
        for (;;) {
            const qint64 due = timers.nextDueMs();
            if (due < 0 || due > target)
                break;
            renderTo(due * 48);
            timers.fireNext();
        }
        renderTo(target * 48);
        timers.advance(target - timers.nowMs());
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
