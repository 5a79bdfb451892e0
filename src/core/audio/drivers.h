#pragma once

// What pulls audio out of the render engine: a real output device through
// PortAudio, a steady-clock thread where there is no device (the desk still
// runs, counts time and streams), or the caller itself (tests, benchmarks).
//
// Threading: start/stop on the GUI thread. The render function is called on
// the driver's audio thread (PortAudio's callback, the null driver's thread)
// or, for the offline driver, on the thread that calls render().

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vorn {

using RenderFn = std::function<void(float* interleaved, int frames)>;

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
};

// Renders only when asked, on the calling thread.
class OfflineDriver final : public AudioDriver {
public:
    explicit OfflineDriver(int blockFrames = 128) : m_block(blockFrames), m_scratch(std::size_t(blockFrames) * 2) {}
    bool start(RenderFn render) override;
    void stop() override { m_render = nullptr; }
    int blockFrames() const override { return m_block; }
    QString name() const override { return QStringLiteral("offline"); }

    // Renders this many frames in blocks; the samples go to out (interleaved
    // stereo, 2 × frames floats) when given.
    void render(std::int64_t frames, float* out = nullptr);

private:
    RenderFn m_render;
    int m_block;
    std::vector<float> m_scratch;
};

// A thread that renders one block per block's worth of real time.
class NullDriver final : public AudioDriver {
public:
    explicit NullDriver(int blockFrames = 256) : m_block(blockFrames) {}
    ~NullDriver() override { stop(); }
    bool start(RenderFn render) override;
    void stop() override;
    int blockFrames() const override { return m_block; }
    QString name() const override { return QStringLiteral("null"); }

private:
    int m_block;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The default output device at 48 kHz with a small buffer.
class PortAudioDriver final : public AudioDriver {
public:
    explicit PortAudioDriver(int blockFrames = 256) : m_block(blockFrames) {}
    ~PortAudioDriver() override { stop(); }
    bool start(RenderFn render) override;
    void stop() override;
    int blockFrames() const override { return m_block; }
    QString name() const override { return m_deviceName; }
    bool failed() const override;

private:
    static void finished(void* self);
    friend struct PortAudioCallback;

    int m_block;
    RenderFn m_render;
    void* m_stream = nullptr;
    bool m_initialised = false;
    QString m_deviceName = QStringLiteral("PortAudio");
    std::atomic<bool> m_finished{false};
};

} // namespace vorn
