#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

double bessel0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 32; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

StreamResampler::StreamResampler(int inputRate, int outputRate, int maxInputBlock)
    : m_inRate(inputRate), m_outRate(outputRate), m_maxBlock(std::max(1, maxInputBlock)),
      m_step(double(inputRate) / double(outputRate)), m_kernel(std::size_t(kPhases + 1) * kTaps),
      m_scratch(std::size_t(m_maxBlock) * 2) {
    // Kaiser-windowed sinc, beta 8.6 (about 90 dB down), cut off at 91 % of
    // the lower Nyquist frequency, each phase normalised to unity gain.
    const double cutoff = 0.5 * std::min(1.0, double(outputRate) / double(inputRate)) * 0.91;
    const double beta = 8.6;
    const double half = kTaps / 2.0;
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = double(p) / kPhases;
        double sum = 0;
        float* row = &m_kernel[std::size_t(p) * kTaps];
        for (int k = 0; k < kTaps; ++k) {
            const double x = double(k) - (half - 1) - frac; // distance from the output instant
            const double sinc = x == 0 ? 1.0 : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
            const double w = x / half;
            const double window = std::abs(w) >= 1 ? 0.0 : bessel0(beta * std::sqrt(1 - w * w)) / bessel0(beta);
            const double v = (x == 0 ? 2 * cutoff : sinc) * window;
            row[k] = float(v);
            sum += v;
        }
        for (int k = 0; k < kTaps; ++k)
            row[k] = float(row[k] / sum);
    }
    // Room for the taps plus the largest pull's worth of input, with slack.
    const std::size_t room = std::size_t(kTaps + 8 + 4 * m_maxBlock + 8192);
    m_left.assign(room, 0.0f);
    m_right.assign(room, 0.0f);
    // Start with half a kernel of silence behind the first sample, so the
    // first output frame is the first input frame's instant.
    m_base = -(kTaps / 2 - 1);
    m_filled = 0;
    m_position = 0;
}

void StreamResampler::fill(const Source& source, std::int64_t upTo) {
    while (m_filled < upTo) {
        // Slide the window when the end is near: keep what the taps still need.
        const std::int64_t keepFrom = std::int64_t(std::floor(m_position)) - (kTaps / 2 - 1);
        const std::size_t cap = m_left.size();
        if (std::size_t(m_filled - m_base) + std::size_t(m_maxBlock) > cap) {
            const std::int64_t drop = std::max<std::int64_t>(0, keepFrom - m_base);
            const std::size_t keep = std::size_t(m_filled - m_base - drop);
            std::copy_n(m_left.begin() + drop, keep, m_left.begin());
            std::copy_n(m_right.begin() + drop, keep, m_right.begin());
            m_base += drop;
        }
        // No more than asked for: what is rendered ahead here is heard that
        // much later (a press would wait for it).
        const int n = int(std::min<std::int64_t>({std::int64_t(m_maxBlock), std::int64_t(cap) - (m_filled - m_base), upTo - m_filled}));
        source(m_scratch.data(), n);
        const std::size_t at = std::size_t(m_filled - m_base);
        for (int i = 0; i < n; ++i) {
            m_left[at + std::size_t(i)] = m_scratch[std::size_t(2 * i)];
            m_right[at + std::size_t(i)] = m_scratch[std::size_t(2 * i + 1)];
        }
        m_filled += n;
    }
}

void StreamResampler::pull(const Source& source, float* out, int frames) {
    // Exactly what this pull needs, rendered now: the engine's clock runs
    // no further ahead of the device than the taps need (half of them), so
    // a sound started "now" is heard with the device's next block.
    if (frames > 0) {
        const double end = m_position + double(frames - 1) * m_step;
        const std::int64_t need = std::int64_t(std::floor(end)) - (kTaps / 2 - 1) + kTaps;
        if (need > m_filled)
            fill(source, need);
    }
    for (int j = 0; j < frames; ++j) {
        const double t = m_position;
        const std::int64_t whole = std::int64_t(std::floor(t));
        const double frac = t - double(whole);
        const std::int64_t first = whole - (kTaps / 2 - 1);
        const std::int64_t last = first + kTaps;
        if (last > m_filled) // rounding of the sum above
            fill(source, last);
        const double phase = frac * kPhases;
        const int p = int(phase);
        const float mix = float(phase - p);
        const float* a = &m_kernel[std::size_t(p) * kTaps];
        const float* b = a + kTaps;
        const float* l = &m_left[std::size_t(first - m_base)];
        const float* r = &m_right[std::size_t(first - m_base)];
        float sl = 0, sr = 0;
        for (int k = 0; k < kTaps; ++k) {
            const float h = a[k] + (b[k] - a[k]) * mix;
            sl += l[k] * h;
            sr += r[k] * h;
        }
        out[2 * j] = sl;
        out[2 * j + 1] = sr;
        m_position = t + m_step;
    }
}

} // namespace vorn
