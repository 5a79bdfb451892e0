/*
 * Runs one JACK client that feeds the engine's interleaved mix into two output ports. open()
 * registers the ports, prepares the driver at the server's rate and period, sets the callbacks and
 * only then activates the client; from there process() pulls the mix on JACK's thread and splits
 * it into the ports. m_shutdown links the threads: the shutdown callback sets it, failed() reports
 * it, and close() then leaves the client alone.
 */
#include "audio/jack_driver.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn {

void quietSoundLibraries(); // device_driver.cpp

JackDriver::~JackDriver() { close(); }

bool JackDriver::open(const DeviceRequest& request, RenderFn render) {
    close();
    quietSoundLibraries();
    jack_status_t status{};
    // Never starts a server of its own: only one that runs is used.
    m_client = jack_client_open("Vorn", JackNoStartServer, &status);
    if (!m_client)
        return false;
    // Closing the client takes its ports with it; the null m_client makes a later close() return
    // true at once.
    const auto fail = [this] {
        jack_client_close(m_client);
        m_client = nullptr;
        return false;
    };
    m_ports[0] = jack_port_register(m_client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    m_ports[1] = jack_port_register(m_client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!m_ports[0] || !m_ports[1])
        return fail();
    const int rate = int(jack_get_sample_rate(m_client));
    const int period = int(jack_get_buffer_size(m_client));
    if (rate < 8000)
        return fail();
    prepare(std::move(render), rate, period, request.highLatency);
    // Cleared before the shutdown callback is registered, so a server that stops during the rest
    // of open() is still noticed.
    m_shutdown = false;
    // JACK takes callbacks only from an inactive client, so all of them are set before
    // jack_activate.
    jack_set_process_callback(m_client, &JackDriver::process, this);
    jack_set_xrun_callback(m_client, &JackDriver::xrun, this);
    // A server whose period changes (jack_bufsize, a settings panel) says so:
    // the block and the latency readout follow.
    jack_set_buffer_size_callback(m_client, &JackDriver::bufferSize, this);
    jack_on_info_shutdown(
        m_client, [](jack_status_t code, const char* reason, void* self) { shutdown(int(code), reason, self); }, this);
    if (jack_activate(m_client) != 0)
        return fail();
    // Into the first two playback ports (both into one when there is one).
    if (const char** playback = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        // The list ends in a null, so with a single port playback[1] is null and both outputs go
        // to playback[0]. The client must already be active, or JACK refuses the connections.
        for (int i = 0; i < 2 && playback[0]; ++i)
            jack_connect(m_client, jack_port_name(m_ports[i]), playback[playback[1] ? i : 0]);
        jack_free(playback);
    }
    // Read after connecting, since a port's playback latency depends on what it is connected to.
    readLatency(jack_nframes_t(period));
    return true;
}

void JackDriver::readLatency(std::uint32_t period) {
    jack_latency_range_t range{};
    jack_port_get_latency_range(m_ports[0], JackPlaybackLatency, &range);
    // Counts at least one period, even when the server reports less: a reported 0 with 256 frames
    // at 48000 Hz gives 5.33 ms.
    m_latencyMs = 1000.0 * double(std::max<jack_nframes_t>(range.max, period)) / double(rateHz());
}

int JackDriver::bufferSize(std::uint32_t frames, void* self) {
    auto* d = static_cast<JackDriver*>(self);
    d->setDeviceBlock(int(frames));
    d->readLatency(frames);
    return 0;
}

bool JackDriver::close() {
    if (!m_client)
        return true;
    // A client whose server went is kept: closing it once a server of the
    // same name runs again crashes inside libjack, and nothing tells the
    // two moments apart for sure. It is small, and silent.
    if (m_shutdown.load())
        return false;
    jack_deactivate(m_client);
    jack_client_close(m_client);
    m_client = nullptr;
    return true;
}

int JackDriver::process(std::uint32_t frames, void* self) {
    auto* d = static_cast<JackDriver*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(d->m_ports[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(d->m_ports[1], frames));
    // The port buffers are fetched before this check because they must be filled even when nothing
    // is rendered: JACK plays whatever they hold.
    if (!d->enterCallback()) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
        return 0;
    }
    const auto began = std::chrono::steady_clock::now();
    // m_interleaved holds 1024 stereo frames, so a longer period is rendered in pieces: 2500
    // frames go as 1024, 1024 and 452.
    for (std::uint32_t done = 0; done < frames;) {
        const int n = int(std::min<std::uint32_t>(frames - done, kChunkFrames));
        float* mix = d->m_interleaved.data();
        d->render(mix, n);
        for (int i = 0; i < n; ++i) {
            left[done + std::uint32_t(i)] = mix[2 * i];
            right[done + std::uint32_t(i)] = mix[2 * i + 1];
        }
        done += std::uint32_t(n);
    }
    d->leaveCallback(int(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count()));
    return 0;
}

int JackDriver::xrun(void* self) {
    auto* d = static_cast<JackDriver*>(self);
    if (d->live())
        d->countUnderrun();
    return 0;
}

void JackDriver::shutdown(int, const char*, void* self) {
    // Only raises the flag, as the client must not be closed from JACK's own callback. The release
    // store pairs with the acquire load in failed().
    static_cast<JackDriver*>(self)->m_shutdown.store(true, std::memory_order_release);
}

void JackDriver::list(std::vector<OutputDevice>& out) {
    quietSoundLibraries();
    jack_status_t status{};
    // A separate client that is never activated, so listing leaves a playing driver's client
    // untouched.
    jack_client_t* client = jack_client_open("Vorn-list", JackNoStartServer, &status);
    if (!client)
        return;
    int channels = 0;
    if (const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        while (playback[channels])
            ++channels;
        jack_free(playback);
    }
    // Lists at least two channels, even if the server has one playback port or none, because
    // open() registers two outputs regardless.
    out.push_back({QString::fromLatin1(kDeviceName), QStringLiteral("JACK Audio Connection Kit"), std::max(channels, 2),
                   double(jack_get_sample_rate(client))});
    jack_client_close(client);
}

} // namespace vorn
