#pragma once

// What the real output devices share: a driver that is opened on a worker
// (opening can take long, or hang inside the sound library), runs silent
// until the desk lets it render, and is given up by the desk without waiting
// for anything but a callback that is rendering at that very moment.
//
// Threading: open() and close() run on a worker, never the GUI thread, and
// one device job at a time. setLive(), detach() and the read-outs are for the
// GUI thread. The callback helpers run on the device's audio thread and never
// allocate, lock or wait.

#include "audio/drivers.h"
#include "audio/resampler.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

struct DeviceRequest {
    int blockFrames = 256; // at 48 kHz
    QString preferred;     // a device's name; empty for the default
    // Open at the device's high-latency setting (after repeated underruns).
    bool highLatency = false;
    // False: look only for a JACK server (cheap, so it is looked for often).
    bool portAudio = true;
    // Open the preferred device or nothing (while another one stands in for it).
    bool preferredOnly = false;
};

class DeviceDriver : public AudioDriver {
public:
    // Worker: opens the device and runs it writing silence. Blocks.
    virtual bool open(const DeviceRequest& request, RenderFn render) = 0;
    // Worker: stops and closes the device. Gives false when the driver must
    // be kept alive instead (its stream could still call back).
    virtual bool close() = 0;
    // Whether open() with highLatency would give a larger buffer.
    virtual bool canRaiseLatency() const = 0;

    // AudioDriver, for a caller that opens a device in place (blocking).
    bool start(RenderFn render) override;
    void stop() override;

    // GUI: lets the callback render, or makes it write silence again.
    void setLive(bool live) { m_live.store(live, std::memory_order_seq_cst); }
    // GUI: stops rendering; returns once no callback is inside the render
    // function (a block's render at most), so another driver may take over.
    void detach() override;

    int rateHz() const override { return m_rate; }
    int blockFrames() const override { return m_deviceBlock.load(std::memory_order_relaxed); }
    double latencyMs() const override { return m_latencyMs.load(std::memory_order_relaxed); }
    std::uint64_t underruns() const override { return m_underruns.load(std::memory_order_relaxed); }
    int renderMaxUs() const override { return m_renderMaxUs.load(std::memory_order_relaxed); }
    CallbackTimes* callbackTimes() override { return &m_times; }
    bool highLatency() const { return m_highLatency; }
    // A preferred device was named and no device of that name was there.
    bool preferredMissing() const { return m_preferredMissing; }
    void setPreferredMissing(bool missing) { m_preferredMissing = missing; }

protected:
    // Worker, while opening: the device's rate and block; a resampler when
    // the rate is not the engine's.
    void prepare(RenderFn render, int rateHz, int deviceBlock, bool highLatency);
    // Audio thread, around each callback: false when the callback must write
    // silence and touch nothing of the engine.
    bool enterCallback() noexcept;
    void leaveCallback(int renderUs) noexcept;
    // Audio thread, between the two: the mix at the device's rate.
    void render(float* interleaved, int frames);
    void countUnderrun() noexcept { m_underruns.fetch_add(1, std::memory_order_relaxed); }
    bool live() const noexcept { return m_live.load(std::memory_order_acquire); }
    // Any thread: the device's block changed under it (a server's new period).
    void setDeviceBlock(int frames) { m_deviceBlock.store(frames, std::memory_order_relaxed); }

    std::atomic<double> m_latencyMs{0};

private:
    RenderFn m_render;
    StreamResampler::Source m_pull;
    std::unique_ptr<StreamResampler> m_resampler;
    int m_rate = 48000;
    std::atomic<int> m_deviceBlock{256};
    bool m_highLatency = false;
    bool m_preferredMissing = false;
    std::atomic<bool> m_live{false};
    std::atomic<bool> m_inCallback{false};
    std::atomic<std::uint64_t> m_underruns{0};
    std::atomic<int> m_renderMaxUs{0};
    CallbackTimes m_times;
};

// Opens the output (blocking; on a worker): the named device when there is
// one of that name, else a running JACK server, else PortAudio's devices in
// their order (ALSA's "default", the system's default, any). Null when none
// opens. The driver runs silent until setLive(true).
std::unique_ptr<DeviceDriver> openOutputDevice(const DeviceRequest& request, RenderFn render);

// An output device as the settings list it.
struct OutputDevice {
    QString name;
    QString hostApi;
    int channels = 0;
    double defaultRateHz = 0;
    bool operator==(const OutputDevice&) const = default;
};

// Every device with at least two output channels, a running JACK server
// first. Blocks while the sound libraries look (tens of milliseconds, more
// with a JACK server to ask): call it on a worker.
std::vector<OutputDevice> listOutputDevices();

// Keeps a driver that could not be closed alive to the end of the program.
void keepForever(std::unique_ptr<DeviceDriver> driver);

} // namespace vorn
