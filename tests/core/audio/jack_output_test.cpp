// Plays into a real JACK server (with its dummy backend, so no sound card is
// needed) and checks the pace of the clock, the samples, and what happens
// when the server stops and comes back. The tests start their servers
// themselves and stop them at the end.

#include "audio/audio_context.h"
#include "audio/jack_driver.h"

#include "support/event_loop.h"
#include "support/jack_server.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <jack/jack.h>

#include <mutex>
#include <thread>

using namespace vorn;

namespace {

using test::jackd;
using test::JackServer;

// A context on the server; the server takes a moment to answer.
std::unique_ptr<AudioContext> openOnServer(JackServer& server) {
    std::unique_ptr<AudioContext> ctx;
    const bool opened = test::runUntil(
        [&] {
            ctx = std::make_unique<AudioContext>(AudioContext::DriverKind::Device);
            test::runUntil([&] {
                ctx->service();
                return !ctx->deviceWorkRunning();
            });
            return ctx->output().driver == QLatin1String("jack");
        },
        10000);
    EXPECT_TRUE(opened) << server.process.readAll().toStdString();
    return opened ? std::move(ctx) : nullptr;
}

bool serviceUntil(AudioContext& ctx, const std::function<bool()>& done, int ms = 5000) {
    return test::runUntil(
        [&] {
            ctx.service();
            return done();
        },
        ms);
}

void playThroughJackAt(int rate) {
    JackServer server;
    ASSERT_TRUE(server.start(rate));
    auto ctx = openOnServer(server);
    ASSERT_TRUE(ctx);

    std::vector<float> heard;
    ctx->setTap([&](const TapBlock& b) { heard.insert(heard.end(), b.left, b.left + kTapBlockFrames); });
    auto strip = ctx->createStrip();
    auto source = ctx->createSource(*strip, test::constantBuffer(5, 0.25f));
    source->start(ctx->currentTime() + 0.05);

    QElapsedTimer wall;
    wall.start();
    const std::int64_t first = ctx->currentFrame();
    ASSERT_TRUE(serviceUntil(*ctx, [&] { return wall.elapsed() >= 1000; }));
    const double audioMs = secondsFromFrames(ctx->currentFrame() - first) * 1000.0;
    const double wallMs = double(wall.elapsed());
    EXPECT_NEAR(audioMs, wallMs, wallMs * 0.2) << "the audio clock keeps the pace of the wall clock";
    EXPECT_FALSE(ctx->deviceLost());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 0.25f); // what plays is what reaches the output
    const OutputInfo output = ctx->output();
    EXPECT_EQ(output.driver, QStringLiteral("jack"));
    EXPECT_EQ(output.rateHz, rate); // a server at another rate is resampled to, not refused
    EXPECT_EQ(output.blockFrames, 256);
    EXPECT_TRUE(output.silentReason.isEmpty());
    EXPECT_GT(output.latencyMs, 1000.0 * 256 / rate);

    // The devices are listed, the server first, and the output moves to a
    // named one (or, when the name is not there, to the default, saying so)
    // without the clock going back.
    const auto devices = listOutputDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, QString::fromLatin1(JackDriver::kDeviceName));
    EXPECT_EQ(devices.front().defaultRateHz, double(rate));
    const QString named = devices.front().name;
    for (const QString& choice : {named, QStringLiteral("Gone \u00e9 \"device\" \\ /dev/null")}) {
        const std::int64_t before = ctx->currentFrame();
        ctx->switchOutput(choice);
        // A server slow to answer under load is asked again a second later.
        ASSERT_TRUE(serviceUntil(
            *ctx, [&] { return !ctx->deviceWorkRunning() && ctx->output().driver == QLatin1String("jack"); }, 10000));
        const OutputInfo moved = ctx->output();
        EXPECT_EQ(moved.driver, QStringLiteral("jack")) << choice.toStdString();
        EXPECT_EQ(moved.missingDevice, choice == named ? QString() : choice);
        EXPECT_GE(ctx->currentFrame(), before);
        const std::int64_t target = ctx->currentFrame() + 4800;
        EXPECT_TRUE(serviceUntil(*ctx, [&] { return ctx->currentFrame() >= target; })); // it plays on
    }
}

} // namespace

TEST(JackOutput, PlaysInRealTimeAtTheServersRate) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        playThroughJackAt(rate);
        if (HasFatalFailure())
            return;
    }
}

TEST(JackOutput, ANewPeriodOfTheServerReachesTheBlockAndTheLatency) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    ASSERT_TRUE(server.start(48000));
    auto ctx = openOnServer(server);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->output().blockFrames, 256);
    const double before = ctx->output().latencyMs;
    jack_status_t status{};
    jack_client_t* other = jack_client_open("vorn-test-period", JackNoStartServer, &status);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(jack_set_buffer_size(other, 1024), 0);
    EXPECT_TRUE(serviceUntil(*ctx, [&] { return ctx->output().blockFrames == 1024; }));
    EXPECT_GT(ctx->output().latencyMs, before + 1000.0 * (1024 - 256) / 48000 - 0.01);
    // It plays on at the new period.
    const std::int64_t target = ctx->currentFrame() + 4800;
    EXPECT_TRUE(serviceUntil(*ctx, [&] { return ctx->currentFrame() >= target; }));
    jack_client_close(other);
}

TEST(JackOutput, AServerThatGoesAndComesBack) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    ASSERT_TRUE(server.start(44100));
    auto ctx = openOnServer(server);
    ASSERT_TRUE(ctx);

    // The server goes: the desk is not held up, the null driver keeps the
    // clock, and the output says why nothing is heard.
    server.stop();
    ASSERT_TRUE(serviceUntil(*ctx, [&] { return ctx->output().driver == QLatin1String("null"); }, 10000));
    EXPECT_EQ(ctx->output().silentReason, QString::fromLatin1(kDeviceLost));
    const std::int64_t lostAt = ctx->currentFrame();
    ASSERT_TRUE(serviceUntil(*ctx, [&] { return ctx->currentFrame() >= lostAt + 4800; }));

    // It comes back: sound goes to it again within 3 s of its answering,
    // and the clock went on all along.
    ASSERT_TRUE(server.start(44100));
    jack_status_t status{};
    jack_client_t* probe = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (probe = jack_client_open("probe", JackNoStartServer, &status)) != nullptr; }, 10000));
    jack_client_close(probe);
    QElapsedTimer back;
    back.start();
    const std::int64_t before = ctx->currentFrame();
    ASSERT_TRUE(serviceUntil(*ctx, [&] { return ctx->output().driver == QLatin1String("jack"); }, 5000));
    EXPECT_LT(back.elapsed(), 3000);
    EXPECT_TRUE(ctx->output().silentReason.isEmpty());
    const std::int64_t target = ctx->currentFrame() + 4800;
    ASSERT_TRUE(serviceUntil(*ctx, [&] { return ctx->currentFrame() >= target; }));
    const double audioMs = secondsFromFrames(ctx->currentFrame() - before) * 1000.0;
    const double wallMs = double(back.elapsed());
    EXPECT_NEAR(audioMs, wallMs, 100.0 + wallMs * 0.2) << "no jump and no stand-still while the device changed";
}

TEST(JackOutput, ACallbackThatStallsIsCountedAsAnUnderrun) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    ASSERT_TRUE(server.start(48000));
    std::atomic<int> calls{0};
    std::atomic<bool> stall{false};
    JackDriver driver;
    ASSERT_TRUE(test::runUntil([&] {
        return driver.open({}, [&](float* out, int n) {
            std::fill_n(out, 2 * n, 0.0f);
            ++calls;
            if (stall.exchange(false))
                std::this_thread::sleep_for(std::chrono::milliseconds(40)); // eight periods late
        });
    }, 10000));
    driver.setLive(true);
    ASSERT_TRUE(test::runUntil([&] { return calls.load() > 20; }));
    const std::uint64_t before = driver.underruns();
    stall = true;
    ASSERT_TRUE(test::runUntil([&] { return !stall.load(); }));
    EXPECT_TRUE(test::runUntil([&] { return driver.underruns() > before; }));
    EXPECT_TRUE(test::runUntil([&] { return driver.renderMaxUs() >= 40000; }));
    driver.stop();
}

TEST(JackOutput, PortAudioNeverJoinsTheServerItself) {
    // A PortAudio client of a server that dies cannot be ended safely: the
    // server is JackDriver's alone.
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    ASSERT_TRUE(server.start(48000));
    jack_status_t status{};
    jack_client_t* watcher = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (watcher = jack_client_open("watcher", JackNoStartServer, &status)) != nullptr; }, 10000));
    struct Seen {
        std::mutex lock;
        QStringList names;
    } seen;
    jack_set_client_registration_callback(
        watcher,
        [](const char* name, int registered, void* arg) {
            auto* s = static_cast<Seen*>(arg);
            std::lock_guard guard(s->lock);
            if (registered)
                s->names << QString::fromUtf8(name);
        },
        &seen);
    ASSERT_EQ(jack_activate(watcher), 0);
    const auto devices = listOutputDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, QString::fromLatin1(JackDriver::kDeviceName));
    jack_client_close(watcher);
    std::lock_guard guard(seen.lock);
    EXPECT_EQ(seen.names, QStringList{QStringLiteral("Vorn-list")});
}
