#pragma once

// A decoded piece of audio: stereo, 48 kHz, 32-bit float, planar. Made once
// by the decoder and never changed; shared by every channel that plays it.
//
// Threading: immutable after construction; read by the audio thread through
// a raw pointer while the desk holds the shared pointer.

#include "audio/sample_block.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

inline constexpr int kSampleRate = 48000;

// The one conversion between seconds and frames on the audio clock.
inline std::int64_t framesFromSeconds(double seconds) {
    return static_cast<std::int64_t>(seconds * kSampleRate + (seconds >= 0 ? 0.5 : -0.5));
}
inline double secondsFromFrames(std::int64_t frames) { return double(frames) / kSampleRate; }

class AudioBuffer {
public:
    AudioBuffer(std::vector<float> left, std::vector<float> right)
        : m_left(std::move(left)), m_right(std::move(right)) {
        if (m_right.size() != m_left.size())
            m_right.resize(m_left.size());
        m_frames = std::int64_t(m_left.size());
        m_l = m_left.data();
        m_r = m_right.data();
    }
    // Takes over blocks that hold at least `frames` samples each. A file that
    // gave less than its header claims (a download cut short) says how long
    // it claimed to be.
    AudioBuffer(SampleBlock left, SampleBlock right, std::int64_t frames, double claimedSeconds = 0)
        : m_blockLeft(std::move(left)), m_blockRight(std::move(right)), m_frames(frames),
          m_claimedSeconds(claimedSeconds) {
        m_l = m_blockLeft.data();
        m_r = m_blockRight.data();
    }

    std::int64_t frames() const { return m_frames; }
    double duration() const { return secondsFromFrames(frames()); }
    const float* left() const { return m_l; }
    const float* right() const { return m_r; }
    std::size_t bytes() const { return std::size_t(m_frames) * 2 * sizeof(float); }
    // The length the file's header claimed when it held less; 0 when whole.
    double claimedSeconds() const { return m_claimedSeconds; }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
    SampleBlock m_blockLeft;
    SampleBlock m_blockRight;
    std::int64_t m_frames = 0;
    double m_claimedSeconds = 0;
    const float* m_l = nullptr;
    const float* m_r = nullptr;
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace vorn
