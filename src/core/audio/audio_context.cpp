/*
 * Controls sound from the desk's side: gain, strip and source handles turn their calls into
 * commands stamped with a slot index and a generation, and the context queues these for the render
 * engine. Reports come back the other way, and a slot and its sound stay reserved until the
 * matching report is drained. Devices are opened and closed as jobs on a worker, while a null
 * driver keeps the clock going if no other driver is there. service() must be called regularly: it
 * drains reports, retries commands that did not fit, takes over opened devices and decides when to
 * search again.
 */
#include "audio/audio_context.h"

#include <QPromise>
#include <QStringList>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace vorn {

// --- GainStage

GainStage::GainStage(AudioContext& ctx, GainTarget target, std::uint32_t index, std::uint32_t generation, float initial)
    : m_ctx(ctx), m_target(target), m_index(index), m_generation(generation), m_mirror(initial) {}

// Answered from the desk's own mirror of the gain curve, so no question goes to the audio thread.
float GainStage::valueAt(double t) const { return m_mirror.valueAt(framesFromSeconds(t)); }

float GainStage::value() const { return m_mirror.valueAt(m_ctx.currentFrame()); }

// Index and generation together name one occupant of a slot, so a command can be told apart from
// one meant for a later occupant of the same index.
void GainStage::send(AudioCommand::Op op, std::int64_t frame, float value, std::int64_t until) {
    AudioCommand c;
    c.op = op;
    c.target = m_target;
    c.index = m_index;
    c.generation = m_generation;
    c.frame = frame;
    c.until = until;
    c.value = value;
    m_ctx.send(c);
}

// Mirror and command get the same rounded frame, here and in the methods below, so the desk's idea
// of the curve and the rendered one don't drift apart by a frame. At 48 kHz, 0.5 s is frame 24000
// in both.
void GainStage::cancelFrom(double t) {
    const std::int64_t f = framesFromSeconds(t);
    m_mirror.cancelFrom(f);
    m_mirror.prune(m_ctx.currentFrame());
    send(AudioCommand::Op::GainCancel, f, 0);
}

void GainStage::setAt(float value, double t) {
    const std::int64_t f = framesFromSeconds(t);
    m_mirror.prune(m_ctx.currentFrame());
    m_mirror.setAt(value, f);
    send(AudioCommand::Op::GainSet, f, value);
}

void GainStage::rampTo(float value, double t) {
    const std::int64_t f = framesFromSeconds(t);
    m_mirror.prune(m_ctx.currentFrame());
    m_mirror.rampTo(value, f);
    send(AudioCommand::Op::GainRamp, f, value);
}

void GainStage::holdAndRampTo(float value, double t, double t2) {
    const std::int64_t from = framesFromSeconds(t);
    // An end before the start is moved up to the start: t = 2.0 and t2 = 1.5 give from = 96000 and
    // to = 96000, not 72000.
    const std::int64_t to = std::max(from, framesFromSeconds(t2));
    m_mirror.prune(m_ctx.currentFrame());
    m_mirror.holdAndRampTo(value, from, to);
    send(AudioCommand::Op::GainHoldRamp, from, value, to);
}

// --- ChannelStrip

ChannelStrip::ChannelStrip(AudioContext& ctx, std::uint32_t index, std::uint32_t generation, float initial)
    : m_ctx(ctx), m_index(index), m_generation(generation), m_gain(ctx, GainTarget::Strip, index, generation, initial) {}

ChannelStrip::~ChannelStrip() { disconnect(); }

// A disconnected strip reads as silent, because its index may already belong to a new strip whose
// peak this would take.
float ChannelStrip::takePeak() { return m_connected ? m_ctx.renderEngine().takeStripPeak(m_index) : 0.0f; }

// Can be called early and again by the destructor; the flag lets one command out. The index
// returns to the free list later, when drainReports() sees StripDone with this generation.
void ChannelStrip::disconnect() {
    if (!m_connected)
        return;
    m_connected = false;
    AudioCommand c;
    c.op = AudioCommand::Op::StripDisconnect;
    c.index = m_index;
    c.generation = m_generation;
    m_ctx.send(c);
}

// --- BufferSource

BufferSource::BufferSource(AudioContext& ctx, std::uint32_t index, std::uint32_t generation, SoundPtr sound, StreamRing* ring)
    : m_ctx(ctx), m_index(index), m_generation(generation), m_sound(std::move(sound)), m_ring(ring),
      m_fade(ctx, GainTarget::Source, index, generation, 1.0f) {}

AudioCommand BufferSource::command(AudioCommand::Op op) const {
    AudioCommand c;
    c.op = op;
    c.index = m_index;
    c.generation = m_generation;
    return c;
}

// Dropping the handle doesn't cut off a started source: the context keeps its sound in
// m_sourceSounds until SourceDone arrives. One that was not started has no end to wait for, so its
// slot is released explicitly.
BufferSource::~BufferSource() {
    if (m_started)
        return; // plays on to its end or stop time
    m_ctx.send(command(AudioCommand::Op::SourceRelease));
}

// The first start counts and later ones are ignored, as is a start after stop(), which sets the
// same flag.
void BufferSource::start(double when, double offset) {
    if (m_started)
        return;
    m_started = true;
    AudioCommand c = command(AudioCommand::Op::SourceStart);
    c.frame = framesFromSeconds(when);
    c.offset = std::max<std::int64_t>(0, framesFromSeconds(offset));
    if (m_ring) {
        // The body is read from the first frame after the head that is heard.
        const std::int64_t length = m_sound->frames();
        // The head is left out of the stream position on every pass. With length 1000, head 200
        // and offset 2300, pass is 2 and pos is 300, so the body starts at 2 * 800 + 100 = 1700.
        // With offset 1100, pos is 100, still inside the head, and the body starts at 800 + 0.
        const std::int64_t head = m_sound->headFrames();
        const std::int64_t pass = c.offset / length;
        const std::int64_t pos = c.offset % length;
        m_ctx.streams().start(m_ring, m_sound, pass * (length - head) + std::max<std::int64_t>(0, pos - head));
    }
    m_ctx.send(c);
}

// On a source that was not started this also sets m_started, so the destructor sends no release
// and a later start() does nothing.
void BufferSource::stop(double when) {
    AudioCommand c = command(AudioCommand::Op::SourceStop);
    c.frame = framesFromSeconds(when);
    m_ctx.send(c);
    if (!m_started)
        m_started = true; // the audio thread lets it go once the stop time has passed
}

void BufferSource::setLoop(bool loop) {
    m_loop = loop;
    AudioCommand c = command(AudioCommand::Op::SourceLoop);
    c.loop = loop;
    m_ctx.send(c);
}

// --- AudioContext

// One piece of device work, shared by the desk and the worker that does it.
struct AudioContext::DeviceJob {
    // The worker and the context each hold the job by shared pointer, so it outlives a context
    // that goes while the device library is still busy.
    DeviceRequest request;
    // Closed before the new device is opened, so the old one has been let go, where its close
    // succeeds, by the time the next is asked for.
    std::vector<std::unique_ptr<DeviceDriver>> toClose;
    // Guards `abandoned` and `found`, so that either the desk gets the opened device or the worker
    // closes it.
    std::mutex mutex;
    bool abandoned = false; // the context went: the worker closes what it opens
    std::unique_ptr<DeviceDriver> found;
    // Stored with release after `found` is set and loaded with acquire, which lets the desk poll
    // without taking the lock.
    std::atomic<bool> done{false};
    // Finished at the very end of the work, also for an abandoned job, so whoever waits on
    // m_settled is not left hanging by the context's end.
    QPromise<void> promise;
};

namespace {

// A driver that reports it could not close is handed to keepForever() instead of being destroyed
// here. Null is accepted, which the device job relies on after it has moved its result away.
void closeOrKeep(std::unique_ptr<DeviceDriver> driver) {
    if (driver && !driver->close())
        keepForever(std::move(driver));
}

DeviceServices withDefaults(DeviceServices d) {
    if (!d.open)
        d.open = &openOutputDevice;
    // Detached, so a device library that hangs holds up nobody who would have to join the thread.
    if (!d.run)
        d.run = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    if (!d.now)
        d.now = [] { return DeviceServices::Clock::now(); };
    return d;
}

} // namespace

AudioContext::AudioContext(DriverKind kind, int blockFrames, QString preferredDevice, DeviceServices devices)
    : m_engine(std::make_unique<RenderEngine>()), m_sourceSounds(kMaxSources), m_sourceRings(kMaxSources, nullptr), m_sourceGeneration(kMaxSources, 0),
      m_stripGeneration(kMaxStrips, 0), m_devices(withDefaults(std::move(devices))) {
    m_master = std::make_unique<GainStage>(*this, GainTarget::Master, 0, 0, 1.0f);
    // Filled from the top down because slots are taken from the back: index 0 is handed out first.
    for (std::uint32_t i = kMaxSources; i-- > 0;)
        m_freeSources.push_back(i);
    for (std::uint32_t i = kMaxStrips; i-- > 0;)
        m_freeStrips.push_back(i);
    m_engine->setRunning(true);
    // Offline rendering pumps the streams itself before each block (see below), so its result
    // doesn't depend on how fast a reading thread is.
    m_streams = std::make_unique<StreamWorker>(kind == DriverKind::Offline ? StreamWorker::Mode::Synchronous : StreamWorker::Mode::Thread);
    switch (kind) {
    case DriverKind::Offline: {
        auto offline = std::make_unique<OfflineDriver>(blockFrames > 0 ? blockFrames : 128);
        offline->setBeforeBlock([streams = m_streams.get()] { streams->pump(); });
        m_offline = offline.get();
        startDriver(std::move(offline));
        break;
    }
    case DriverKind::Null: startDriver(std::make_unique<NullDriver>(blockFrames > 0 ? blockFrames : 256)); break;
    case DriverKind::Device:
        m_forDevice = true;
        m_block = blockFrames > 0 ? blockFrames : 256;
        m_wantedDevice = std::move(preferredDevice);
        // Starts the null driver as well unless the device was opened in place, so m_driver is set
        // once the constructor returns.
        beginDeviceJob(true);
        break;
    }
}

AudioContext::~AudioContext() {
    if (m_job) {
        // Taken so the flag can't change between the worker's check of it and its handing over of
        // the device.
        std::lock_guard guard(m_job->mutex);
        m_job->abandoned = true;
    }
    // Moves a device out of m_driver into m_toClose, so the stop() below reaches just a null or
    // offline driver.
    giveUpDevice();
    if (m_driver)
        m_driver->stop();
    if (m_toClose.empty())
        return;
    // The last devices are closed on a worker too; the desk waits a while
    // for them (so a server sees its client go) but not for a hung library.
    auto closed = std::make_shared<std::promise<void>>();
    // The promise is shared with the worker because the wait below may give up first, and
    // set_value() must still find it alive.
    auto done = closed->get_future();
    m_devices.run([closing = std::make_shared<std::vector<std::unique_ptr<DeviceDriver>>>(std::move(m_toClose)), closed] {
        for (auto& d : *closing)
            closeOrKeep(std::move(d));
        closed->set_value();
    });
    done.wait_for(std::chrono::seconds(2));
}

// Starts one device job. The request copies the current choice and latency, so later changes don't
// reach a running job; switchOutput() marks it stale for that reason. Callers make sure that no
// other job is pending.
void AudioContext::beginDeviceJob(bool portAudio, bool preferredOnly) {
    auto job = std::make_shared<DeviceJob>();
    job->request = DeviceRequest{m_block, m_wantedDevice, m_highLatency, portAudio, preferredOnly};
    job->toClose = std::move(m_toClose);
    m_toClose.clear();
    job->promise.start();
    m_settled = job->promise.future();
    // Set before the work is handed out: if `run` does it in place, finishDeviceJob() below needs
    // to find the job here.
    m_job = job;
    RenderEngine* engine = m_engine.get();
    m_devices.run([job, open = m_devices.open, engine] {
        for (auto& d : job->toClose)
            closeOrKeep(std::move(d));
        job->toClose.clear();
        // Quiet until the desk takes it: the engine is rendered by one
        // driver at a time.
        auto found = open(job->request, [engine](float* out, int n) { engine->render(out, n); });
        {
            std::lock_guard guard(job->mutex);
            // Checked under the same lock the destructor takes. If the context went first, `found`
            // keeps the driver and closeOrKeep() below closes it; otherwise it is null by then.
            if (!job->abandoned)
                job->found = std::move(found);
            job->done.store(true, std::memory_order_release);
        }
        closeOrKeep(std::move(found)); // only when the context went meanwhile
        job->promise.finish();
    });
    if (job->done.load(std::memory_order_acquire))
        finishDeviceJob(); // the work ran in place
    // A driver still in place plays on during the search. It is missing after giveUpDevice() or on
    // the first job.
    if (!m_driver)
        startDriver(std::make_unique<NullDriver>(m_block)); // the clock goes on meanwhile, while anything sounds
}

// Takes over the result of a finished job, and returns at once while the job is still running. It
// is called from service() and, for work done in place, from beginDeviceJob().
void AudioContext::finishDeviceJob() {
    if (!m_job || !m_job->done.load(std::memory_order_acquire))
        return;
    // m_job is emptied first, so the stale branch below can begin a new job.
    const auto job = std::move(m_job);
    std::unique_ptr<DeviceDriver> found;
    {
        std::lock_guard guard(job->mutex);
        found = std::move(job->found);
    }
    // What was opened under the old choice goes to m_toClose, which the new job takes over and
    // closes before it opens anything.
    if (m_jobStale) { // another device was chosen meanwhile: look again
        m_jobStale = false;
        if (found)
            m_toClose.push_back(std::move(found));
        beginDeviceJob(true);
        return;
    }
    const auto now = m_devices.now();
    // This search was for the chosen device alone while another one plays, so finding nothing
    // changes no state but the time of the next try.
    if (!found && job->request.preferredOnly) {
        m_nextSearch = now + std::chrono::milliseconds(kDeviceSearchMs); // the stand-in plays on
        return;
    }
    if (!found) {
        // Just a full search may conclude that there is no device. After a loss m_noDevice stays
        // false, so the user goes on reading that the device was lost.
        if (job->request.portAudio) {
            m_noDevice = !m_deviceLost;
            m_searchRound = 1; // the next full search in 3 s, a server asked for before
        }
        m_nextSearch = now + std::chrono::milliseconds(kServerSearchMs);
        return;
    }
    // The stand-in stops, then the device renders: the clock goes on from
    // where it stood. A device that stood in for the chosen one is closed at
    // once, on a worker.
    if (m_device) {
        // The old driver must be off the engine before setLive(true) below, or two drivers would
        // render it at once. No further job follows here to take m_toClose, so the closing gets a
        // run of its own.
        giveUpDevice();
        m_devices.run([closing = std::make_shared<std::vector<std::unique_ptr<DeviceDriver>>>(std::move(m_toClose))] {
            for (auto& d : *closing)
                closeOrKeep(std::move(d));
        });
        m_toClose.clear();
    } else if (m_driver) {
        m_driver->stop();
    }
    // A name kept here makes service() look for the chosen device while this one plays.
    m_missingDevice = found->preferredMissing() ? m_wantedDevice : QString();
    // Standing in for the chosen device: look for it every 3 s.
    m_nextSearch = now + std::chrono::milliseconds(kDeviceSearchMs);
    // m_device points into what m_driver owns and is set just while that is a device, so the two
    // must change together.
    m_device = found.get();
    m_driver = std::move(found);
    m_device->setLive(true);
    m_deviceLost = false;
    m_noDevice = false;
    // With raised latency the notice explains the present device, so it stays.
    if (!m_highLatency)
        m_notice.clear(); // said of a device that is no longer the one playing
    // Underruns of the first second after opening do not count.
    m_underrunWindow = now + std::chrono::seconds(1);
    m_underrunBase = 0;
}

// Detaches the device and queues it for closing, without closing it here. Afterwards m_driver is
// null: the caller must see to a new driver, and to a job or a worker that empties m_toClose.
void AudioContext::giveUpDevice() {
    if (!m_device)
        return;
    m_device->detach();
    // Kept so that the total in output() doesn't fall back when a device is replaced.
    m_earlierUnderruns += m_device->underruns();
    m_device = nullptr;
    // The cast holds because a non-null m_device means m_driver owns that very DeviceDriver.
    m_toClose.emplace_back(static_cast<DeviceDriver*>(m_driver.release()));
}

void AudioContext::switchOutput(const QString& deviceName) {
    if (!m_forDevice)
        return;
    m_wantedDevice = deviceName;
    // Raised latency was the answer to the former device's dropouts; the new choice starts without
    // it.
    m_highLatency = false;
    m_notice.clear();
    if (m_job) { // a job under the old choice is of no use now
        m_jobStale = true;
        return;
    }
    giveUpDevice(); // the clock goes on with the null driver for the moment between the two
    beginDeviceJob(true);
}

// Counts underruns in fixed windows, each from its own base count. With a base of 5 and a count of
// 7, it is 2 that is compared with kRepeatedUnderruns.
void AudioContext::watchUnderruns(DeviceServices::Clock::time_point now) {
    if (!m_device || m_job)
        return;
    const std::uint64_t count = m_device->underruns();
    // finishDeviceJob() puts the window's start one second ahead; until then the base follows the
    // count, so these underruns cancel out.
    if (now < m_underrunWindow) { // the opening second
        m_underrunBase = count;
        return;
    }
    if (now - m_underrunWindow >= std::chrono::milliseconds(kUnderrunWindowMs)) {
        m_underrunWindow = now;
        m_underrunBase = count;
        return;
    }
    if (count - m_underrunBase < std::uint64_t(kRepeatedUnderruns))
        return;
    // A new window begins, so the same underruns don't trigger a second reaction.
    m_underrunWindow = now;
    m_underrunBase = count;
    if (m_device->canRaiseLatency()) {
        // Must be set before beginDeviceJob(), which copies it into the request.
        m_highLatency = true;
        m_notice = QString::fromLatin1(kLatencyRaised);
        giveUpDevice();
        beginDeviceJob(true);
    } else if (m_notice.isEmpty()) {
        m_notice = QString::fromLatin1(kBreakingUp);
    }
}

// Each caller comes here with m_driver empty, so no earlier driver is still rendering the engine.
// The rest check goes in before start(), so it is there from the first block.
void AudioContext::startDriver(std::unique_ptr<AudioDriver> driver) {
    RenderEngine* engine = m_engine.get();
    driver->setRestCheck([engine] { return engine->resting(); });
    driver->start([engine](float* out, int n) { engine->render(out, n); });
    m_driver = std::move(driver);
}

void AudioContext::resume() {
    m_engine->setRunning(true);
    wakeRenderer();
}

// The driver itself is not stopped; the engine is just told that it is not running.
void AudioContext::suspend() {
    ++m_suspensions;
    m_engine->setRunning(false);
}

std::unique_ptr<ChannelStrip> AudioContext::createStrip(float initial) {
    // Reports are drained first, so slots that finished since the last tick can be reused now.
    // With none free the caller gets null.
    drainReports();
    if (m_freeStrips.empty())
        return nullptr;
    const std::uint32_t i = m_freeStrips.back();
    m_freeStrips.pop_back();
    // Each reuse of an index raises its generation: a late report for the former occupant no
    // longer matches and can't free the new one's slot.
    const std::uint32_t gen = ++m_stripGeneration[i];
    AudioCommand c;
    c.op = AudioCommand::Op::StripCreate;
    c.index = i;
    c.generation = gen;
    c.value = initial;
    send(c);
    ++m_liveStrips;
    return std::unique_ptr<ChannelStrip>(new ChannelStrip(*this, i, gen, initial));
}

std::unique_ptr<BufferSource> AudioContext::createSource(ChannelStrip& strip, SoundPtr sound) {
    drainReports();
    if (m_freeSources.empty() || !sound)
        return nullptr;
    const std::uint32_t i = m_freeSources.back();
    m_freeSources.pop_back();
    const std::uint32_t gen = ++m_sourceGeneration[i];
    // The command carries a raw pointer, so this reference keeps the sound alive for the audio
    // thread until SourceDone, even if the handle is gone.
    m_sourceSounds[i] = sound;
    StreamRing* ring = sound->streamed() ? m_streams->acquire() : nullptr;
    m_sourceRings[i] = ring;
    AudioCommand c;
    c.op = AudioCommand::Op::SourceCreate;
    c.index = i;
    c.generation = gen;
    c.strip = strip.index();
    c.stripGeneration = strip.generation();
    c.sound = sound.get();
    c.ring = ring;
    send(c);
    ++m_liveSources;
    return std::unique_ptr<BufferSource>(new BufferSource(*this, i, gen, std::move(sound), ring));
}

void AudioContext::send(const AudioCommand& c) {
    if (m_batchDepth > 0) {
        m_batch.push_back(c);
        return;
    }
    commit(&c, 1);
}

// Batches nest, and just the outermost end commits: depth 2 becomes 1 and returns, 1 becomes 0 and
// sends. An end without a beginning is ignored.
void AudioContext::endBatch() {
    if (m_batchDepth <= 0 || --m_batchDepth > 0)
        return;
    if (!m_batch.empty())
        commit(m_batch.data(), m_batch.size());
    m_batch.clear();
}

// Older overflow goes first, and if some of it remains the new commands line up behind it, so the
// order is kept. With a queue capacity of 4, a refused batch of 10 is stored as parts of 4, 4 and
// 2.
void AudioContext::commit(const AudioCommand* commands, std::size_t n) {
    flushOverflow();
    auto& queue = m_engine->commands();
    if (!m_overflow.empty() || !queue.pushAll(commands, n)) {
        // The audio thread is behind: kept whole, in order, and queued later.
        // A batch larger than the whole queue can only go in parts.
        for (std::size_t i = 0; i < n; i += queue.capacity())
            m_overflow.emplace_back(commands + i, commands + std::min(n, i + queue.capacity()));
    }
    wakeRenderer();
}

void AudioContext::flushOverflow() {
    bool pushed = false;
    // Stops at the first part that doesn't fit; a later, smaller one must not overtake it.
    while (!m_overflow.empty() && m_engine->commands().pushAll(m_overflow.front().data(), m_overflow.front().size())) {
        m_overflow.pop_front();
        pushed = true;
    }
    if (pushed)
        wakeRenderer();
}

void AudioContext::wakeRenderer() {
    // A resting null driver renders again once there is work; it looks at
    // the queue only after this, so nothing pushed before is missed.
    if (m_driver)
        m_driver->wake();
}

void AudioContext::drainReports() {
    AudioReport r;
    while (m_engine->reports().pop(r)) {
        switch (r.kind) {
        case AudioReport::Kind::SourceDone:
            // The generation rules out a former occupant, and the sound rules out a second report
            // for a slot already freed, which would put the index on the free list twice.
            if (m_sourceGeneration[r.index] == r.generation && m_sourceSounds[r.index]) {
                // Must come before the ring and the sound are let go, since the note reads both.
                noteBrokenStream(r.index);
                if (StreamRing* ring = std::exchange(m_sourceRings[r.index], nullptr))
                    m_streams->release(ring);
                m_sourceSounds[r.index].reset();
                m_freeSources.push_back(r.index);
                --m_liveSources;
            }
            break;
        case AudioReport::Kind::StripDone:
            if (m_stripGeneration[r.index] == r.generation) {
                m_freeStrips.push_back(r.index);
                --m_liveStrips;
            }
            break;
        case AudioReport::Kind::TapBlock:
            if (m_tap)
                m_tap(m_engine->tapBlock(r.index));
            // Given back even when no handler is set, or the engine would run out of blocks.
            m_engine->returnTapBlock(r.index);
            break;
        }
    }
}

// Does nothing for the other driver kinds and leaves `out` untouched. Reports are drained at the
// end, so slots that finished during the render are free on return.
void AudioContext::renderOffline(std::int64_t frames, float* out) {
    if (!m_offline)
        return;
    flushOverflow();
    m_offline->render(frames, out);
    drainReports();
}

void AudioContext::noteBrokenStream(std::size_t i) {
    StreamRing* ring = m_sourceRings[i];
    if (!ring || ring->reported || ring->broken() == StreamRing::Broken::No)
        return;
    // A ring is looked at on every tick and again when its source ends; the flag keeps the same
    // trouble from being listed twice.
    ring->reported = true;
    m_brokenStreams.emplace_back(m_sourceSounds[i]->path(), ring->broken() == StreamRing::Broken::Missing);
}

void AudioContext::reportBrokenStreams() {
    for (std::size_t i = 0; i < m_sourceRings.size(); ++i)
        noteBrokenStream(i);
    // Told here, from the service tick, never from inside a desk operation.
    auto broken = std::exchange(m_brokenStreams, {});
    // The list was swapped out beforehand, so a handler that causes new notes adds to a fresh list
    // and not to the one being walked. With no handler set, the notes are dropped.
    for (const auto& [path, missing] : broken)
        if (m_streamTrouble)
            m_streamTrouble(path, missing);
}

// The regular tick. Reports come first because they free slots and rings, and a finished device
// job is taken over before the checks that might begin another.
void AudioContext::service() {
    drainReports();
    flushOverflow();
    m_streams->collect();
    reportBrokenStreams();
    if (m_forDevice) {
        finishDeviceJob();
        const auto now = m_devices.now();
        if (m_device && m_device->failed()) {
            // The device went away: keep the clock going on our own, and
            // look for it again at once.
            giveUpDevice();
            startDriver(std::make_unique<NullDriver>(m_block));
            m_deviceLost = true;
            // Being due now, with round 0, makes the check further down begin a full search in
            // this same call.
            m_nextSearch = now;
            m_searchRound = 0;
        }
        watchUnderruns(now);
        if ((m_deviceLost || m_noDevice) && !m_job && now >= m_nextSearch) {
            m_nextSearch = now + std::chrono::milliseconds(kServerSearchMs);
            // Every device every 3 s; a JACK server, cheap to ask, every second.
            const bool everything = m_searchRound++ % (kDeviceSearchMs / kServerSearchMs) == 0;
            // With a full search every third round, rounds 0, 3 and 6 ask every device and the
            // ones between take the cheap way.
            beginDeviceJob(everything);
        } else if (m_device && !m_missingDevice.isEmpty() && !m_job && now >= m_nextSearch) {
            // A device plays in place of the chosen one, so just the chosen one is looked for and
            // the playing one is not given up unless it is found.
            m_nextSearch = now + std::chrono::milliseconds(kDeviceSearchMs);
            beginDeviceJob(true, true);
        }
    }
    if (const auto now = std::chrono::steady_clock::now(); now >= m_minuteEnds) {
        m_minuteEnds = now + std::chrono::minutes(1);
        if (CallbackTimes* times = m_driver ? m_driver->callbackTimes() : nullptr)
            m_lastMinute = times->take();
    }
}

OutputInfo AudioContext::output() const {
    OutputInfo o;
    if (!m_driver)
        return o;
    o.driver = m_driver->kind();
    o.device = m_device ? m_device->name() : QString();
    o.rateHz = m_driver->rateHz();
    o.blockFrames = m_driver->blockFrames();
    // One block is added to the driver's own figure: 10 ms from the driver and 256 frames at 48000
    // Hz give about 15.3 ms. A rate of 0 is raised to 1 to avoid dividing by it.
    o.latencyMs = m_driver->latencyMs() + 1000.0 * o.blockFrames / std::max(1, o.rateHz);
    o.underruns = m_earlierUnderruns + m_driver->underruns();
    o.renderMaxUs = m_driver->renderMaxUs();
    o.renderP999Us = m_lastMinute.p999Us;
    o.renderMinuteMaxUs = m_lastMinute.maxUs;
    o.missingDevice = m_missingDevice;
    o.highLatency = m_device && m_device->highLatency();
    o.notice = m_notice;
    if (m_deviceLost)
        o.silentReason = QString::fromLatin1(kDeviceLost);
    else if (m_noDevice)
        o.silentReason = QString::fromLatin1(kNoDevice);
    return o;
}

void AudioContext::setTap(std::function<void(const TapBlock&)> handler) {
    m_tap = std::move(handler);
    // An empty handler switches the tap off in the engine too. Blocks reach the handler through
    // drainReports(), so on the desk's side and not from the audio thread.
    m_engine->setTapEnabled(bool(m_tap));
    wakeRenderer();
}

bool canPlayType(const QString& mediaType) {
    static const QStringList playable{
        QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"),  QStringLiteral("audio/aac"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/ogg"),  QStringLiteral("audio/wav"),
        QStringLiteral("audio/webm"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/opus"),
    };
    // Parameters, outer spaces and letter case don't count: "Audio/Ogg; codecs=opus" is looked up
    // as "audio/ogg". An empty type is not in the list and gives false.
    return playable.contains(mediaType.section(QLatin1Char(';'), 0, 0).trimmed().toLower());
}

} // namespace vorn
