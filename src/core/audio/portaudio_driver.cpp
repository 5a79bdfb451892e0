#include "audio/portaudio_driver.h"

#include "audio/audio_buffer.h"
#include "audio/render_engine.h"

#include <portaudio.h>
#ifdef VORN_JACK
#include <pa_jack.h>
#endif

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace vorn {

void quietSoundLibraries(); // device_driver.cpp

namespace {
// PortAudio's set-up and tear-down are not safe from two threads at once; a
// device is looked for on a worker while the desk may list devices.
// A stream of a dead server can keep its closer inside PortAudio for good:
// nothing waits for the lock longer than a second.
std::timed_mutex& portAudioLock() {
    static std::timed_mutex lock;
    return lock;
}
constexpr auto kLockWait = std::chrono::seconds(1);

// PortAudio's own JACK support opens a client whenever PortAudio starts
// and a server runs, and ending PortAudio after that server died touches
// the dead client (a hang or a crash). Where JackDriver plays to JACK, that
// client is never made: PortAudio is given a client name one character too
// long for JACK (PortAudio's own check lets it through), so it finds no
// server. Called before every Pa_Initialize, under the lock.
void keepOffJack() {
#ifdef VORN_JACK
    static const QByteArray tooLong(64, 'v'); // JACK takes at most 63
    PaJack_SetClientName(tooLong.constData());
#endif
}

// JACK servers are JackDriver's where it is built.
bool leftToJackDriver(const PaDeviceInfo* info) {
#ifdef VORN_JACK
    const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return api && api->type == paJACK;
#else
    (void)info;
    return false;
#endif
}
} // namespace

struct PortAudioCallback {
    static int call(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* self) {
        auto* driver = static_cast<PortAudioDriver*>(self);
        auto* samples = static_cast<float*>(out);
        if (!driver->enterCallback()) {
            std::fill_n(samples, frames * 2, 0.0f);
            return paContinue;
        }
        if (flags & paOutputUnderflow)
            driver->countUnderrun();
        const auto began = std::chrono::steady_clock::now();
        driver->render(samples, int(frames));
        driver->leaveCallback(int(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - began).count()));
        return paContinue;
    }
    static void finished(void* self) { static_cast<PortAudioDriver*>(self)->m_finished = true; }
};

PortAudioDriver::~PortAudioDriver() { close(); }

bool PortAudioDriver::openDevice(int device, double rate, const DeviceRequest& request, const RenderFn& render) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < 2 || leftToJackDriver(info))
        return false;
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = request.highLatency ? info->defaultHighOutputLatency : info->defaultLowOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, rate) != paFormatIsSupported)
        return false;
    // The device's own block for the same span of time as ours; at the
    // high-latency setting, PortAudio's choice for the latency asked.
    const auto block = request.highLatency ? paFramesPerBufferUnspecified
                                           : unsigned(std::lround(double(request.blockFrames) * rate / kSampleRate));
    prepare(render, int(rate), block == paFramesPerBufferUnspecified ? int(std::lround(params.suggestedLatency * rate)) : int(block),
            request.highLatency);
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &params, rate, block, paNoFlag, &PortAudioCallback::call, this) != paNoError)
        return false;
    m_stream = stream;
    Pa_SetStreamFinishedCallback(stream, &PortAudioCallback::finished);
    m_finished = false;
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        m_stream = nullptr;
        return false;
    }
    m_deviceName = QString::fromUtf8(info->name);
    const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
    m_latencyMs = 1000.0 * (streamInfo ? streamInfo->outputLatency : params.suggestedLatency);
    return true;
}

bool PortAudioDriver::open(const DeviceRequest& request, RenderFn render) { return open(request, std::move(render), false); }

bool PortAudioDriver::openPreferredOnly(const DeviceRequest& request, RenderFn render) {
    return open(request, std::move(render), true);
}

bool PortAudioDriver::open(const DeviceRequest& request, RenderFn render, bool preferredOnly) {
    close();
    if (!request.portAudio)
        return false;
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        return false;
    quietSoundLibraries();
    keepOffJack();
    if (Pa_Initialize() != paNoError)
        return false;
    m_initialised = true;

    std::vector<PaDeviceIndex> candidates;
    const auto consider = [&](PaDeviceIndex d) {
        if (d != paNoDevice && d >= 0 && std::find(candidates.begin(), candidates.end(), d) == candidates.end())
            candidates.push_back(d);
    };
    // The device the user chose, found by name so a new order of devices
    // does not lose it.
    if (!request.preferred.isEmpty()) {
        for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); ++d)
            if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
                info && !leftToJackDriver(info) && QString::fromUtf8(info->name) == request.preferred)
                consider(d);
        setPreferredMissing(candidates.empty());
    }
    if (!preferredOnly) {
#ifndef VORN_JACK
        // A running JACK server is where sound should go.
        if (const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK); jack >= 0)
            if (const PaHostApiInfo* api = Pa_GetHostApiInfo(jack))
                consider(api->defaultOutputDevice);
#endif
        // Then ALSA's "default" device (the sound server behind it, if any).
        if (const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA); alsa >= 0) {
            if (const PaHostApiInfo* api = Pa_GetHostApiInfo(alsa)) {
                for (int i = 0; i < api->deviceCount; ++i) {
                    const PaDeviceIndex d = Pa_HostApiDeviceIndexToDeviceIndex(alsa, i);
                    if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d); info && QByteArray(info->name) == "default")
                        consider(d);
                }
            }
        }
        consider(Pa_GetDefaultOutputDevice());
        for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); ++d)
            consider(d);
    }

    for (PaDeviceIndex d : candidates) {
        if (openDevice(d, kSampleRate, request, render))
            return true;
        // Refused 48 kHz: its own rate, resampled here.
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d); info && info->defaultSampleRate > 8000
            && int(info->defaultSampleRate) != kSampleRate && openDevice(d, info->defaultSampleRate, request, render))
            return true;
    }
    closeLocked();
    return false;
}

bool PortAudioDriver::close() {
    if (!m_stream && !m_initialised)
        return true;
    // A stream whose device died is never closed: PortAudio waits forever
    // for its callback there, or aborts the program when a dead server's
    // client cannot be closed.
    if (m_stream && m_finished.load())
        return false;
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait) && !m_stream)
        return true;
    closeLocked(); // a stream is closed even so: its callback must not outlive this driver
    return true;
}

void PortAudioDriver::closeLocked() {
    if (m_stream) {
        Pa_StopStream(static_cast<PaStream*>(m_stream));
        Pa_CloseStream(static_cast<PaStream*>(m_stream));
        m_stream = nullptr;
    }
    if (m_initialised) {
        Pa_Terminate();
        m_initialised = false;
    }
}

bool PortAudioDriver::failed() const {
    if (!m_stream)
        return false;
    return m_finished.load() || Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) != 1;
}

void PortAudioDriver::list(std::vector<OutputDevice>& out) {
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        return;
    quietSoundLibraries();
    keepOffJack();
    if (Pa_Initialize() != paNoError)
        return;
    for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); ++d) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        if (!info || info->maxOutputChannels < 2 || leftToJackDriver(info))
            continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        out.push_back({QString::fromUtf8(info->name), api ? QString::fromUtf8(api->name) : QString(),
                       info->maxOutputChannels, info->defaultSampleRate});
    }
    Pa_Terminate();
}

} // namespace vorn
