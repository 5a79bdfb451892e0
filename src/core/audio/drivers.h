#pragma once

// What pulls audio out of the render engine: a real output device
// (device_driver.h), a steady-clock thread where there is no device (the
// desk still runs, counts time and streams), or the caller itself (tests,
// benchmarks).
//
// Threading: start/stop on the GUI thread. The render function is called on
// the driver's audio thread (the device's callback, the null driver's thread)
// or, for the offline driver, on the thread that calls render().

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {

using RenderFn = std::function<void(float* interleaved, int frames)>;

// How long device callbacks take: the audio thread adds each time to a
// histogram of 20 µs steps without locks; the desk takes a summary (the
// longest and the 99.9th percentile) and starts the next period.
class CallbackTimes {
public:
    static constexpr int kStepUs = 20;
    static constexpr int kBuckets = 500; // the last holds everything from 10 ms on

    struct Summary {
        int maxUs = 0;
        int p999Us = 0; // the upper edge of the step that holds it
        std::uint64_t count = 0;
    };

    // Audio thread.
    void add(int us);
    // Desk: what came since the last take.
    Summary take();

private:
    std::atomic<std::uint32_t> m_buckets[kBuckets]{};
    std::atomic<int> m_max{0};
};

class AudioDriver {
public:
    virtual ~AudioDriver() = default;
    // False when the driver could not start (no device).
    virtual bool start(RenderFn render) = 0;
    virtual void stop() = 0;
    virtual int blockFrames() const = 0;
    virtual QString name() const = 0;
    // True once a running device has gone away.
    virtual bool failed() const { return false; }
    // "jack", "portaudio", "null" or "offline".
    virtual QString kind() const = 0;
    // The rate the output runs at; the engine renders at 48 kHz regardless.
    virtual int rateHz() const;
    // The device's own output latency (0 without a device).
    virtual double latencyMs() const { return 0; }
    // Times the device found no samples ready, and the longest render of one
    // device callback, in microseconds.
    virtual std::uint64_t underruns() const { return 0; }
    virtual int renderMaxUs() const { return 0; }
    // The device callbacks' times; none without a device.
    virtual CallbackTimes* callbackTimes() { return nullptr; }
    // Stops calling the render function without closing anything: for a
    // device that is given up but cannot be closed safely.
    virtual void detach() {}
    // For a driver that keeps its own time: asked on the audio thread after
    // each render whether the engine rests, so it may stop rendering until
    // woken (from the desk, when it queues work). A device's clock runs on.
    virtual void setRestCheck(std::function<bool()> resting) { (void)resting; }
    virtual void wake() {}
};

// Renders only when asked, on the calling thread.
class OfflineDriver final : public AudioDriver {
public:
    explicit OfflineDriver(int blockFrames = 128) : m_block(blockFrames), m_scratch(std::size_t(blockFrames) * 2) {}
    bool start(RenderFn render) override;
    void stop() override { m_render = nullptr; }
    int blockFrames() const override { return m_block; }
    QString name() const override { return QStringLiteral("offline"); }
    QString kind() const override { return QStringLiteral("offline"); }

    // Renders this many frames in blocks; the samples go to out (interleaved
    // stereo, 2 × frames floats) when given.
    void render(std::int64_t frames, float* out = nullptr);
    // Runs before every block (the stream worker's synchronous mode).
    void setBeforeBlock(std::function<void()> before) { m_before = std::move(before); }

private:
    RenderFn m_render;
    std::function<void()> m_before;
    int m_block;
    std::vector<float> m_scratch;
};

// A thread that renders one block per block's worth of real time, and
// sleeps while the engine rests (an idle desk costs no processor time).
//
// Threading: start, stop and setRestCheck on the desk; wake from the desk
// while the thread runs; the render and the rest check on its own thread.
class NullDriver final : public AudioDriver {
public:
    explicit NullDriver(int blockFrames = 256) : m_block(blockFrames) {}
    ~NullDriver() override { stop(); }
    bool start(RenderFn render) override;
    void stop() override;
    int blockFrames() const override { return m_block; }
    QString name() const override { return QStringLiteral("null"); }
    QString kind() const override { return QStringLiteral("null"); }
    void setRestCheck(std::function<bool()> resting) override { m_resting = std::move(resting); }
    void wake() override;

private:
    int m_block;
    std::function<bool()> m_resting;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false; // under m_mutex
};

} // namespace vorn
