#pragma once

// The desk side of the audio platform: the audio clock, the running state,
// the master gain, channel strips (a channel's gain, connected to the
// master) and buffer sources (each with its own fade gain, feeding a strip).
// Every change is a message to the render engine stamped with its frame on
// the audio clock; the desk keeps the same automation lists, so the value in
// effect is known here without asking the audio thread.
//
// Threading: GUI thread only. Objects made here must be used and destroyed
// there. Buffers handed to sources are held here until the audio thread says
// it is done with them, so the audio thread never frees anything. Device
// work (open, close) runs on a worker of its own, one job at a time; the
// GUI thread only takes its result in service(), and never waits for it
// except, for two seconds at most, for the last close when the context goes.

#include "audio/audio_buffer.h"
#include "audio/automation.h"
#include "audio/device_driver.h"
#include "audio/drivers.h"
#include "audio/render_engine.h"
#include "audio/sound.h"
#include "audio/stream_worker.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <deque>
#include <utility>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class AudioContext;

class GainStage {
public:
    GainStage(AudioContext& ctx, GainTarget target, std::uint32_t index, std::uint32_t generation, float initial);

    // The value in effect at a time on the audio clock, or now.
    float valueAt(double t) const;
    float value() const;

    void cancelFrom(double t);
    void setAt(float value, double t);
    void rampTo(float value, double t);
    // Cancel from t, hold the value in effect at t, then ramp to v at t2.
    void holdAndRampTo(float value, double t, double t2);

private:
    void send(AudioCommand::Op op, std::int64_t frame, float value, std::int64_t until = 0);

    AudioContext& m_ctx;
    GainTarget m_target;
    std::uint32_t m_index;
    std::uint32_t m_generation;
    GainAutomation m_mirror;
};

// A channel's gain, connected to the master until disconnected.
class ChannelStrip {
public:
    ~ChannelStrip();
    GainStage& gain() { return m_gain; }
    // Silences the strip and everything feeding it, at once, for good.
    void disconnect();
    bool connected() const { return m_connected; }
    std::uint32_t index() const { return m_index; }
    std::uint32_t generation() const { return m_generation; }
    // The strip's meter: its highest sample after its gain since the last
    // take; 0 once disconnected.
    float takePeak();

private:
    friend class AudioContext;
    ChannelStrip(AudioContext& ctx, std::uint32_t index, std::uint32_t generation, float initial);

    AudioContext& m_ctx;
    std::uint32_t m_index;
    std::uint32_t m_generation;
    GainStage m_gain;
    bool m_connected = true;
};

// Plays one sound into a strip through its own fade gain. Dropping the
// handle of a started source lets it play on to its end or stop time. A
// streamed sound's body is read into a ring from where it starts.
class BufferSource {
public:
    ~BufferSource();
    GainStage& fade() { return m_fade; }
    const SoundPtr& sound() const { return m_sound; }

    // Starts at a clock time from an offset (seconds) into the sound.
    void start(double when, double offset = 0);
    // A source stopped before its start never sounds.
    void stop(double when);
    void setLoop(bool loop);
    bool loop() const { return m_loop; }
    bool started() const { return m_started; }

private:
    friend class AudioContext;
    BufferSource(AudioContext& ctx, std::uint32_t index, std::uint32_t generation, SoundPtr sound, StreamRing* ring);
    AudioCommand command(AudioCommand::Op op) const;

    AudioContext& m_ctx;
    std::uint32_t m_index;
    std::uint32_t m_generation;
    SoundPtr m_sound;
    StreamRing* m_ring;
    GainStage m_fade;
    bool m_loop = false;
    bool m_started = false;
};

// Where the sound goes, as the desk shows it.
struct OutputInfo {
    QString driver; // "jack", "portaudio", "null" or "offline"
    QString device;
    int rateHz = 0;
    int blockFrames = 0;    // the device's frames per callback, at rateHz
    double latencyMs = 0;   // the device's output latency plus one block
    std::uint64_t underruns = 0; // since the context was made, over every device
    int renderMaxUs = 0;
    // Of the device callbacks of the last whole minute.
    int renderP999Us = 0;
    int renderMinuteMaxUs = 0;
    // Set when a device was wanted and sound reaches none.
    QString silentReason;
    // The chosen device, when it was not there and another took its place.
    QString missingDevice;
    // The device runs at its high-latency setting.
    bool highLatency = false;
    // Something about the sound the user should know while it plays.
    QString notice;
    bool operator==(const OutputInfo&) const = default;
};

inline constexpr const char* kNoDevice = "No sound device could be opened";
inline constexpr const char* kDeviceLost = "The sound device was lost; looking for it again";
inline constexpr const char* kLatencyRaised =
    "The sound broke up, so the device now plays with a larger buffer (a little more delay)";
inline constexpr const char* kBreakingUp = "The sound keeps breaking up; the sound server needs a larger buffer";
// While no device plays, one is looked for this often, on a worker; a
// running JACK server (cheap to ask) every second.
inline constexpr int kDeviceSearchMs = 3000;
inline constexpr int kServerSearchMs = 1000;
// Underruns this many within this window make the device reopen at its
// high-latency setting; those of the first second after opening don't count.
inline constexpr int kRepeatedUnderruns = 3;
inline constexpr int kUnderrunWindowMs = 10000;

// How the context reaches devices: the program's own by default; tests
// give fakes.
struct DeviceServices {
    using Clock = std::chrono::steady_clock;
    // Opens a device (blocking); null when none opens.
    std::function<std::unique_ptr<DeviceDriver>(const DeviceRequest&, RenderFn)> open;
    // Runs device work away from the desk: a thread of its own, never
    // waited for, by default.
    std::function<void(std::function<void()>)> run;
    std::function<Clock::time_point()> now;
};

class AudioContext {
public:
    enum class DriverKind { Offline, Null, Device };

    // For a device, the null driver keeps the clock while the device is
    // opened on a worker, and whenever none plays.
    // preferredDevice: the name of the output device the user chose.
    explicit AudioContext(DriverKind kind = DriverKind::Offline, int blockFrames = 0, QString preferredDevice = {},
                          DeviceServices devices = {});
    ~AudioContext();
    AudioContext(const AudioContext&) = delete;
    AudioContext& operator=(const AudioContext&) = delete;

    double currentTime() const { return secondsFromFrames(currentFrame()); }
    std::int64_t currentFrame() const { return m_engine->frame(); }
    bool running() const { return m_engine->running(); }
    void resume();
    void suspend();
    // How many times the context was suspended so far: an interval in which
    // this changed says nothing about the clock's pace.
    int suspensions() const { return m_suspensions; }

    GainStage& master() { return *m_master; }
    std::unique_ptr<ChannelStrip> createStrip(float initial = 1.0f);
    // Nothing when every source slot is in use.
    std::unique_ptr<BufferSource> createSource(ChannelStrip& strip, SoundPtr sound);
    std::unique_ptr<BufferSource> createSource(ChannelStrip& strip, AudioBufferPtr buffer) {
        return createSource(strip, buffer ? wholeSound(std::move(buffer)) : nullptr);
    }
    // Reads the bodies of streamed sounds. Synchronous on the offline driver
    // (filled before every block), a thread of its own otherwise.
    StreamWorker& streams() { return *m_streams; }
    void setStreamReaders(FrameReaderFactory factory) { m_streams->setReaders(std::move(factory)); }
    // Told once per voice, on the GUI thread, when a streamed sound's file
    // vanished or broke while it played (the rest of it is silence).
    using StreamTrouble = std::function<void(const QString& path, bool missing)>;
    void setStreamTrouble(StreamTrouble handler) { m_streamTrouble = std::move(handler); }

    // The offline driver, for tests and benchmarks; null otherwise.
    OfflineDriver* offline() { return m_offline; }
    // Renders offline and then takes the audio thread's reports.
    void renderOffline(std::int64_t frames, float* out = nullptr);

    QString driverName() const { return m_driver ? m_driver->name() : QString(); }
    int blockFrames() const { return m_driver ? m_driver->blockFrames() : 0; }
    // The output device went away and the null driver took over.
    bool deviceLost() const { return m_deviceLost; }
    OutputInfo output() const;
    // Moves the output to the named device (the default when empty or
    // missing) while the clock goes on: a short gap, no jump. Only for a
    // context made for a device. Returns at once; the device is opened on
    // a worker.
    void switchOutput(const QString& deviceName);
    // Finished when the device work under way (opening, switching, a
    // search) is over; already finished when there is none.
    QFuture<void> outputSettled() const { return m_settled; }
    bool deviceWorkRunning() const { return bool(m_job); }
    // A device is being looked for: none plays (none was found, or the one
    // there was went away; service() asks again every second or so), or one
    // stands in for the chosen one (asked for every 3 s).
    bool searching() const {
        return m_forDevice && (m_deviceLost || m_noDevice || (m_device && !m_missingDevice.isEmpty()));
    }
    // Checks the driver (falls back when the device is gone), takes a
    // device a worker opened, and takes the audio thread's reports; cheap,
    // called by the engine every few milliseconds.
    void service();

    // Master-mix blocks of 960 frames for the broadcast; the handler runs on
    // the GUI thread when service() finds them.
    void setTap(std::function<void(const TapBlock&)> handler);
    bool tapping() const { return bool(m_tap); }
    // Tap blocks the desk took too long to take back, overwritten.
    std::uint64_t tapOverruns() const { return m_engine->tapOverruns(); }

    // Sources and strips still held for the audio thread.
    int liveSources() const { return m_liveSources; }
    int liveStrips() const { return m_liveStrips; }

    // Messages go through here (also from the handles). Inside a batch they
    // are held until the batch ends, then queued together.
    void send(const AudioCommand& c);
    void beginBatch() { ++m_batchDepth; }
    void endBatch();

    RenderEngine& renderEngine() { return *m_engine; }
    // The master meter, left and right, after the limiter: the highest
    // sample since the last take.
    std::pair<float, float> takeMasterPeak() { return {m_engine->takeMasterPeak(0), m_engine->takeMasterPeak(1)}; }
    // How late the output is behind the clock (the limiter's look-ahead).
    int outputDelayFrames() const { return m_engine->outputDelayFrames(); }
    // For tests of the mix itself: before anything is rendered.
    void setLimiterEnabled(bool on) { m_engine->setLimiterEnabled(on); }

private:
    void commit(const AudioCommand* commands, std::size_t n);
    void drainReports();
    void flushOverflow();
    void wakeRenderer();
    void startDriver(std::unique_ptr<AudioDriver> driver);
    struct DeviceJob;
    // Device work on a worker: the given-up devices closed, then a device
    // opened by the wanted name. Null driver meanwhile.
    void beginDeviceJob(bool portAudio, bool preferredOnly = false);
    void finishDeviceJob();
    // The device stops rendering and waits to be closed by the next job.
    void giveUpDevice();
    void watchUnderruns(DeviceServices::Clock::time_point now);

    std::unique_ptr<RenderEngine> m_engine;
    std::unique_ptr<AudioDriver> m_driver;
    OfflineDriver* m_offline = nullptr;
    std::unique_ptr<GainStage> m_master;
    // Batches that did not fit in the queue, oldest first.
    std::deque<std::vector<AudioCommand>> m_overflow;
    std::vector<AudioCommand> m_batch;
    int m_batchDepth = 0;

    std::vector<SoundPtr> m_sourceSounds; // held until the audio thread is done
    std::vector<StreamRing*> m_sourceRings;
    std::unique_ptr<StreamWorker> m_streams;
    StreamTrouble m_streamTrouble;
    void reportBrokenStreams();
    void noteBrokenStream(std::size_t source);
    std::vector<std::pair<QString, bool>> m_brokenStreams;
    std::vector<std::uint32_t> m_sourceGeneration;
    std::vector<std::uint32_t> m_freeSources;
    std::vector<std::uint32_t> m_stripGeneration;
    std::vector<std::uint32_t> m_freeStrips;
    int m_liveSources = 0;
    int m_liveStrips = 0;
    bool m_deviceLost = false;
    bool m_noDevice = false; // a device was wanted and none opened
    bool m_forDevice = false;
    DeviceServices m_devices;
    DeviceDriver* m_device = nullptr; // m_driver, when it is a device
    int m_block = 256;
    QString m_missingDevice;
    QString m_wantedDevice;
    bool m_highLatency = false;
    QString m_notice;
    std::shared_ptr<DeviceJob> m_job;
    bool m_jobStale = false; // the wanted device changed while the job ran
    std::vector<std::unique_ptr<DeviceDriver>> m_toClose;
    QFuture<void> m_settled;
    int m_searchRound = 0;
    std::uint64_t m_earlierUnderruns = 0; // of devices given up
    std::uint64_t m_underrunBase = 0;
    DeviceServices::Clock::time_point m_underrunWindow{};
    DeviceServices::Clock::time_point m_nextSearch{};
    std::chrono::steady_clock::time_point m_minuteEnds = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    CallbackTimes::Summary m_lastMinute;
    int m_suspensions = 0;
    std::function<void(const TapBlock&)> m_tap;
};

// Everything sent while one lives reaches the audio thread at once: one
// desk operation is never rendered half applied. Batches may nest.
class AudioBatch {
public:
    explicit AudioBatch(AudioContext& ctx) : m_ctx(ctx) { m_ctx.beginBatch(); }
    ~AudioBatch() { m_ctx.endBatch(); }
    AudioBatch(const AudioBatch&) = delete;
    AudioBatch& operator=(const AudioBatch&) = delete;

private:
    AudioContext& m_ctx;
};

// Whether the platform can play a media type ("audio/mpeg", "audio/ogg", …).
bool canPlayType(const QString& mediaType);

} // namespace vorn
