#pragma once

// The body of a streamed sound on its way to the mixer: a bounded ring of
// stereo frames with one writer (the stream worker) and one reader (the
// audio thread). Frames are numbered by their place in the body: for a sound
// of `frames` frames with a head of `head`, body frame j is sound frame
// head + j % (frames - head) of pass j / (frames - head), so a loop reads on
// without a break in the numbering.
//
// The reader may run ahead of the writer (the worker fell behind): it then
// hears silence, counts it, and moves on; the writer sees that and skips to
// where the reader is. Neither ever waits for the other.
//
// Threading: read() on the audio thread; reserve()/commit() on the worker;
// reset() only while neither side uses the ring.

#include "audio/mix_kernels.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorn {

class StreamRing {
public:
    static constexpr int kCapacity = 1 << 17; // 2.7 s at 48 kHz, 1 MB

    StreamRing() : m_left(new float[kCapacity]()), m_right(new float[kCapacity]()) {}

    // Both sides start at body frame `at`.
    void reset(std::int64_t at) {
        m_read.store(at, std::memory_order_relaxed);
        m_write.store(at, std::memory_order_relaxed);
        m_broken.store(Broken::No, std::memory_order_relaxed);
        reported = false;
    }

    // Set by the worker when the file stopped giving what the sound needs;
    // the rest of the body is silence.
    enum class Broken { No, Missing, Damaged };
    void setBroken(Broken why) {
        auto expected = Broken::No;
        m_broken.compare_exchange_strong(expected, why, std::memory_order_release);
    }
    Broken broken() const { return m_broken.load(std::memory_order_acquire); }
    // The desk's own mark: it has said so.
    bool reported = false;

    // Audio thread: adds body frames at..at+n, times gain (a row of n gains,
    // or one value when gains is null), into outL/outR. Frames the worker has
    // not written yet are silence. Returns how many were missing (the engine counts them).
    int mixInto(std::int64_t at, int n, float* outL, float* outR, const float* gains, float gain);

    // Worker: where to write next (skipping to the reader when it ran ahead)
    // and how much room there is.
    std::int64_t writePosition() {
        const std::int64_t r = m_read.load(std::memory_order_acquire);
        std::int64_t w = m_write.load(std::memory_order_relaxed);
        if (w < r) {
            w = r;
            m_write.store(w, std::memory_order_release);
        }
        return w;
    }
    int room() const {
        return int(kCapacity - (m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire)));
    }
    int filled() const {
        return int(std::max<std::int64_t>(0, m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)));
    }
    // The place of body frame j in the ring's storage, and how many frames
    // follow it before the storage wraps.
    float* leftAt(std::int64_t j) { return m_left.get() + (j & (kCapacity - 1)); }
    float* rightAt(std::int64_t j) { return m_right.get() + (j & (kCapacity - 1)); }
    static int contiguous(std::int64_t j) { return int(kCapacity - (j & (kCapacity - 1))); }
    // Worker: n frames written from writePosition() on.
    void commit(int n) { m_write.store(m_write.load(std::memory_order_relaxed) + n, std::memory_order_release); }

private:
    std::unique_ptr<float[]> m_left;
    std::unique_ptr<float[]> m_right;
    alignas(64) std::atomic<std::int64_t> m_read{0};
    alignas(64) std::atomic<std::int64_t> m_write{0};
    std::atomic<Broken> m_broken{Broken::No};
};

inline int StreamRing::mixInto(std::int64_t at, int n, float* outL, float* outR, const float* gains, float gain) {
    std::int64_t r = m_read.load(std::memory_order_relaxed);
    const std::int64_t w = m_write.load(std::memory_order_acquire);
    if (r < at)
        r = std::min(at, std::max(r, w)); // frames passed over are dropped
    int missing = 0;
    int k = 0;
    while (k < n) {
        const std::int64_t j = at + k;
        if (j < r || j >= w) { // not (or no longer) there: silence
            const int gap = j < r ? int(std::min<std::int64_t>(n - k, r - j)) : n - k;
            missing += gap;
            k += gap;
            continue;
        }
        const int run = int(std::min<std::int64_t>({std::int64_t(n - k), w - j, std::int64_t(contiguous(j))}));
        if (gains)
            mixKernels().addGained(outL + k, outR + k, leftAt(j), rightAt(j), gains + k, run);
        else
            mixKernels().addScaled(outL + k, outR + k, leftAt(j), rightAt(j), gain, run);
        k += run;
    }
    // What was needed is behind the reader now, whether it was heard or not.
    m_read.store(std::max(r, at + n), std::memory_order_release);
    return missing;
}

} // namespace vorn
