#pragma once

// The scheduled values of one gain stage: "set v at frame f" and "ramp
// linearly to v, reaching it at frame f", in frame order, from an initial
// value. The desk keeps one copy to answer "the value in effect now"; the
// audio thread keeps the same copy and renders it. Fixed capacity, no
// allocation.
//
// Threading: each copy belongs to one thread.

#include <array>
#include <cstdint>
#include <climits>

namespace vorn {

class GainAutomation {
public:
    static constexpr int kCapacity = 24;

    explicit GainAutomation(float initial = 1.0f) : m_initial(initial) {}

    void reset(float initial) {
        m_initial = initial;
        m_initialFrame = kSinceAlways;
        m_count = 0;
    }
    // Removes every event at or after the frame.
    void cancelFrom(std::int64_t frame);
    void setAt(float value, std::int64_t frame);
    void rampTo(float value, std::int64_t frame);
    // Cancels from `from`, holds the value in effect there (a ramp cut at
    // `from` keeps its shape up to it), then ramps to `value` reaching it at
    // `to`: one step, so no reader sees half of it.
    void holdAndRampTo(float value, std::int64_t from, std::int64_t to);

    float valueAt(std::int64_t frame) const;
    // Whether the value is the same over [from, from + frames).
    bool constantOver(std::int64_t from, int frames) const;
    // When the value is linear over [from, from + frames) (constant, or one
    // ramp without a break), gives its value at `from` and its change per frame.
    bool linearOver(std::int64_t from, int frames, float& v0, float& step) const;
    // Writes the value of each frame of [from, from + frames).
    void fill(std::int64_t from, int frames, float* out) const;
    // Forgets events that no longer shape the value from the frame on.
    void prune(std::int64_t frame);

    int size() const { return m_count; }

private:
    struct Event {
        std::int64_t frame;
        float value;
        bool ramp;
    };
    void insert(const Event& e);
    // Index of the last event at or before the frame, or -1.
    int lastAtOrBefore(std::int64_t frame) const;
    std::int64_t initialFrameOr(std::int64_t fallback) const {
        return m_initialFrame == kSinceAlways ? fallback : m_initialFrame;
    }

    static constexpr std::int64_t kSinceAlways = INT64_MIN;

    // The value before the first event, and since when it holds: events that
    // were folded away keep their frame here, so a ramp that follows still
    // starts where it started.
    float m_initial;
    std::int64_t m_initialFrame = kSinceAlways;
    std::array<Event, kCapacity> m_events{};
    int m_count = 0;
};

} // namespace vorn
