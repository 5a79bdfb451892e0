#include "audio/stream_worker.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn {

namespace {
// Written in pieces of this many frames, so every ring gets its turn.
constexpr int kChunkFrames = 8192;
// A ring is topped up once this much room is free in it.
constexpr int kRefillFrames = 8192;
constexpr auto kIdleWait = std::chrono::milliseconds(5);
} // namespace

StreamWorker::StreamWorker(Mode mode, int preparedRings) : m_mode(mode), m_scratchL(kChunkFrames), m_scratchR(kChunkFrames) {
    for (int i = 0; i < preparedRings; ++i) {
        m_rings.push_back(std::make_unique<StreamRing>());
        m_free.push_back(m_rings.back().get());
    }
    if (m_mode == Mode::Thread)
        m_thread = std::thread([this] { run(); });
}

StreamWorker::~StreamWorker() {
    {
        // Set under the lock, so the worker cannot test the flag, miss the change and then go to
        // sleep on it.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StreamWorker::setReaders(FrameReaderFactory factory) {
    std::lock_guard lock(m_mutex);
    m_factory = std::move(factory);
}

StreamRing* StreamWorker::acquire() {
    collect();
    if (m_free.empty()) {
        m_rings.push_back(std::make_unique<StreamRing>());
        m_free.push_back(m_rings.back().get());
    }
    StreamRing* ring = m_free.back();
    m_free.pop_back();
    return ring;
}

void StreamWorker::start(StreamRing* ring, SoundPtr sound, std::int64_t at) {
    // Comes before the job is listed: until then the worker cannot see the ring, and the mutex
    // below publishes the reset's relaxed stores to it.
    ring->reset(at);
    auto job = std::make_shared<Job>();
    job->ring = ring;
    job->sound = std::move(sound);
    job->at = at;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// Only marks the job, because the worker may be filling this ring at the moment; the ring is
// reusable after a later sweep and collect().
void StreamWorker::release(StreamRing* ring) {
    bool held = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& job : m_jobs)
            if (job->ring == ring) {
                job->released = true;
                held = true;
            }
    }
    if (held)
        m_released.push_back(ring);
    else
        m_free.push_back(ring); // never started
}

void StreamWorker::collect() {
    std::vector<StreamRing*> letGo;
    {
        std::lock_guard lock(m_mutex);
        letGo.swap(m_letGo);
    }
    for (StreamRing* ring : letGo) {
        // The worker can list a ring in m_letGo before release() has added it to m_released, but
        // release() and collect() share a thread, so the entry is there by now.
        auto it = std::find(m_released.begin(), m_released.end(), ring);
        if (it != m_released.end()) {
            m_released.erase(it);
            m_free.push_back(ring);
        }
    }
}

int StreamWorker::ringsInPool() const { return int(m_free.size()); }
int StreamWorker::ringsOut() const { return int(m_rings.size() - m_free.size()); }

bool StreamWorker::fill(Job& job) {
    StreamRing& ring = *job.ring;
    const Sound& sound = *job.sound;
    const std::int64_t body = sound.frames() - sound.headFrames();
    if (body <= 0)
        return false;
    const std::int64_t w = ring.writePosition();
    const int room = ring.room();
    if (room < kRefillFrames && ring.filled() > 0)
        return false;
    const std::int64_t frame = sound.headFrames() + w % body;
    const int want = int(std::min<std::int64_t>({std::int64_t(kChunkFrames), std::int64_t(room), sound.frames() - frame}));
    if (want <= 0)
        return false;
    if (!job.reader && !job.broken) {
        FrameReaderFactory factory;
        {
            std::lock_guard lock(m_mutex);
            factory = m_factory;
        }
        job.reader = factory ? factory(sound) : nullptr;
        job.broken = !job.reader;
        if (job.broken)
            ring.setBroken(QFileInfo::exists(sound.path()) ? StreamRing::Broken::Damaged : StreamRing::Broken::Missing);
    }
    int got = 0;
    if (!job.broken) {
        if (job.reader->position() != frame && !job.reader->seek(frame))
            job.broken = true;
        while (!job.broken && got < want) {
            const int n = job.reader->read(m_scratchL.data() + got, m_scratchR.data() + got, want - got);
            if (n <= 0) {
                // A read error, or an end before the sound's own: the file
                // changed under it.
                job.broken = true;
                break;
            }
            got += n;
        }
        if (job.broken)
            ring.setBroken(QFileInfo::exists(sound.path()) ? StreamRing::Broken::Damaged : StreamRing::Broken::Missing);
    }
    // A file that ends early, vanished or broke gives silence where its
    // frames should be, so the sound keeps its length.
    std::fill(m_scratchL.begin() + got, m_scratchL.begin() + want, 0.0f);
    std::fill(m_scratchR.begin() + got, m_scratchR.begin() + want, 0.0f);
    int done = 0;
    while (done < want) {
        const std::int64_t j = w + done;
        const int run = std::min(want - done, StreamRing::contiguous(j));
        std::memcpy(ring.leftAt(j), m_scratchL.data() + done, std::size_t(run) * sizeof(float));
        std::memcpy(ring.rightAt(j), m_scratchR.data() + done, std::size_t(run) * sizeof(float));
        done += run;
    }
    ring.commit(want);
    return true;
}

bool StreamWorker::fillRound(std::vector<std::shared_ptr<Job>>& jobs) {
    // The emptiest ring first. The audio thread drains the rings while this
    // sorts, so the levels are read once: a comparison that changes its mind
    // mid-sort lets std::sort run past the vector's end.
    m_order.clear();
    for (std::size_t i = 0; i < jobs.size(); ++i)
        m_order.push_back({jobs[i]->ring->filled(), i});
    std::sort(m_order.begin(), m_order.end());
    bool wrote = false;
    for (const auto& [level, i] : m_order)
        if (!jobs[i]->released)
            wrote = fill(*jobs[i]) || wrote;
    return wrote;
}

void StreamWorker::pump() {
    if (m_starved.load(std::memory_order_relaxed))
        return;
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_jobs, [this](const auto& job) {
            if (job->released)
                m_letGo.push_back(job->ring);
            return job->released.load();
        });
        jobs = m_jobs;
    }
    while (fillRound(jobs)) {
    }
}

void StreamWorker::run() {
    std::vector<std::shared_ptr<Job>> jobs;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_stop)
                return;
            std::erase_if(m_jobs, [this](const auto& job) {
                if (job->released)
                    m_letGo.push_back(job->ring);
                return job->released.load();
            });
            jobs = m_jobs;
        }
        bool wrote = false;
        if (!m_starved.load(std::memory_order_relaxed)) {
            const auto t0 = std::chrono::steady_clock::now();
            wrote = fillRound(jobs);
            if (wrote)
                m_busyUs.fetch_add(std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()),
                                   std::memory_order_relaxed);
        }
        const bool none = jobs.empty();
        jobs.clear(); // the sounds and readers of released jobs go here, off the desk
        if (!wrote) {
            // Rings are drained without a word, so a worker with streams looks
            // again soon; one without sleeps until a stream starts.
            std::unique_lock lock(m_mutex);
            if (none)
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            else
                m_wake.wait_for(lock, kIdleWait, [this] { return m_stop; });
        }
    }
}

} // namespace vorn
