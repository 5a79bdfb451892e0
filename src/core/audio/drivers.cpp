#include "audio/drivers.h"

#include "audio/audio_buffer.h"
#include "audio/render_engine.h"

#include <portaudio.h>

#ifdef VORN_QUIET_LINUX_AUDIO
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#endif

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace vorn {

bool OfflineDriver::start(RenderFn render) {
    m_render = std::move(render);
    return true;
}

void OfflineDriver::render(std::int64_t frames, float* out) {
    if (!m_render)
        return;
    while (frames > 0) {
        const int n = int(std::min<std::int64_t>(frames, m_block));
        m_render(out ? out : m_scratch.data(), n);
        if (out)
            out += std::ptrdiff_t(n) * 2;
        frames -= n;
    }
}

bool NullDriver::start(RenderFn render) {
    stop();
    m_stop = false;
    m_thread = std::thread([this, render = std::move(render)] {
        std::vector<float> scratch(std::size_t(m_block) * 2);
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(std::int64_t(1e9 * m_block / kSampleRate));
        auto next = Clock::now();
        while (!m_stop.load(std::memory_order_acquire)) {
            render(scratch.data(), m_block);
            next += period;
            const auto now = Clock::now();
            if (next < now - std::chrono::milliseconds(200))
                next = now; // fell far behind (a suspended machine): don't race to catch up
            std::this_thread::sleep_until(next);
        }
    });
    return true;
}

void NullDriver::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

struct PortAudioCallback {
    static int call(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* self);
};

int PortAudioCallback::call(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags, void* self) {
    auto* driver = static_cast<PortAudioDriver*>(self);
    auto* samples = static_cast<float*>(out);
    unsigned long done = 0;
    while (done < frames) {
        const int n = int(std::min<unsigned long>(frames - done, kMaxBlockFrames));
        driver->m_render(samples + done * 2, n);
        done += unsigned(n);
    }
    return paContinue;
}

void PortAudioDriver::finished(void* self) { static_cast<PortAudioDriver*>(self)->m_finished = true; }

namespace {
#ifdef VORN_QUIET_LINUX_AUDIO
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// Vorn keeps no log: the sound libraries' complaints while looking for
// devices (no card, no JACK server) go nowhere.
void quietSoundLibraries() {
#ifdef VORN_QUIET_LINUX_AUDIO
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&ignoreAlsa);
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
#endif
}
} // namespace

bool PortAudioDriver::start(RenderFn render) {
    stop();
    quietSoundLibraries();
    if (Pa_Initialize() != paNoError)
        return false;
    m_initialised = true;
    // A running JACK server is where sound should go; otherwise the system's default.
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    if (jack >= 0) {
        if (const PaHostApiInfo* api = Pa_GetHostApiInfo(jack); api && api->defaultOutputDevice != paNoDevice)
            device = api->defaultOutputDevice;
    }
    if (device == paNoDevice) {
        stop();
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info ? info->defaultLowOutputLatency : 0.01;
    m_render = std::move(render);
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &params, kSampleRate, unsigned(m_block), paNoFlag, &PortAudioCallback::call,
                      this) != paNoError) {
        stop();
        return false;
    }
    m_stream = stream;
    Pa_SetStreamFinishedCallback(stream, &PortAudioDriver::finished);
    m_finished = false;
    if (Pa_StartStream(stream) != paNoError) {
        stop();
        return false;
    }
    if (info)
        m_deviceName = QString::fromUtf8(info->name);
    return true;
}

void PortAudioDriver::stop() {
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

} // namespace vorn
