// Devices handed over while sound renders: a device's callback thread, the
// null driver standing in while the next device opens, and the desk sending
// commands, all at once. Under ThreadSanitizer this shows that the engine
// is rendered by one thread at a time across every handover.

#include "audio/audio_context.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

using namespace vorn;

namespace {

// Calls back on a thread of its own, like a sound library.
class ThreadedDevice final : public DeviceDriver {
public:
    ~ThreadedDevice() override { close(); }
    bool open(const DeviceRequest& request, RenderFn mix) override {
        prepare(std::move(mix), 48000, request.blockFrames, false);
        m_thread = std::thread([this, n = request.blockFrames] {
            std::vector<float> out(std::size_t(n) * 2);
            while (!m_stop.load()) {
                if (enterCallback()) {
                    render(out.data(), n);
                    leaveCallback(1);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        return true;
    }
    bool close() override {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return true;
    }
    bool canRaiseLatency() const override { return false; }
    QString name() const override { return QStringLiteral("Threaded"); }
    QString kind() const override { return QStringLiteral("portaudio"); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace

TEST(DeviceHandover, OneRendererAtATimeThroughManySwitches) {
    std::deque<std::function<void()>> work;
    DeviceServices services;
    services.open = [](const DeviceRequest& r, RenderFn render) -> std::unique_ptr<DeviceDriver> {
        auto d = std::make_unique<ThreadedDevice>();
        d->open(r, std::move(render));
        return d;
    };
    services.run = [&](std::function<void()> job) { work.push_back(std::move(job)); };
    AudioContext ctx(AudioContext::DriverKind::Device, 64, {}, services);
    auto buffer = std::make_shared<const AudioBuffer>(std::vector<float>(4800, 0.1f), std::vector<float>(4800, 0.1f));
    auto strip = ctx.createStrip();
    for (int i = 0; i < 100; ++i) {
        // On a worker, as in the program, while the null driver renders.
        std::thread worker([&] {
            while (!work.empty()) {
                work.front()();
                work.pop_front();
            }
        });
        auto source = ctx.createSource(*strip, buffer);
        source->start(ctx.currentTime());
        worker.join();
        ctx.service(); // the device takes over from the null driver
        EXPECT_EQ(ctx.output().driver, QStringLiteral("portaudio"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        strip->gain().rampTo(float(i % 2), ctx.currentTime() + 0.01);
        ctx.switchOutput(i % 2 ? QString() : QStringLiteral("Other"));
    }
    const std::int64_t before = ctx.currentFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(ctx.currentFrame(), before) << "the clock goes on";
}
