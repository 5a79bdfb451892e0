#pragma once

// The safety limiter between the master gain and the output (and the tap):
// whatever the channels add up to, no sample leaves above -1 dBFS. It looks
// 1 ms ahead, so the gain is already down when a peak arrives (the output is
// 47 frames late for it), and lets go over about 100 ms. Audio that stays
// under the ceiling passes bit-exact, only delayed.
//
// Threading: audio thread only, after construction; all memory is allocated
// and written in the constructor.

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
    void limit(int frames);

    int m_maxBlock;
    // Each row holds kDelayFrames frames of history, then the block.
    std::vector<float> m_left; // the delay line
    std::vector<float> m_right;
    std::vector<float> m_asked; // the gain each input frame asks for
    std::vector<float> m_held;  // the smallest asked over the look-ahead
    std::vector<float> m_x;     // scratch rows for the window passes
    std::vector<float> m_y;
    std::vector<float> m_gains; // the gain applied to each frame leaving
    bool m_quietHistory = true; // every asked and held gain of the history is 1
    double m_gain = 1.0; // double: the release's last steps are below a float's reach near 1
    std::vector<double> m_releaseBy; // the release's share of the way over 0..8 frames
};

} // namespace vorn
