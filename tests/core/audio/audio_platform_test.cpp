#include "audio/audio_context.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorn;

namespace {

// Sample i holds i + 1 (left) and -(i + 1) (right), so positions can be read back.
AudioBufferPtr ramp(int frames) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        l[std::size_t(i)] = float(i + 1);
        r[std::size_t(i)] = -float(i + 1);
    }
    return std::make_shared<const AudioBuffer>(std::move(l), std::move(r));
}

AudioBufferPtr ones(int frames) {
    return std::make_shared<const AudioBuffer>(std::vector<float>(std::size_t(frames), 1.0f),
                                               std::vector<float>(std::size_t(frames), 1.0f));
}

std::vector<float> renderLeft(AudioContext& ctx, int frames) {
    std::vector<float> out(std::size_t(frames) * 2);
    ctx.renderOffline(frames, out.data());
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[std::size_t(i)] = out[std::size_t(2 * i)];
    return left;
}

double at(std::int64_t frame) { return secondsFromFrames(frame); }

} // namespace

TEST(AudioPlatform, SourcesStartAndStopOnTheirSample) {
    AudioContext ctx;
    auto strip = ctx.createStrip();
    auto a = ctx.createSource(*strip, ramp(50));
    a->start(at(100), at(10)); // from its 11th sample
    a->stop(at(130));
    auto never = ctx.createSource(*strip, ones(50));
    never->start(at(300));
    never->stop(at(200)); // stopped before it starts
    const auto left = renderLeft(ctx, 400);
    EXPECT_EQ(left[99], 0.0f);
    EXPECT_EQ(left[100], 11.0f);
    EXPECT_EQ(left[129], 40.0f);
    EXPECT_EQ(left[130], 0.0f);
    for (int i = 131; i < 400; ++i)
        ASSERT_EQ(left[std::size_t(i)], 0.0f) << i;
    EXPECT_EQ(ctx.currentFrame(), 400);
    // Both sources have been handed back; their buffers are free.
    a.reset();
    never.reset();
    ctx.renderOffline(128);
    EXPECT_EQ(ctx.liveSources(), 0);
}

TEST(AudioPlatform, RampsAreLinearAndReadableOnTheDesk) {
    AudioContext ctx;
    auto strip = ctx.createStrip(0.5f);
    auto s = ctx.createSource(*strip, ones(1000));
    s->fade().setAt(0.0f, at(0));
    s->fade().rampTo(1.0f, at(100));
    s->start(at(0));
    EXPECT_FLOAT_EQ(s->fade().valueAt(at(50)), 0.5f);
    const auto left = renderLeft(ctx, 200);
    for (int i : {0, 25, 50, 99}) // channel gain 0.5 × fade
        EXPECT_NEAR(left[std::size_t(i)], 0.5f * float(i) / 100.0f, 1e-6) << i;
    EXPECT_FLOAT_EQ(left[150], 0.5f);
    // A ramp from the value in effect: hold where it is, then go down.
    strip->gain().holdAndRampTo(0.0f, at(200), at(300));
    EXPECT_FLOAT_EQ(strip->gain().valueAt(at(250)), 0.25f);
    const auto more = renderLeft(ctx, 200);
    EXPECT_NEAR(more[50], 0.25f, 1e-6);
    EXPECT_EQ(more[100], 0.0f);
    // The master scales everything.
    ctx.master().setAt(0.5f, at(400));
    strip->gain().setAt(1.0f, at(400));
    EXPECT_FLOAT_EQ(renderLeft(ctx, 10)[5], 0.5f);
}

TEST(AudioPlatform, LoopsAreSeamlessAndDisconnectSilencesAtOnce) {
    AudioContext ctx;
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ramp(10));
    s->setLoop(true);
    s->start(at(0));
    const auto left = renderLeft(ctx, 35);
    for (int i = 0; i < 35; ++i)
        ASSERT_EQ(left[std::size_t(i)], float(i % 10 + 1)) << i;
    // The loop flag changes while it plays: this pass is its last.
    s->setLoop(false);
    const auto end = renderLeft(ctx, 20);
    EXPECT_EQ(end[4], 10.0f);
    EXPECT_EQ(end[5], 0.0f);

    auto other = ctx.createSource(*strip, ones(1000));
    other->fade().setAt(1.0f, at(0));
    other->fade().rampTo(0.0f, at(10000)); // a long fade-out in progress
    other->start(ctx.currentTime());
    EXPECT_GT(renderLeft(ctx, 64)[10], 0.9f);
    strip->disconnect();
    const auto silent = renderLeft(ctx, 64);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
}

TEST(AudioPlatform, SuspendedClockStandsStill) {
    AudioContext ctx;
    ctx.renderOffline(480);
    ctx.suspend();
    EXPECT_FALSE(ctx.running());
    ctx.renderOffline(480);
    EXPECT_EQ(ctx.currentFrame(), 480);
    ctx.resume();
    ctx.renderOffline(480);
    EXPECT_DOUBLE_EQ(ctx.currentTime(), 0.02);
    EXPECT_TRUE(canPlayType(QStringLiteral("audio/ogg")));
    EXPECT_TRUE(canPlayType(QStringLiteral("audio/mpeg")));
    EXPECT_FALSE(canPlayType(QStringLiteral("video/x-msvideo")));
}

TEST(AudioPlatform, TapHandsOverBlocksOf960Frames) {
    AudioContext ctx;
    std::vector<std::int64_t> frames;
    float first = 0;
    ctx.setTap([&](const TapBlock& b) {
        if (frames.empty())
            first = b.left[0];
        frames.push_back(b.frame);
    });
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ones(48000));
    s->start(0);
    ctx.renderOffline(960 * 3 + 100);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 960, 1920}));
    EXPECT_EQ(first, 1.0f);
}

TEST(AudioPlatform, AStartThatArrivesLatePlaysFromItsOffsetNow) {
    AudioContext ctx;
    ctx.renderOffline(128);
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ramp(100));
    s->start(at(50)); // already past: no samples are lost
    const auto left = renderLeft(ctx, 4);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(left[3], 4.0f);
}
