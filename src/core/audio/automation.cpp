#include "audio/automation.h"

#include <algorithm>

namespace vorn {

// Trimming the tail is enough because the list is sorted. Removing a ramp's end event removes the
// whole ramp, including the part already under way.
void GainAutomation::cancelFrom(std::int64_t frame) {
    while (m_count > 0 && m_events[std::size_t(m_count - 1)].frame >= frame)
        --m_count;
}

void GainAutomation::insert(const Event& e) {
    // Events arrive in frame order almost always; keep the list sorted anyway.
    if (m_count == kCapacity) {
        // Full: fold the oldest into the initial value, frame and all.
        m_initial = m_events[0].value;
        // The frame must move along with the value: a ramp that began at the folded event still
        // needs its start point for its slope.
        m_initialFrame = m_events[0].frame;
        std::move(m_events.begin() + 1, m_events.begin() + m_count, m_events.begin());
        --m_count;
    }
    int i = m_count;
    // The strict comparison puts an event after those already at its frame, so the last one
    // inserted wins.
    while (i > 0 && m_events[std::size_t(i - 1)].frame > e.frame) {
        m_events[std::size_t(i)] = m_events[std::size_t(i - 1)];
        --i;
    }
    m_events[std::size_t(i)] = e;
    ++m_count;
}

void GainAutomation::setAt(float value, std::int64_t frame) { insert({frame, value, false}); }

void GainAutomation::rampTo(float value, std::int64_t frame) { insert({frame, value, true}); }

void GainAutomation::holdAndRampTo(float value, std::int64_t from, std::int64_t to) {
    const float held = valueAt(from);
    // A ramp that runs into `from` (or ends on it) is cut there but keeps its
    // slope up to it: it now ends at the held value. A plain set would hold
    // the value before the ramp until `from` and then jump.
    const int before = lastAtOrBefore(from - 1);
    const bool rampInProgress = before + 1 < m_count && m_events[std::size_t(before + 1)].ramp;
    cancelFrom(from);
    if (rampInProgress)
        rampTo(held, from);
    else
        setAt(held, from);
    rampTo(value, to);
}

// Returns -1 when no event has been reached; callers then use the initial value.
int GainAutomation::lastAtOrBefore(std::int64_t frame) const {
    int i = m_count - 1;
    while (i >= 0 && m_events[std::size_t(i)].frame > frame)
        --i;
    return i;
}

float GainAutomation::valueAt(std::int64_t frame) const {
    const int i = lastAtOrBefore(frame);
    const float base = i >= 0 ? m_events[std::size_t(i)].value : m_initial;
    if (i + 1 < m_count) {
        const Event& next = m_events[std::size_t(i + 1)];
        if (next.ramp) {
            const std::int64_t from = i >= 0 ? m_events[std::size_t(i)].frame : initialFrameOr(frame);
            const double span = double(next.frame - from);
            if (span <= 0)
                return next.value;
            // With a step to 1 at frame 100 and a ramp to 0 at 300, frame 150 gives 1 - 50/200 =
            // 0.75.
            return float(base + (next.value - base) * (double(frame - from) / span));
        }
    }
    return base;
}

bool GainAutomation::constantOver(std::int64_t from, int frames) const {
    const std::int64_t to = from + frames - 1;
    const int i = lastAtOrBefore(from);
    // A later event inside the span, or a ramp in progress, changes the value.
    if (i + 1 < m_count) {
        const Event& next = m_events[std::size_t(i + 1)];
        if (next.frame <= to)
            return false;
        // A ramp between equal values still counts as constant.
        if (next.ramp && valueAt(from) != next.value)
            return false;
    }
    return true;
}

bool GainAutomation::linearOver(std::int64_t from, int frames, float& v0, float& step) const {
    const int i = lastAtOrBefore(from);
    const float base = i >= 0 ? m_events[std::size_t(i)].value : m_initial;
    if (i + 1 >= m_count) {
        v0 = base;
        step = 0;
        return true;
    }
    const Event& next = m_events[std::size_t(i + 1)];
    // An event exactly at from + frames is allowed, as it first applies to the frame after the
    // span.
    if (next.frame < from + frames)
        return false; // a break inside the span
    if (!next.ramp) {
        v0 = base;
        step = 0;
        return true;
    }
    const std::int64_t start = i >= 0 ? m_events[std::size_t(i)].frame : initialFrameOr(from);
    const double span = double(next.frame - start);
    if (span <= 0)
        return false;
    // For that same ramp, slope is -1/200, so a span from frame 150 gets v0 0.75 and step -0.005.
    const double slope = (next.value - base) / span;
    v0 = float(base + slope * double(from - start));
    step = float(slope);
    return true;
}

void GainAutomation::fill(std::int64_t from, int frames, float* out) const {
    int i = lastAtOrBefore(from);
    for (int k = 0; k < frames;) {
        const std::int64_t f = from + k;
        // Moves past the events reached, so the next one lies beyond f and every pass writes at
        // least one frame.
        while (i + 1 < m_count && m_events[std::size_t(i + 1)].frame <= f)
            ++i;
        const float base = i >= 0 ? m_events[std::size_t(i)].value : m_initial;
        if (i + 1 < m_count && m_events[std::size_t(i + 1)].ramp) {
            const Event& next = m_events[std::size_t(i + 1)];
            const std::int64_t start = i >= 0 ? m_events[std::size_t(i)].frame : initialFrameOr(f);
            const double span = double(next.frame - start);
            const int until = int(std::min<std::int64_t>(frames, next.frame - from));
            if (span <= 0) {
                for (; k < until; ++k)
                    out[k] = next.value;
                continue;
            }
            // value = v0 + slope × j over the run: one multiply-add a frame, vectorised.
            const double slope = (next.value - base) / span;
            const float v0 = float(base + slope * double(from + k - start));
            const float step = float(slope);
            float* dst = out + k;
            const int n = until - k;
            for (int j = 0; j < n; ++j)
                dst[j] = v0 + step * float(j);
            k = until;
            continue;
        }
        const int until = i + 1 < m_count ? int(std::min<std::int64_t>(frames, m_events[std::size_t(i + 1)].frame - from))
                                          : frames;
        for (; k < until; ++k)
            out[k] = base;
    }
}

void GainAutomation::prune(std::int64_t frame) {
    // Keep the last event at or before the frame as the base.
    const int i = lastAtOrBefore(frame);
    if (i <= 0)
        return;
    // The event before the kept one becomes the initial point, in case the kept event ends a ramp.
    // Pruning events 100, 200, 300 at 250 leaves 200 and 300, with 100 as the initial point.
    m_initial = m_events[std::size_t(i - 1)].value;
    m_initialFrame = m_events[std::size_t(i - 1)].frame;
    std::move(m_events.begin() + i, m_events.begin() + m_count, m_events.begin());
    m_count -= i;
}

} // namespace vorn
