#pragma once

// An output device through PortAudio with a small buffer (or, when asked,
// the device's high-latency buffer). It tries, in order: the preferred
// device by name, ALSA's "default" device, the system's default output,
// then any device with two outputs. Each is opened at 48 kHz, or, when it
// refuses that rate, at its own rate with the mix resampled in the driver.
// Where JACK is built in, its servers are left to JackDriver, and PortAudio
// is kept from opening a JACK client at all: it cannot look for a server
// again once one has gone without being ended, and ending it touches the
// dead server's client.
//
// Threading: as DeviceDriver. PortAudio's set-up and tear-down are behind one
// process-wide lock that nothing waits on for more than a second.

#include "audio/device_driver.h"

namespace vorn {

class PortAudioDriver final : public DeviceDriver {
public:
    ~PortAudioDriver() override;
    // With request.portAudio false, nothing is looked for.
    bool open(const DeviceRequest& request, RenderFn render) override;
    // Only the preferred device, not the others after it.
    bool openPreferredOnly(const DeviceRequest& request, RenderFn render);
    bool close() override;
    bool canRaiseLatency() const override { return !highLatency(); }
    QString name() const override { return m_deviceName; }
    QString kind() const override { return QStringLiteral("portaudio"); }
    bool failed() const override;

    // The devices PortAudio offers (JACK's left out where JackDriver has it).
    static void list(std::vector<OutputDevice>& out);

private:
    bool open(const DeviceRequest& request, RenderFn render, bool preferredOnly);
    bool openDevice(int device, double rate, const DeviceRequest& request, const RenderFn& render);
    void closeLocked();
    friend struct PortAudioCallback;

    void* m_stream = nullptr;
    bool m_initialised = false;
    QString m_deviceName = QStringLiteral("PortAudio");
    std::atomic<bool> m_finished{false};
};

} // namespace vorn
