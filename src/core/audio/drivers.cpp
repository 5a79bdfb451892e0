/*
 * Provides two audio drivers that need no sound device, and the histogram that times callbacks.
 * One driver renders on the caller's thread as fast as it is asked to; the other runs its own
 * thread, paced by the steady clock, and throws the samples away. That thread parks on a condition
 * variable while its resting check holds, until a wake or a stop. The histogram is written and
 * emptied through relaxed atomics, so neither side locks.
 */
#include "audio/drivers.h"

#include "audio/audio_buffer.h"
#include "audio/render_engine.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <vector>

namespace vorn {

bool OfflineDriver::start(RenderFn render) {
    m_render = std::move(render);
    return true;
}

// Splits the request into blocks of at most m_block, so the last may be shorter; a null `out`
// still renders, into the scratch buffer.
void OfflineDriver::render(std::int64_t frames, float* out) {
    if (!m_render)
        return;
    while (frames > 0) {
        const int n = int(std::min<std::int64_t>(frames, m_block));
        if (m_before)
            m_before();
        m_render(out ? out : m_scratch.data(), n);
        if (out)
            out += std::ptrdiff_t(n) * 2;
        frames -= n;
    }
}

bool NullDriver::start(RenderFn render) {
    // Joins an earlier thread first; otherwise clearing m_stop could let it run on.
    stop();
    m_stop = false;
    m_thread = std::thread([this, render = std::move(render)] {
        std::vector<float> scratch(std::size_t(m_block) * 2);
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(std::int64_t(1e9 * m_block / kSampleRate));
        auto next = Clock::now();
        while (!m_stop.load(std::memory_order_acquire)) {
            render(scratch.data(), m_block);
            if (m_resting && m_resting()) {
                // Nothing sounds: sleep until the desk has work, then keep
                // time again from then on.
                std::unique_lock lock(m_mutex);
                // The flag keeps a wake that came before this wait, which then returns at once.
                m_woken.wait(lock, [this] { return m_wake || m_stop.load(std::memory_order_acquire); });
                m_wake = false;
                next = Clock::now();
                continue;
            }
            next += period;
            const auto now = Clock::now();
            if (next < now - std::chrono::milliseconds(200))
                next = now; // fell far behind (a suspended machine): don't race to catch up
            std::this_thread::sleep_until(next);
        }
    });
    return true;
}

void NullDriver::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
    }
    m_woken.notify_one();
}

void NullDriver::stop() {
    {
        // Setting the flag under the mutex keeps the notify from falling between the thread's
        // check and its sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_woken.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int AudioDriver::rateHz() const { return kSampleRate; }

void CallbackTimes::add(int us) {
    // The last bucket also takes every longer time.
    const int bucket = std::clamp(us / kStepUs, 0, kBuckets - 1);
    m_buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    int seen = m_max.load(std::memory_order_relaxed);
    while (us > seen && !m_max.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {
    }
}

CallbackTimes::Summary CallbackTimes::take() {
    std::uint32_t counts[kBuckets];
    Summary s;
    for (int i = 0; i < kBuckets; ++i) {
        counts[i] = m_buckets[i].exchange(0, std::memory_order_relaxed);
        s.count += counts[i];
    }
    s.maxUs = m_max.exchange(0, std::memory_order_relaxed);
    if (s.count == 0)
        return s;
    // The smallest step below which at least 99.9 % of the callbacks fall.
    const std::uint64_t within = s.count - s.count / 1000;
    // With 2500 callbacks, `within` is 2498; below 1000 it is all of them.
    std::uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += counts[i];
        if (seen >= within) {
            s.p999Us = std::min(s.maxUs, (i + 1) * kStepUs);
            break;
        }
    }
    return s;
}

} // namespace vorn
