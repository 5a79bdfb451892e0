#pragma once

// Converts the mix from the engine's 48 kHz to a device's own rate (44.1 kHz
// on many JACK servers and USB interfaces): a windowed-sinc interpolator of
// 32 taps over 512 phases, with its cut-off under the lower of the two
// Nyquist frequencies. Everything is allocated when it is made.
//
// Threading: one thread at a time; pull() never allocates, locks or waits,
// so the device's audio thread may call it.

#include <cstdint>
#include <functional>
#include <vector>

namespace vorn {

class StreamResampler {
public:
    // Renders `frames` interleaved stereo frames at the input rate, at most
    // maxInputBlock at a time.
    using Source = std::function<void(float* interleaved, int frames)>;

    StreamResampler(int inputRate, int outputRate, int maxInputBlock);

    // Writes `frames` interleaved stereo frames at the output rate, taking
    // from the source as many input frames as they need.
    void pull(const Source& source, float* out, int frames);

    int inputRate() const { return m_inRate; }
    int outputRate() const { return m_outRate; }

    static constexpr int kTaps = 32;
    static constexpr int kPhases = 512;

private:
    void fill(const Source& source, std::int64_t upTo);

    int m_inRate;
    int m_outRate;
    int m_maxBlock;
    double m_step;                 // input frames per output frame
    std::vector<float> m_kernel;   // (kPhases + 1) × kTaps
    std::vector<float> m_left;     // input history, a sliding window
    std::vector<float> m_right;
    std::vector<float> m_scratch;  // one interleaved input block
    std::int64_t m_base = 0;       // input frame held at m_left[0]
    std::int64_t m_filled = 0;     // input frames taken so far
    double m_position = 0;         // input time of the next output frame
};

} // namespace vorn
