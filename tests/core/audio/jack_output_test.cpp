// Plays through PortAudio into a real JACK server (with its dummy backend, so
// no sound card is needed) and checks the pace of the clock and the samples.
// The test starts the server itself and stops it at the end.

#include "audio/audio_context.h"

#include "support/event_loop.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

using namespace vorn;

namespace {

QString jackd() { return QStandardPaths::findExecutable(QStringLiteral("jackd")); }

// A JACK server with the dummy backend (no sound card) at the given rate,
// under a name of this test process's own (tests run side by side), which
// this process's JACK clients then use.
bool startJack(QProcess& server, int rate) {
    const QString name = QStringLiteral("vorn-test-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    server.setProcessChannelMode(QProcess::MergedChannels);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    server.setProcessEnvironment(env);
    server.start(jackd(), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name, QStringLiteral("-d"), QStringLiteral("dummy"),
                           QStringLiteral("-r"), QString::number(rate), QStringLiteral("-p"), QStringLiteral("256")});
    return server.waitForStarted(5000);
}

void playThroughJackAt(int rate) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    QProcess server;
    ASSERT_TRUE(startJack(server, rate));
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });
    // The server takes a moment to answer: try until PortAudio finds it.
    std::unique_ptr<AudioContext> ctx;
    ASSERT_TRUE(test::runUntil(
        [&] {
            ctx = std::make_unique<AudioContext>(AudioContext::DriverKind::Device);
            return ctx->driverName() != QLatin1String("null");
        },
        10000))
        << server.readAll().toStdString();

    std::vector<float> heard;
    ctx->setTap([&](const TapBlock& b) { heard.insert(heard.end(), b.left, b.left + kTapBlockFrames); });
    auto strip = ctx->createStrip();
    auto source = ctx->createSource(*strip, test::constantBuffer(5, 0.25f));
    source->start(ctx->currentTime() + 0.05);

    QElapsedTimer wall;
    wall.start();
    const std::int64_t first = ctx->currentFrame();
    ASSERT_TRUE(test::runUntil(
        [&] {
            ctx->service();
            return wall.elapsed() >= 1000;
        },
        5000));
    const double audioMs = secondsFromFrames(ctx->currentFrame() - first) * 1000.0;
    const double wallMs = double(wall.elapsed());
    EXPECT_NEAR(audioMs, wallMs, wallMs * 0.2) << "the audio clock keeps the pace of the wall clock";
    EXPECT_FALSE(ctx->deviceLost());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 0.25f); // what plays is what reaches the output
    const OutputInfo output = ctx->output();
    EXPECT_EQ(output.driver, QStringLiteral("portaudio"));
    EXPECT_EQ(output.rateHz, rate); // a server at another rate is resampled to, not refused
    EXPECT_TRUE(output.silentReason.isEmpty());
    EXPECT_GT(output.latencyMs, 0.0);

    // The devices are listed, and the output moves to a named one (or, when
    // the name is not there, to the default, saying so) without the clock
    // going back.
    const auto devices = listOutputDevices();
    ASSERT_FALSE(devices.empty());
    const QString named = devices.front().name;
    for (const QString& choice : {named, QStringLiteral("Gone \u00e9 \"device\"")}) {
        const std::int64_t before = ctx->currentFrame();
        ctx->switchOutput(choice);
        const OutputInfo moved = ctx->output();
        EXPECT_EQ(moved.driver, QStringLiteral("portaudio")) << choice.toStdString();
        EXPECT_EQ(moved.missingDevice, choice == named ? QString() : choice);
        EXPECT_GE(ctx->currentFrame(), before);
        const std::int64_t target = ctx->currentFrame() + 4800;
        EXPECT_TRUE(test::runUntil([&] { return ctx->currentFrame() >= target; }, 5000)); // it plays on
    }
}

} // namespace

TEST(JackOutput, PlaysInRealTimeThroughPortAudio) {
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        playThroughJackAt(rate);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

TEST(JackOutput, AServerThatGoesLeavesTheClockRunningAndSaysSo) {
    if (jackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed";
    QProcess server;
    ASSERT_TRUE(startJack(server, 48000));
    std::unique_ptr<AudioContext> ctx;
    ASSERT_TRUE(test::runUntil(
        [&] {
            ctx = std::make_unique<AudioContext>(AudioContext::DriverKind::Device);
            return ctx->output().driver == QLatin1String("portaudio");
        },
        10000));

    // The server goes: the desk is not held up, the null driver keeps the
    // clock, and the output says why nothing is heard.
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    ASSERT_TRUE(test::runUntil(
        [&] {
            ctx->service();
            return ctx->output().driver == QLatin1String("null");
        },
        10000));
    EXPECT_EQ(ctx->output().silentReason, QString::fromLatin1(kDeviceLost));
    const std::int64_t lostAt = ctx->currentFrame();
    EXPECT_TRUE(test::runUntil([&] {
        ctx->service();
        return ctx->currentFrame() >= lostAt + 4800;
    }, 5000));
}
