#include "audio/drivers.h"

#include "audio/audio_buffer.h"
#include "audio/render_engine.h"

#include <portaudio.h>

#ifdef VORN_QUIET_LINUX_AUDIO
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#endif

#include <QByteArray>

#include <algorithm>
#include <cmath>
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
        if (m_before)
            m_before();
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

int AudioDriver::rateHz() const { return kSampleRate; }

void CallbackTimes::add(int us) {
    const int bucket = std::clamp(us / kStepUs, 0, kBuckets - 1);
    m_buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    int seen = m_max.load(std::memory_order_relaxed);
    while (us > seen && !m_max.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {
    }
}

CallbackTimes::Summary CallbackTimes::take() {
    std::uint32_t counts[kBuckets];
    Summary s;
    for (int i = 0; i < kBuckets; ++i) {
        counts[i] = m_buckets[i].exchange(0, std::memory_order_relaxed);
        s.count += counts[i];
    }
    s.maxUs = m_max.exchange(0, std::memory_order_relaxed);
    if (s.count == 0)
        return s;
    // The smallest step below which at least 99.9 % of the callbacks fall.
    const std::uint64_t within = s.count - s.count / 1000;
    std::uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += counts[i];
        if (seen >= within) {
            s.p999Us = std::min(s.maxUs, (i + 1) * kStepUs);
            break;
        }
    }
    return s;
}

PortAudioDriver::PortAudioDriver(int blockFrames, QString preferred) : m_block(blockFrames), m_preferred(std::move(preferred)) {}

PortAudioDriver::~PortAudioDriver() { stop(); }

struct PortAudioCallback {
    static int call(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* self);
};

int PortAudioCallback::call(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags flags, void* self) {
    auto* driver = static_cast<PortAudioDriver*>(self);
    if (!driver->m_live.load(std::memory_order_acquire)) {
        std::fill_n(static_cast<float*>(out), frames * 2, 0.0f);
        return paContinue;
    }
    if (flags & paOutputUnderflow)
        driver->m_underruns.fetch_add(1, std::memory_order_relaxed);
    const auto began = std::chrono::steady_clock::now();
    auto* samples = static_cast<float*>(out);
    if (driver->m_resampler) {
        driver->m_resampler->pull(driver->m_pull, samples, int(frames));
    } else {
        unsigned long done = 0;
        while (done < frames) {
            const int n = int(std::min<unsigned long>(frames - done, kMaxBlockFrames));
            driver->m_render(samples + done * 2, n);
            done += unsigned(n);
        }
    }
    const int us = int(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
    driver->m_times.add(us);
    int seen = driver->m_renderMaxUs.load(std::memory_order_relaxed);
    while (us > seen && !driver->m_renderMaxUs.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {
    }
    return paContinue;
}

void PortAudioDriver::finished(void* self) { static_cast<PortAudioDriver*>(self)->m_finished = true; }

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

bool PortAudioDriver::open(int device, double rate) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < 2)
        return false;
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, rate) != paFormatIsSupported)
        return false;
    // The device's own block for the same span of time as ours.
    const auto block = unsigned(std::lround(double(m_block) * rate / kSampleRate));
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &params, rate, block, paNoFlag, &PortAudioCallback::call, this) != paNoError)
        return false;
    m_resampler.reset();
    if (int(rate) != kSampleRate)
        m_resampler = std::make_unique<StreamResampler>(kSampleRate, int(rate), kMaxBlockFrames);
    m_stream = stream;
    Pa_SetStreamFinishedCallback(stream, &PortAudioDriver::finished);
    m_finished = false;
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        m_stream = nullptr;
        return false;
    }
    m_rate = int(rate);
    m_deviceName = QString::fromUtf8(info->name);
    const PaStreamInfo* stream_info = Pa_GetStreamInfo(stream);
    m_latencyMs = stream_info ? stream_info->outputLatency * 1000.0 : info->defaultLowOutputLatency * 1000.0;
    return true;
}

bool PortAudioDriver::startQuiet(RenderFn render) {
    m_live = false;
    return start(std::move(render), false);
}

bool PortAudioDriver::start(RenderFn render) { return start(std::move(render), true); }

bool PortAudioDriver::start(RenderFn render, bool live) {
    stop();
    m_live = live;
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        return false;
    quietSoundLibraries();
    if (Pa_Initialize() != paNoError)
        return false;
    m_initialised = true;
    m_render = std::move(render);
    m_pull = [this](float* out, int n) { m_render(out, n); };
    m_underruns = 0;
    m_renderMaxUs = 0;

    std::vector<PaDeviceIndex> candidates;
    const auto consider = [&](PaDeviceIndex d) {
        if (d != paNoDevice && d >= 0 && std::find(candidates.begin(), candidates.end(), d) == candidates.end())
            candidates.push_back(d);
    };
    // The device the user chose, found by name so a new order of devices
    // does not lose it.
    m_preferredMissing = false;
    if (!m_preferred.isEmpty()) {
        for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); ++d)
            if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d); info && QString::fromUtf8(info->name) == m_preferred)
                consider(d);
        m_preferredMissing = candidates.empty();
    }
    // A running JACK server is where sound should go.
    if (const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK); jack >= 0)
        if (const PaHostApiInfo* api = Pa_GetHostApiInfo(jack))
            consider(api->defaultOutputDevice);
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

    for (PaDeviceIndex d : candidates) {
        if (open(d, kSampleRate))
            return true;
        // Refused 48 kHz: its own rate, resampled here.
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d); info && info->defaultSampleRate > 8000
            && int(info->defaultSampleRate) != kSampleRate && open(d, info->defaultSampleRate))
            return true;
    }
    closeLocked();
    return false;
}

void PortAudioDriver::stop() {
    if (!m_stream && !m_initialised)
        return;
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait) && !m_stream)
        return;
    closeLocked(); // a stream is closed even so: its callback must not outlive this driver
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

std::vector<OutputDevice> listOutputDevices() {
    std::unique_lock lock(portAudioLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        return {};
    quietSoundLibraries();
    std::vector<OutputDevice> out;
    if (Pa_Initialize() != paNoError)
        return out;
    for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); ++d) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        if (!info || info->maxOutputChannels < 2)
            continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        out.push_back({QString::fromUtf8(info->name), api ? QString::fromUtf8(api->name) : QString(),
                       info->maxOutputChannels, info->defaultSampleRate});
    }
    Pa_Terminate();
    return out;
}

bool PortAudioDriver::failed() const {
    if (!m_stream)
        return false;
    return m_finished.load() || Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) != 1;
}

} // namespace vorn
