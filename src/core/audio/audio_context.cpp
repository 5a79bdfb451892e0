#include "audio/audio_context.h"


#include <QStringList>

#include <algorithm>

namespace vorn {

// --- GainStage

GainStage::GainStage(AudioContext& ctx, GainTarget target, std::uint32_t index, std::uint32_t generation, float initial)
    : m_ctx(ctx), m_target(target), m_index(index), m_generation(generation), m_mirror(initial) {}

float GainStage::valueAt(double t) const { return m_mirror.valueAt(framesFromSeconds(t)); }

float GainStage::value() const { return m_mirror.valueAt(m_ctx.currentFrame()); }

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
    const std::int64_t to = std::max(from, framesFromSeconds(t2));
    m_mirror.prune(m_ctx.currentFrame());
    m_mirror.holdAndRampTo(value, from, to);
    send(AudioCommand::Op::GainHoldRamp, from, value, to);
}

// --- ChannelStrip

ChannelStrip::ChannelStrip(AudioContext& ctx, std::uint32_t index, std::uint32_t generation, float initial)
    : m_ctx(ctx), m_index(index), m_generation(generation), m_gain(ctx, GainTarget::Strip, index, generation, initial) {}

ChannelStrip::~ChannelStrip() { disconnect(); }

float ChannelStrip::takePeak() { return m_connected ? m_ctx.renderEngine().takeStripPeak(m_index) : 0.0f; }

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

BufferSource::~BufferSource() {
    if (m_started)
        return; // plays on to its end or stop time
    m_ctx.send(command(AudioCommand::Op::SourceRelease));
}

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
        const std::int64_t head = m_sound->headFrames();
        const std::int64_t pass = c.offset / length;
        const std::int64_t pos = c.offset % length;
        m_ctx.streams().start(m_ring, m_sound, pass * (length - head) + std::max<std::int64_t>(0, pos - head));
    }
    m_ctx.send(c);
}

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

AudioContext::AudioContext(DriverKind kind, int blockFrames, QString preferredDevice)
    : m_engine(std::make_unique<RenderEngine>()), m_sourceSounds(kMaxSources), m_sourceRings(kMaxSources, nullptr), m_sourceGeneration(kMaxSources, 0),
      m_stripGeneration(kMaxStrips, 0) {
    m_master = std::make_unique<GainStage>(*this, GainTarget::Master, 0, 0, 1.0f);
    for (std::uint32_t i = kMaxSources; i-- > 0;)
        m_freeSources.push_back(i);
    for (std::uint32_t i = kMaxStrips; i-- > 0;)
        m_freeStrips.push_back(i);
    m_engine->setRunning(true);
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
        openDevice(blockFrames > 0 ? blockFrames : 256, preferredDevice);
        break;
    }
}

void AudioContext::openDevice(int blockFrames, const QString& name) {
    m_wantedDevice = name;
    m_nextSearch = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceSearchMs);
    auto device = std::make_unique<PortAudioDriver>(blockFrames, name);
    RenderEngine* engine = m_engine.get();
    const bool opened = device->start([engine](float* out, int n) { engine->render(out, n); });
    m_missingDevice = device->preferredMissing() ? name : QString();
    m_noDevice = !opened;
    m_deviceLost = false;
    if (opened)
        m_driver = std::move(device);
    else
        startDriver(std::make_unique<NullDriver>(blockFrames));
}

void AudioContext::switchOutput(const QString& deviceName) {
    if (!m_forDevice)
        return;
    if (m_search.valid()) { // a search under the old choice is of no use now
        if (auto found = m_search.get())
            found->stop();
    }
    const int block = m_driver ? m_driver->blockFrames() : 256;
    if (m_driver) {
        m_driver->stop(); // the clock stands for the moment between the two
        m_driver.reset();
    }
    openDevice(block, deviceName);
}

AudioContext::~AudioContext() {
    if (m_search.valid()) {
        if (auto found = m_search.get())
            found->stop();
    }
    if (m_driver)
        m_driver->stop();
}

void AudioContext::searchForDevice() {
    if (!m_forDevice || !(m_deviceLost || m_noDevice) || !m_driver)
        return;
    if (m_search.valid()) {
        if (m_search.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        auto found = m_search.get();
        if (!found)
            return;
        // The null driver stops, then the device renders: the clock goes on
        // from where it stood.
        m_driver->stop();
        found->setLive(true);
        m_missingDevice = found->preferredMissing() ? m_wantedDevice : QString();
        m_driver = std::move(found);
        m_deviceLost = false;
        m_noDevice = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextSearch)
        return;
    m_nextSearch = now + std::chrono::milliseconds(kDeviceSearchMs);
    RenderEngine* engine = m_engine.get();
    m_search = std::async(std::launch::async, [block = m_driver->blockFrames(), name = m_wantedDevice, engine] {
        auto device = std::make_unique<PortAudioDriver>(block, name);
        if (!device->startQuiet([engine](float* out, int n) { engine->render(out, n); }))
            return std::unique_ptr<PortAudioDriver>();
        return device;
    });
}

void AudioContext::startDriver(std::unique_ptr<AudioDriver> driver) {
    RenderEngine* engine = m_engine.get();
    driver->start([engine](float* out, int n) { engine->render(out, n); });
    m_driver = std::move(driver);
}

void AudioContext::resume() { m_engine->setRunning(true); }

void AudioContext::suspend() {
    ++m_suspensions;
    m_engine->setRunning(false);
}

std::unique_ptr<ChannelStrip> AudioContext::createStrip(float initial) {
    drainReports();
    if (m_freeStrips.empty())
        return nullptr;
    const std::uint32_t i = m_freeStrips.back();
    m_freeStrips.pop_back();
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

void AudioContext::endBatch() {
    if (m_batchDepth <= 0 || --m_batchDepth > 0)
        return;
    if (!m_batch.empty())
        commit(m_batch.data(), m_batch.size());
    m_batch.clear();
}

void AudioContext::commit(const AudioCommand* commands, std::size_t n) {
    flushOverflow();
    auto& queue = m_engine->commands();
    if (m_overflow.empty() && queue.pushAll(commands, n))
        return;
    // The audio thread is behind: kept whole, in order, and queued later.
    // A batch larger than the whole queue can only go in parts.
    for (std::size_t i = 0; i < n; i += queue.capacity())
        m_overflow.emplace_back(commands + i, commands + std::min(n, i + queue.capacity()));
}

void AudioContext::flushOverflow() {
    while (!m_overflow.empty() && m_engine->commands().pushAll(m_overflow.front().data(), m_overflow.front().size()))
        m_overflow.pop_front();
}

void AudioContext::drainReports() {
    AudioReport r;
    while (m_engine->reports().pop(r)) {
        switch (r.kind) {
        case AudioReport::Kind::SourceDone:
            if (m_sourceGeneration[r.index] == r.generation && m_sourceSounds[r.index]) {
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
            m_engine->returnTapBlock(r.index);
            break;
        }
    }
}

void AudioContext::renderOffline(std::int64_t frames, float* out) {
    if (!m_offline)
        return;
    flushOverflow();
    m_offline->render(frames, out);
    drainReports();
}

void AudioContext::service() {
    drainReports();
    flushOverflow();
    m_streams->collect();
    if (m_driver && m_driver->failed()) {
        // The device went away: keep the clock going on our own. A stream
        // whose server died is never closed: PortAudio waits forever for its
        // callback there, or aborts the program when the server's client
        // cannot be closed. It is kept, silent, until the program ends.
        const int block = m_driver->blockFrames();
        static auto* abandoned = new std::vector<std::unique_ptr<AudioDriver>>; // reachable to the end
        m_driver->detach(); // should it call back after all, it touches nothing of ours
        abandoned->push_back(std::move(m_driver));
        m_deviceLost = true;
        startDriver(std::make_unique<NullDriver>(block));
        m_nextSearch = std::chrono::steady_clock::now(); // look at once
    }
    searchForDevice();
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
    o.device = m_driver->kind() == QLatin1String("portaudio") ? m_driver->name() : QString();
    o.rateHz = m_driver->rateHz();
    o.blockFrames = m_driver->blockFrames();
    o.latencyMs = m_driver->latencyMs() + 1000.0 * m_driver->blockFrames() / kSampleRate;
    o.underruns = m_driver->underruns();
    o.renderMaxUs = m_driver->renderMaxUs();
    o.renderP999Us = m_lastMinute.p999Us;
    o.renderMinuteMaxUs = m_lastMinute.maxUs;
    o.missingDevice = m_missingDevice;
    if (m_deviceLost)
        o.silentReason = QString::fromLatin1(kDeviceLost);
    else if (m_noDevice)
        o.silentReason = QString::fromLatin1(kNoDevice);
    return o;
}

void AudioContext::setTap(std::function<void(const TapBlock&)> handler) {
    m_tap = std::move(handler);
    m_engine->setTapEnabled(bool(m_tap));
}

bool canPlayType(const QString& mediaType) {
    static const QStringList playable{
        QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"),  QStringLiteral("audio/aac"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/ogg"),  QStringLiteral("audio/wav"),
        QStringLiteral("audio/webm"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/opus"),
    };
    return playable.contains(mediaType.section(QLatin1Char(';'), 0, 0).trimmed().toLower());
}

} // namespace vorn
