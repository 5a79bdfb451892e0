#pragma once

// A decoded piece of audio: stereo, 48 kHz, 32-bit float, planar. Made once
// by the decoder and never changed; shared by every channel that plays it.
//
// Threading: immutable after construction; read by the audio thread through
// a raw pointer while the desk holds the shared pointer.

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
    }

    std::int64_t frames() const { return std::int64_t(m_left.size()); }
    double duration() const { return secondsFromFrames(frames()); }
    const float* left() const { return m_left.data(); }
    const float* right() const { return m_right.data(); }
    std::size_t bytes() const { return (m_left.size() + m_right.size()) * sizeof(float); }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace vorn
