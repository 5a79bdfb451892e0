#pragma once

// Sound straight into a running JACK server, as one client with two output
// ports connected to the server's first two playback ports. The server's
// rate is taken as it is, the mix resampled when it is not 48 kHz. When the
// server stops, the client is told (a shutdown callback) and the driver
// fails; a server that is started again is found by a fresh client, which
// PortAudio's JACK support cannot do without being ended and begun again.
//
// Threading: as DeviceDriver. JACK calls process() on its own thread and the
// shutdown, xrun and buffer-size callbacks on its notification thread.

#include "audio/device_driver.h"

#include <vector>

struct _jack_client;
struct _jack_port;

namespace vorn {

class JackDriver final : public DeviceDriver {
public:
    // The name the device lists and is chosen under.
    static constexpr const char* kDeviceName = "JACK";

    // A driver whose server went must be kept, not destroyed (close() says so).
    ~JackDriver() override;
    bool open(const DeviceRequest& request, RenderFn render) override;
    bool close() override;
    // The period is the server's, shared by all its clients: not ours to raise.
    bool canRaiseLatency() const override { return false; }
    QString name() const override { return QString::fromLatin1(kDeviceName); }
    QString kind() const override { return QStringLiteral("jack"); }
    bool failed() const override { return m_shutdown.load(std::memory_order_acquire); }

    // The server as a device, when one runs.
    static void list(std::vector<OutputDevice>& out);

private:
    static int process(std::uint32_t frames, void* self);
    static int xrun(void* self);
    static void shutdown(int code, const char* reason, void* self);
    static int bufferSize(std::uint32_t frames, void* self);
    // The playback latency the server reports for a period of this many frames.
    void readLatency(std::uint32_t period);

    static constexpr int kChunkFrames = 1024;
    _jack_client* m_client = nullptr;
    _jack_port* m_ports[2] = {nullptr, nullptr};
    std::vector<float> m_interleaved = std::vector<float>(std::size_t(kChunkFrames) * 2);
    std::atomic<bool> m_shutdown{false};
};

} // namespace vorn
