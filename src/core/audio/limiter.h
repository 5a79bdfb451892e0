#pragma once

// The safety limiter between the master gain and the output (and the tap):
// whatever the channels add up to, no sample leaves above -1 dBFS. It looks
// 1 ms ahead, so the gain is already down when a peak arrives (the output is
// 47 frames late for it), and lets go over about 100 ms. Audio that stays
// under the ceiling passes bit-exact, only delayed.
//
// Threading: audio thread only, after construction; all memory is allocated
// and written in the constructor.

#include <cstdint>
#include <vector>

namespace vorn {

class SafetyLimiter {
public:
    static constexpr int kLookAheadFrames = 48;
    // The output sample n is the input sample n - kDelayFrames.
    static constexpr int kDelayFrames = kLookAheadFrames - 1;
    static constexpr float kCeiling = 0.89125094f; // -1 dBFS
    static constexpr double kReleaseS = 0.1;

    explicit SafetyLimiter(int maxBlockFrames);

    // In place, planar stereo: the block comes out delayed and limited.
    void process(float* left, float* right, int frames);
    // The gain applied to the last frame (1 when idle).
    float gain() const { return float(m_gain); }

private:
    struct Held {
        std::int64_t frame;
        float gain;
    };
    void limit(int frames);

    int m_maxBlock;
    std::vector<float> m_left;  // delay line then block: kDelayFrames + maxBlock
    std::vector<float> m_right;
    std::vector<Held> m_minimum; // ring: increasing gains of the look-ahead window
    int m_minHead = 0;
    int m_minCount = 0;
    std::vector<float> m_box; // ring: the held gains being averaged
    double m_boxSum = kLookAheadFrames;
    int m_boxBelow = 0; // how many of them are under 1
    double m_gain = 1.0; // double: the release's last steps are below a float's reach near 1
    double m_releaseCoef;
    std::int64_t m_frame = 0;
};

} // namespace vorn
