// The output's life with devices that the test controls: opening on a
// worker the test runs by hand, a device that is not there, one that goes,
// underruns that repeat, a choice that changes while a device is opened.
// Time is the test's: the context's clock for searches and underrun windows
// is moved by hand, and the fake device renders only when pumped.

#include "audio/audio_context.h"
#include "audio/virtual_time.h"
#include "playback/player.h"

#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <deque>

using namespace vorn;

namespace {

// FakeDevice keeps a reference to a World and World creates FakeDevices, so one must be declared
// ahead. FakeDevice::close() reads World's members and is therefore defined after both.
struct World;

// A driver with no thread of its own: audio is rendered only when a test calls pump(), so frame
// counts are exact. It writes to its World on close, so the World must outlive the context that
// holds the device.
class FakeDevice final : public DeviceDriver {
public:
    FakeDevice(World& world, bool raisable, QString name = QStringLiteral("Fake"))
        : m_world(world), m_raisable(raisable), m_name(std::move(name)) {}
    bool open(const DeviceRequest& request, RenderFn render) override {
        // The rate is fixed at 48000, while block size and latency mode come from the request.
        // Tests can thus tell a reopening at high latency by the 40 ms set here instead of 5.
        prepare(std::move(render), 48000, request.blockFrames, request.highLatency);
        m_latencyMs = request.highLatency ? 40 : 5;
        return true;
    }
    bool close() override;
    // Once opened at high latency the device can't be raised again, so a second round of underruns
    // finds nothing left to raise.
    bool canRaiseLatency() const override { return m_raisable && !highLatency(); }
    QString name() const override { return m_name; }
    QString kind() const override { return QStringLiteral("portaudio"); }
    bool failed() const override { return gone; }

    // One device callback of n frames; false when it wrote silence.
    bool pump(int n) {
        // Two floats per frame, as the render function writes stereo.
        std::vector<float> out(std::size_t(n) * 2);
        // leaveCallback() is called only after an enterCallback() that succeeded; a refused entry
        // returns without rendering, so the clock does not move.
        if (!enterCallback())
            return false;
        render(out.data(), n);
        leaveCallback(10);
        return true;
    }
    void underrun(int n) {
        for (int i = 0; i < n; ++i)
            countUnderrun();
    }
    // Set by a test to play the device's loss. Nothing is signalled: the context learns of it
    // through failed() when it is next serviced.
    bool gone = false;

private:
    World& m_world;
    bool m_raisable;
    QString m_name;
};

// What the fake devices see: which are there, what was asked, and the
// device work waiting to run.
struct World {
    bool present = true;
    bool chosenPresent = true; // the device asked for by name, when one is
    bool raisable = true;
    // Every request is recorded, refused ones included, so its size counts attempts and not opened
    // devices.
    std::vector<DeviceRequest> requests;
    int closed = 0;
    std::deque<std::function<void()>> work;
    // When true, a job runs inside the call that hands it over, so a context has its device by the
    // time its constructor returns. When false, jobs wait in work until runWork().
    bool inPlace = true;
    DeviceServices::Clock::time_point now{};
    // The newest device, not owned: the caller of open holds it. It dangles once that device is
    // destroyed, so use it only while the context still has the device.
    FakeDevice* last = nullptr;

    // The functions capture this World by pointer, so it must stay in place and outlive the
    // context they are given to.
    DeviceServices services() {
        DeviceServices s;
        s.open = [this](const DeviceRequest& r, RenderFn render) -> std::unique_ptr<DeviceDriver> {
            requests.push_back(r);
            if (!present || !r.portAudio)
                return nullptr;
            const bool chosen = !r.preferred.isEmpty() && chosenPresent;
            if (r.preferredOnly && !chosen)
                return nullptr;
            auto d = std::make_unique<FakeDevice>(*this, raisable, chosen ? r.preferred : QStringLiteral("Fake"));
            d->open(r, std::move(render));
            d->setPreferredMissing(!r.preferred.isEmpty() && !chosen);
            last = d.get();
            return d;
        };
        s.run = [this](std::function<void()> job) {
            if (inPlace)
                job();
            else
                work.push_back(std::move(job));
        };
        s.now = [this] { return now; };
        return s;
    }
    void runWork() {
        while (!work.empty()) {
            // The job is taken off the queue before it runs, because it may queue further work;
            // the loop then runs that too.
            auto job = std::move(work.front());
            work.pop_front();
            job();
        }
    }
    // Moves time in steps of 20 ms and services the context after each, so timed work happens near
    // its due moment rather than after one jump. The time is rounded up to whole steps: 50 gives
    // three steps, or 60 ms. Zero services nothing.
    void advanceMs(AudioContext& ctx, int ms) {
        for (int t = 0; t < ms; t += 20) {
            now += std::chrono::milliseconds(20);
            ctx.service();
        }
    }
};

bool FakeDevice::close() {
    ++m_world.closed;
    return true;
}

std::unique_ptr<AudioContext> deviceContext(World& world, QString preferred = {}) {
    return std::make_unique<AudioContext>(AudioContext::DriverKind::Device, 256, std::move(preferred), world.services());
}

} // namespace

TEST(OutputDevice, NoDeviceSaysSoAndIsFoundAgainByTheSearch) {
    World world;
    world.present = false; // the sound library fails to start, or finds nothing
    auto ctx = deviceContext(world);
    EXPECT_EQ(ctx->output().driver, QStringLiteral("null"));
    EXPECT_EQ(ctx->output().silentReason, QString::fromLatin1(kNoDevice));

    world.present = true;
    // Stops 100 ms short of the search interval; the next 200 ms cross it.
    world.advanceMs(*ctx, kDeviceSearchMs - 100);
    EXPECT_EQ(ctx->output().driver, QStringLiteral("null")) << "only a server is asked for between full searches";
    world.advanceMs(*ctx, 200);
    ASSERT_EQ(ctx->output().driver, QStringLiteral("portaudio"));
    EXPECT_TRUE(ctx->output().silentReason.isEmpty());
    const std::int64_t before = ctx->currentFrame();
    EXPECT_TRUE(world.last->pump(256));
    EXPECT_EQ(ctx->currentFrame(), before + 256) << "the clock goes on from where the null driver left it";
}

TEST(OutputDevice, ALostDeviceFallsBackAtOnceAndComesBack) {
    World world;
    auto ctx = deviceContext(world);
    FakeDevice* first = world.last;
    ASSERT_TRUE(first->pump(256));
    // The device is made absent before it fails, so a search begun by the same service() call
    // finds nothing and the fallback can be seen.
    world.present = false;
    first->gone = true;
    ctx->service();
    EXPECT_EQ(ctx->output().driver, QStringLiteral("null"));
    EXPECT_EQ(ctx->output().silentReason, QString::fromLatin1(kDeviceLost));
    EXPECT_EQ(world.closed, 1) << "the lost device is closed by the search's worker";

    world.present = true;
    world.advanceMs(*ctx, kDeviceSearchMs + 100);
    EXPECT_EQ(ctx->output().driver, QStringLiteral("portaudio"));
    EXPECT_TRUE(ctx->output().silentReason.isEmpty());
}

TEST(OutputDevice, AStandInPlaysUntilTheChosenDeviceReturnsAndGivesWayToIt) {
    World world;
    world.chosenPresent = false;
    auto ctx = deviceContext(world, QStringLiteral("Desk speakers"));
    EXPECT_EQ(ctx->output().device, QStringLiteral("Fake"));
    EXPECT_EQ(ctx->output().missingDevice, QStringLiteral("Desk speakers"));
    EXPECT_TRUE(ctx->searching());
    ASSERT_TRUE(world.last->pump(256));

    // Every 3 s the chosen device alone is asked for; the stand-in plays on.
    world.requests.clear();
    world.advanceMs(*ctx, kDeviceSearchMs + 100);
    ASSERT_EQ(world.requests.size(), 1u);
    EXPECT_TRUE(world.requests[0].preferredOnly);
    EXPECT_EQ(world.requests[0].preferred, QStringLiteral("Desk speakers"));
    EXPECT_EQ(ctx->output().device, QStringLiteral("Fake"));
    EXPECT_EQ(world.closed, 0);

    // It returns: the desk moves to it within 3 s and closes the stand-in.
    world.chosenPresent = true;
    // The first advance ended 100 ms past one search, so one more full interval reaches the next.
    world.advanceMs(*ctx, kDeviceSearchMs);
    EXPECT_EQ(ctx->output().device, QStringLiteral("Desk speakers"));
    EXPECT_TRUE(ctx->output().missingDevice.isEmpty());
    EXPECT_EQ(world.closed, 1);
    EXPECT_FALSE(ctx->searching());
    const std::int64_t before = ctx->currentFrame();
    EXPECT_TRUE(world.last->pump(256));
    EXPECT_EQ(ctx->currentFrame(), before + 256) << "the clock goes on from where the stand-in left it";
    const std::size_t asked = world.requests.size();
    // Three intervals would leave further requests if the search were still running.
    world.advanceMs(*ctx, 3 * kDeviceSearchMs);
    EXPECT_EQ(world.requests.size(), asked) << "nothing is looked for once the chosen device plays";
}

TEST(OutputDevice, RepeatedUnderrunsReopenAtTheHighLatencySetting) {
    struct Case {
        const char* name;
        bool raisable;
        int underruns;
        int afterOpenMs; // when they come
        bool reopened;
        const char* notice;
    };
    const Case cases[] = {
        {"repeated", true, kRepeatedUnderruns, 2000, true, kLatencyRaised},
        {"one or two are borne", true, kRepeatedUnderruns - 1, 2000, false, ""},
        {"those of the opening second do not count", true, kRepeatedUnderruns, 0, false, ""},
        {"a server's period is not ours to raise", false, kRepeatedUnderruns, 2000, false, kBreakingUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.raisable = c.raisable;
        auto ctx = deviceContext(world);
        FakeDevice* first = world.last;
        world.advanceMs(*ctx, c.afterOpenMs);
        first->underrun(c.underruns);
        // Underruns at time zero need 1200 ms to show that they stay uncounted even after the
        // opening second has passed. The later ones need only a few service calls to be acted on.
        world.advanceMs(*ctx, c.afterOpenMs == 0 ? 1200 : 100);
        const OutputInfo o = ctx->output();
        EXPECT_EQ(world.requests.size(), c.reopened ? 2u : 1u);
        EXPECT_EQ(o.highLatency, c.reopened);
        EXPECT_EQ(o.notice, QString::fromLatin1(c.notice));
        // The reopened device has had no underruns itself, so the total must carry over those of
        // the closed one.
        EXPECT_EQ(o.underruns, std::uint64_t(c.underruns)) << "counted across the reopening";
        if (c.reopened) {
            EXPECT_TRUE(world.requests.back().highLatency);
            // The reported latency is the device's own plus one block: 40 + 5.33 ms at 256 frames
            // and 48000 Hz.
            EXPECT_EQ(o.latencyMs, 40 + 1000.0 * 256 / 48000);
            EXPECT_EQ(world.closed, 1) << "the old device is closed";
            EXPECT_NE(world.last, first);
            EXPECT_TRUE(world.last->pump(256));
        }
    }
}

TEST(OutputDevice, AChoiceMadeWhileADeviceOpensWins) {
    World world;
    world.inPlace = false;
    auto ctx = deviceContext(world);
    EXPECT_FALSE(ctx->outputSettled().isFinished());
    EXPECT_EQ(ctx->output().driver, QStringLiteral("null")) << "the clock runs while the device opens";
    // The first opening is still queued, so this choice can't take effect yet; its own request is
    // made only after that result has been taken.
    ctx->switchOutput(QStringLiteral("Speakers \u00e9 \"2\""));
    world.runWork();
    EXPECT_TRUE(ctx->outputSettled().isFinished());
    ctx->service(); // takes the first result, which is of no use now, and opens again
    EXPECT_TRUE(ctx->deviceWorkRunning());
    world.runWork();
    ctx->service();
    EXPECT_FALSE(ctx->deviceWorkRunning());
    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests.back().preferred, QStringLiteral("Speakers \u00e9 \"2\""));
    EXPECT_EQ(world.closed, 1);
    EXPECT_EQ(ctx->output().driver, QStringLiteral("portaudio"));
    // Nothing calls runWork() after this, so a queued close would never run.
    world.inPlace = true; // the last close, as the context goes
}

TEST(OutputDevice, AContextThatGoesWhileADeviceOpensLeavesItClosed) {
    World world;
    world.inPlace = false;
    auto ctx = deviceContext(world);
    ctx.reset();
    // The job runs after its context is gone, so it has to close the device it opened itself, with
    // no owner left to take it.
    world.runWork();
    EXPECT_EQ(world.requests.size(), 1u);
    EXPECT_EQ(world.closed, 1);
}

TEST(OutputDevice, TheFirstPlayWaitsForTheDeviceAndPublishesIt) {
    World world;
    world.inPlace = false;
    VirtualTimerService timers;
    Player player(timers, [&] { return deviceContext(world); });
    auto ensured = player.ensure();
    EXPECT_TRUE(player.state().ready);
    EXPECT_EQ(player.state().output.driver, QStringLiteral("null"));
    // This must come before waitFor(): the open job runs only here, and the coroutine waits for
    // its result.
    world.runWork();
    EXPECT_NE(QCoro::waitFor(std::move(ensured)), nullptr);
    EXPECT_EQ(player.state().output.driver, QStringLiteral("portaudio"));
    EXPECT_TRUE(player.state().output.silentReason.isEmpty());

    // Later plays do not wait for device work, such as a switch.
    player.chooseOutput(QStringLiteral("Other"));
    // The switch is still queued at this point, so the next ensure() being ready at once proves
    // that it does not wait for it.
    EXPECT_FALSE(player.context()->outputSettled().isFinished());
    auto later = player.ensure();
    EXPECT_TRUE(later.isReady());
    world.runWork();
    world.inPlace = true; // the last close, as the context goes
}
