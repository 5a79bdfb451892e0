#include "audio/limiter.h"

#include "audio/mix_kernels.h"

#include "audio/audio_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

// How it works: each input frame asks for a gain (the ceiling over its peak,
// or 1); the gain held is the smallest asked for over the last 48 frames, and
// the target is the mean of the held gains over the last 48 frames. A peak is
// thus covered by every held gain being averaged when it leaves the delay
// line 47 frames later, and the gain slides down to it in a straight line
// instead of jumping. Rising back is a first-order release. The windows are
// worked out a block at a time by doubling (2, 4, 8, 16, 32, then 32 + 16
// frames), in passes the compiler vectorises; the release is worked out
// every eight frames.

namespace {
constexpr int H = SafetyLimiter::kDelayFrames; // history kept in front of each block

// out[j] = min(in[j], in[j - span]) from j = from on.
void minPass(const float* in, float* out, int from, int end, int span) {
    for (int j = from; j < end; ++j)
        out[j] = std::min(in[j], in[j - span]);
}
void sumPass(const float* in, float* out, int from, int end, int span) {
    for (int j = from; j < end; ++j)
        out[j] = in[j] + in[j - span];
}

constexpr int kReleaseStep = 8;

void keepHistory(std::vector<float>& row, int frames) {
    std::memmove(row.data(), row.data() + frames, std::size_t(H) * sizeof(float));
}
} // namespace

SafetyLimiter::SafetyLimiter(int maxBlockFrames)
    : m_maxBlock(maxBlockFrames), m_left(std::size_t(H + maxBlockFrames), 0.0f),
      m_right(std::size_t(H + maxBlockFrames), 0.0f), m_asked(std::size_t(H + maxBlockFrames), 1.0f),
      m_held(std::size_t(H + maxBlockFrames), 1.0f), m_x(std::size_t(H + maxBlockFrames), 1.0f),
      m_y(std::size_t(H + maxBlockFrames), 1.0f), m_gains(std::size_t(maxBlockFrames), 1.0f),
      m_releaseBy(kReleaseStep + 1, 0.0) {
    // How far the release goes towards its target over n frames.
    const double perFrame = std::exp(-1.0 / (kReleaseS * kSampleRate));
    for (int n = 0; n <= kReleaseStep; ++n)
        m_releaseBy[std::size_t(n)] = 1.0 - std::pow(perFrame, n);
}

void SafetyLimiter::process(float* left, float* right, int frames) {
    frames = std::min(frames, m_maxBlock);
    std::memcpy(m_left.data() + H, left, std::size_t(frames) * sizeof(float));
    std::memcpy(m_right.data() + H, right, std::size_t(frames) * sizeof(float));
    const float peak = mixKernels().peak(left, right, frames);
    if (!(m_quietHistory && m_gain == 1.0 && peak <= kCeiling))
        limit(frames);
    // else nothing to do but delay: every gain asked, held and applied is 1.
    std::memcpy(left, m_left.data(), std::size_t(frames) * sizeof(float));
    std::memcpy(right, m_right.data(), std::size_t(frames) * sizeof(float));
    keepHistory(m_left, frames);
    keepHistory(m_right, frames);
}

void SafetyLimiter::limit(int frames) {
    const int end = H + frames;
    float* asked = m_asked.data();
    float* held = m_held.data();
    float* x = m_x.data();
    float* y = m_y.data();
    const float* l = m_left.data();
    const float* r = m_right.data();
    for (int j = H; j < end; ++j) // at or under the ceiling, exactly 1
        asked[j] = kCeiling / std::max(kCeiling, std::max(std::fabs(l[j]), std::fabs(r[j])));
    // The smallest asked over 48 frames: windows of 2, 4, 8, 16, 32, then 32 + 16.
    minPass(asked, x, 1, end, 1);
    minPass(x, y, 3, end, 2);
    minPass(y, x, 7, end, 4);
    minPass(x, y, 15, end, 8); // y: windows of 16
    minPass(y, x, 31, end, 16); // x: windows of 32
    for (int j = H; j < end; ++j)
        held[j] = std::min(x[j], y[j - 32]);
    // Their mean over 48 frames, by the same doubling (48 ones add up to
    // exactly 48, so a quiet stretch comes out as exactly 1).
    sumPass(held, x, 1, end, 1);
    sumPass(x, y, 3, end, 2);
    sumPass(y, x, 7, end, 4);
    sumPass(x, y, 15, end, 8);
    sumPass(y, x, 31, end, 16);
    for (int j = H; j < end; ++j)
        x[j] = (x[j] + y[j - 32]) * (1.0f / kLookAheadFrames);
    // The release, eight frames at a step: the gain heads for the group's
    // last target as the exponential would, in a straight line through the
    // group, and never stands above a frame's own target.
    double g = m_gain;
    for (int i = 0; i < frames; i += kReleaseStep) {
        const int n = std::min(kReleaseStep, frames - i);
        const double last = x[H + i + n - 1];
        double next = last < g ? last : g + (last - g) * m_releaseBy[std::size_t(n)];
        if (last == 1.0 && 1.0 - next < 1e-7)
            next = 1.0;
        const float from = float(g);
        const float step = float((next - g) / n);
        for (int k = 0; k < n; ++k)
            m_gains[std::size_t(i + k)] = std::min(x[H + i + k], from + step * float(k + 1));
        g = std::min(next, double(x[H + i + n - 1]));
    }
    m_gain = g;
    // The frames leaving the delay line now are the inputs of 47 frames ago,
    // whose own asked gain stands at the same index: never above it, so the
    // ceiling holds to the last rounding.
    float* outL = m_left.data();
    float* outR = m_right.data();
    for (int i = 0; i < frames; ++i) {
        const float gain = std::min(m_gains[std::size_t(i)], asked[i]);
        outL[i] *= gain;
        outR[i] *= gain;
    }
    keepHistory(m_asked, frames);
    keepHistory(m_held, frames);
    float lowest = 1.0f;
    for (int j = 0; j < H; ++j)
        lowest = std::min(lowest, std::min(asked[j], held[j]));
    m_quietHistory = lowest == 1.0f;
}

} // namespace vorn
