#include "audio/device_driver.h"

#include "audio/audio_buffer.h"
#include "audio/portaudio_driver.h"
#include "audio/render_engine.h"
#ifdef VORN_JACK
#include "audio/jack_driver.h"
#endif

#ifdef VORN_QUIET_LINUX_AUDIO
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#endif

#include <chrono>
#include <mutex>
#include <thread>

namespace vorn {

#ifdef VORN_QUIET_LINUX_AUDIO
namespace {
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}
} // namespace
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

bool DeviceDriver::start(RenderFn render) {
    if (!open(DeviceRequest{}, std::move(render)))
        return false;
    setLive(true);
    return true;
}

void DeviceDriver::stop() {
    detach();
    close();
}

void DeviceDriver::detach() {
    m_live.store(false, std::memory_order_seq_cst);
    // A callback that saw the driver live before this is still rendering:
    // wait it out (one block's render). A callback stuck inside the device
    // library is not inside the render function and is not waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (m_inCallback.load(std::memory_order_seq_cst) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

void DeviceDriver::prepare(RenderFn render, int rateHz, int deviceBlock, bool highLatency) {
    m_render = std::move(render);
    m_pull = [this](float* out, int n) { m_render(out, n); };
    m_rate = rateHz;
    m_deviceBlock = deviceBlock;
    m_highLatency = highLatency;
    m_resampler.reset();
    if (rateHz != kSampleRate)
        m_resampler = std::make_unique<StreamResampler>(kSampleRate, rateHz, kMaxBlockFrames);
    m_underruns = 0;
    m_renderMaxUs = 0;
}

bool DeviceDriver::enterCallback() noexcept {
    // Paired with detach(): either the desk sees this callback inside, or
    // this callback sees that the desk took the render function away.
    m_inCallback.store(true, std::memory_order_seq_cst);
    if (m_live.load(std::memory_order_seq_cst))
        return true;
    m_inCallback.store(false, std::memory_order_release);
    return false;
}

void DeviceDriver::leaveCallback(int renderUs) noexcept {
    m_times.add(renderUs);
    int seen = m_renderMaxUs.load(std::memory_order_relaxed);
    while (renderUs > seen && !m_renderMaxUs.compare_exchange_weak(seen, renderUs, std::memory_order_relaxed)) {
    }
    m_inCallback.store(false, std::memory_order_release);
}

void DeviceDriver::render(float* interleaved, int frames) {
    if (m_resampler) {
        m_resampler->pull(m_pull, interleaved, frames);
        return;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kMaxBlockFrames);
        m_render(interleaved + std::ptrdiff_t(done) * 2, n);
        done += n;
    }
}

std::unique_ptr<DeviceDriver> openOutputDevice(const DeviceRequest& request, RenderFn render) {
#ifdef VORN_JACK
    const bool jackChosen = request.preferred == QLatin1String(JackDriver::kDeviceName);
#else
    const bool jackChosen = false;
#endif
    if (request.preferredOnly) {
        if (request.preferred.isEmpty())
            return nullptr;
#ifdef VORN_JACK
        if (jackChosen) {
            auto jack = std::make_unique<JackDriver>();
            return jack->open(request, render) ? std::move(jack) : nullptr;
        }
#endif
        auto chosen = std::make_unique<PortAudioDriver>();
        return chosen->openPreferredOnly(request, render) ? std::move(chosen) : nullptr;
    }
    bool missing = false;
    if (!request.preferred.isEmpty() && !jackChosen && request.portAudio) {
        auto chosen = std::make_unique<PortAudioDriver>();
        if (chosen->openPreferredOnly(request, render))
            return chosen;
        missing = chosen->preferredMissing();
    }
    // Anything but the chosen device stands in for it, and the chosen one is
    // looked for again later, whether it was missing or only would not open
    // (or was not asked for in a search for the server alone).
    missing = missing || (!request.preferred.isEmpty() && !jackChosen);
#ifdef VORN_JACK
    if (auto jack = std::make_unique<JackDriver>(); jack->open(request, render)) {
        jack->setPreferredMissing(missing);
        return jack;
    }
    missing = missing || jackChosen;
#endif
    DeviceRequest fallback = request;
    fallback.preferred.clear();
    if (auto device = std::make_unique<PortAudioDriver>(); device->open(fallback, std::move(render))) {
        device->setPreferredMissing(missing);
        return device;
    }
    return nullptr;
}

std::vector<OutputDevice> listOutputDevices() {
    std::vector<OutputDevice> out;
#ifdef VORN_JACK
    JackDriver::list(out);
#endif
    PortAudioDriver::list(out);
    return out;
}

void keepForever(std::unique_ptr<DeviceDriver> driver) {
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<DeviceDriver>>; // reachable to the end
    std::lock_guard guard(lock);
    kept->push_back(std::move(driver));
}

} // namespace vorn
