#pragma once

// Keeps the rings of streamed sounds filled: one thread of its own (never
// the shared pool, so scans and thumbnails cannot starve it) decodes a
// little ahead of every streamed voice, the emptiest ring first, and looks
// again every few milliseconds. The audio thread never wakes it.
//
// Rings come from a pool made ahead on the desk's thread. A ring goes back
// to the pool only once the audio thread reported its voice done and the
// worker has let go of it too.
//
// In the synchronous mode (tests, benchmarks on the offline driver) there is
// no thread: pump() does the work on the caller's thread, and the offline
// driver calls it before every block.
//
// Threading: acquire/start/release/collect on the desk's thread; pump() on
// the desk's thread in the synchronous mode; the rings' data between the
// worker and the audio thread, lock-free.

#include "audio/frame_reader.h"
#include "audio/sound.h"
#include "audio/stream_ring.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorn {

class StreamWorker {
public:
    enum class Mode { Thread, Synchronous };
    explicit StreamWorker(Mode mode, int preparedRings = 8);
    ~StreamWorker();
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    void setReaders(FrameReaderFactory factory);

    // A ring for a streamed sound, from the pool (made here when it is empty).
    StreamRing* acquire();
    // Fills the ring with the sound's body from body frame `at` on.
    void start(StreamRing* ring, SoundPtr sound, std::int64_t at);
    // The audio thread is done with the ring: it goes back once the worker
    // has let go of it.
    void release(StreamRing* ring);
    // Puts released rings the worker let go of back in the pool.
    void collect();

    // Synchronous mode: fills every ring as far as it goes.
    void pump();
    // Tests: while starved the worker writes nothing.
    void setStarved(bool starved) { m_starved.store(starved, std::memory_order_relaxed); }

    int ringsInPool() const;
    int ringsOut() const;
    // CPU time the worker has spent decoding, in microseconds.
    std::uint64_t busyMicros() const { return m_busyUs.load(std::memory_order_relaxed); }

private:
    struct Job {
        StreamRing* ring = nullptr;
        SoundPtr sound;
        std::int64_t at = 0;
        std::unique_ptr<FrameReader> reader;
        std::atomic<bool> released{false};
        bool broken = false; // the file can no longer be read: silence
    };
    void run();
    // One round over the jobs; true when anything was written.
    bool fillRound(std::vector<std::shared_ptr<Job>>& jobs);
    bool fill(Job& job);

    Mode m_mode;
    FrameReaderFactory m_factory;
    std::vector<std::unique_ptr<StreamRing>> m_rings; // every ring made
    std::vector<StreamRing*> m_free;
    std::vector<StreamRing*> m_released; // waiting for the worker to let go
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<Job>> m_jobs; // under m_mutex
    std::vector<StreamRing*> m_letGo;          // under m_mutex: the worker is done with these
    bool m_stop = false;
    std::atomic<bool> m_starved{false};
    std::atomic<std::uint64_t> m_busyUs{0};
    std::vector<float> m_scratchL, m_scratchR;
    std::vector<std::pair<int, std::size_t>> m_order; // a round's fill levels, read once
    std::thread m_thread;
};

} // namespace vorn
