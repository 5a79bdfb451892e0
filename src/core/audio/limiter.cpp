#include "audio/limiter.h"

#include "audio/audio_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

// How it works: each input frame asks for a gain (the ceiling over its peak,
// or 1); the gain held is the smallest asked for over the last 48 frames, and
// the gain applied is the mean of the held gains over the last 48 frames. A
// peak is thus covered by every held gain being averaged when it leaves the
// delay line 47 frames later, and the gain slides down to it in a straight
// line instead of jumping. Rising back is a first-order release.

SafetyLimiter::SafetyLimiter(int maxBlockFrames)
    : m_maxBlock(maxBlockFrames), m_left(std::size_t(kDelayFrames + maxBlockFrames), 0.0f),
      m_right(std::size_t(kDelayFrames + maxBlockFrames), 0.0f), m_minimum(kLookAheadFrames, Held{0, 1.0f}),
      m_box(kLookAheadFrames, 1.0f),
      m_releaseCoef(1.0 - std::exp(-1.0 / (kReleaseS * kSampleRate))) {}

void SafetyLimiter::process(float* left, float* right, int frames) {
    frames = std::min(frames, m_maxBlock);
    std::memcpy(m_left.data() + kDelayFrames, left, std::size_t(frames) * sizeof(float));
    std::memcpy(m_right.data() + kDelayFrames, right, std::size_t(frames) * sizeof(float));
    float peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    const bool idle = m_minCount == 0 && m_boxBelow == 0 && m_gain == 1.0;
    if (idle && peak <= kCeiling) {
        // Nothing to do but delay.
        std::memcpy(left, m_left.data(), std::size_t(frames) * sizeof(float));
        std::memcpy(right, m_right.data(), std::size_t(frames) * sizeof(float));
        m_frame += frames;
    } else {
        limit(frames);
        std::memcpy(left, m_left.data(), std::size_t(frames) * sizeof(float));
        std::memcpy(right, m_right.data(), std::size_t(frames) * sizeof(float));
    }
    std::memmove(m_left.data(), m_left.data() + frames, std::size_t(kDelayFrames) * sizeof(float));
    std::memmove(m_right.data(), m_right.data() + frames, std::size_t(kDelayFrames) * sizeof(float));
}

void SafetyLimiter::limit(int frames) {
    constexpr int L = kLookAheadFrames;
    for (int i = 0; i < frames; ++i, ++m_frame) {
        const float l = m_left[std::size_t(kDelayFrames + i)];
        const float r = m_right[std::size_t(kDelayFrames + i)];
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // Only gains under 1 are kept: an empty window holds 1.
        if (peak > kCeiling) {
            const float asked = float(double(kCeiling) / double(peak));
            while (m_minCount > 0 && m_minimum[std::size_t((m_minHead + m_minCount - 1) % L)].gain >= asked)
                --m_minCount;
            m_minimum[std::size_t((m_minHead + m_minCount) % L)] = Held{m_frame, asked};
            ++m_minCount;
        }
        while (m_minCount > 0 && m_minimum[std::size_t(m_minHead)].frame <= m_frame - L) {
            m_minHead = (m_minHead + 1) % L;
            --m_minCount;
        }
        const float held = m_minCount > 0 ? m_minimum[std::size_t(m_minHead)].gain : 1.0f;
        float& slot = m_box[std::size_t(m_frame % L)];
        m_boxBelow += int(held < 1.0f) - int(slot < 1.0f);
        m_boxSum += double(held) - double(slot);
        slot = held;
        double target = 1.0;
        if (m_boxBelow > 0)
            target = m_boxSum / L;
        else
            m_boxSum = L; // all ones again: no rounding left over
        if (target < m_gain) {
            m_gain = target;
        } else if (m_gain < target) {
            m_gain += (target - m_gain) * m_releaseCoef;
            if (target == 1.0 && 1.0 - m_gain < 1e-7)
                m_gain = 1.0;
        }
        // The frame leaving the delay line now.
        if (m_gain != 1.0) {
            const float g = float(m_gain);
            m_left[std::size_t(i)] *= g;
            m_right[std::size_t(i)] *= g;
        }
    }
}

} // namespace vorn
