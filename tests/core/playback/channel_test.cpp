#include "playback/engine.h"

#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using test::constantBuffer;
using test::countingBuffer;

namespace {

struct ChannelTest : ::testing::Test {
    test::VirtualAudio va;
    std::vector<EngineEvent> events;
    std::vector<double> eventTimes;
    Engine engine{va.ctx, va.timers, [this](const EngineEvent& e) {
                      events.push_back(e);
                      eventTimes.push_back(va.ctx.currentTime());
                  }};

    QueueItem item(AudioBufferPtr b, const char* track, double at = 0) {
        return QueueItem{std::move(b), ItemMeta{QString::fromLatin1(track), {}, QString::fromLatin1(track), {}}, at};
    }
    int count(EngineEvent::Type t) const {
        return int(std::count_if(events.begin(), events.end(), [t](const auto& e) { return e.type == t; }));
    }
    double lastTime(EngineEvent::Type t) const {
        for (std::size_t i = events.size(); i-- > 0;)
            if (events[i].type == t)
                return eventTimes[i];
        return -1;
    }
};

} // namespace

TEST_F(ChannelTest, WithoutCrossfadeTheNextItemStartsOnTheSampleThePreviousEnds) {
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-a")), {}, 1.0f, false, 0});
    ch->load({item(constantBuffer(1, 0.25f), "a"), item(constantBuffer(1, 0.5f), "b")});
    ch->play();
    va.advance(2.5);
    EXPECT_EQ(va.frame(0), 0.25f);
    EXPECT_EQ(va.frame(47999), 0.25f);
    EXPECT_EQ(va.frame(48000), 0.5f); // no gap, no overlap
    EXPECT_EQ(va.frame(95999), 0.5f);
    EXPECT_EQ(va.frame(96000), 0.0f);
    EXPECT_EQ(count(EngineEvent::Type::Track), 2);
    EXPECT_EQ(count(EngineEvent::Type::Ended), 1);
    EXPECT_NEAR(lastTime(EngineEvent::Type::Ended), 2.02, 0.002); // 20 ms after the end
    EXPECT_FALSE(ch->playing());
}

TEST_F(ChannelTest, ACrossfadeLongerThanHalfAnItemStartsTheNextAtTheMiddle) {
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-a")), {}, 1.0f, false, 6});
    ch->load({item(constantBuffer(10, 0.25f), "a"), item(constantBuffer(10, 0.5f), "b")});
    ch->play();
    va.advance(11);
    EXPECT_EQ(va.sampleAt(4.99), 0.25f);
    EXPECT_NEAR(va.sampleAt(7.5), 0.25f * 0.5f + 0.5f * 0.5f, 1e-4); // half way through both ramps
    EXPECT_NEAR(va.sampleAt(10.5), 0.5f, 1e-6);
    EXPECT_EQ(ch->index(), 1);
}

TEST_F(ChannelTest, SkipCrossfadesOverItsOwnLength) {
    const std::pair<double, double> cases[] = {{0, 0.15}, {3, 1.0}, {0.5, 0.5}};
    for (const auto& [crossfade, ramp] : cases) {
        auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-skip")), {}, 1.0f, false, crossfade});
        ch->load({item(constantBuffer(30, 0.25f), "a"), item(constantBuffer(30, 0.5f), "b")});
        ch->play();
        va.advance(1);
        const double t0 = va.ctx.currentTime();
        ch->skip();
        va.advance(2);
        EXPECT_NEAR(va.sampleAt(t0 + ramp / 2), 0.25f * 0.5f + 0.5f * 0.5f, 1e-3) << crossfade;
        EXPECT_NEAR(va.sampleAt(t0 + ramp + 0.001), 0.5f, 1e-6) << crossfade;
        engine.removeChannel(ChannelKey::playlist(QStringLiteral("pl-skip")));
    }
    // Skipping the last item without loop fades out and ends.
    auto last = engine.channel({ChannelKey::playlist(QStringLiteral("pl-last")), {}, 1.0f, false, 0});
    last->load({item(constantBuffer(30, 0.25f), "a")});
    last->play();
    va.advance(0.5);
    const int ended = count(EngineEvent::Type::Ended);
    last->skip();
    EXPECT_EQ(count(EngineEvent::Type::Ended), ended + 1);
    EXPECT_FALSE(last->playing());
}

TEST_F(ChannelTest, AOneItemLoopIsSeamlessAndItsPositionRunsOn) {
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-loop")), {}, 1.0f, true, 2});
    ch->load({item(countingBuffer(1), "a")});
    const auto pendingBefore = va.timers.pending();
    ch->play();
    EXPECT_EQ(va.timers.pending(), pendingBefore); // a looping lone item needs no timer
    va.advance(2.5);
    for (std::int64_t f = 47990; f < 48010; ++f)
        ASSERT_FLOAT_EQ(va.frame(f), float(double(f % 48000 + 1) / 1e7)) << f;
    EXPECT_NEAR(ch->position(), 2.5, 1e-9);
    EXPECT_DOUBLE_EQ(ch->duration(), 1.0);
    ch->pause(0.08);
    va.advance(0.2);
    EXPECT_NEAR(ch->position(), 0.5, 1e-9); // inside the buffer
}

TEST_F(ChannelTest, PauseAndResumeContinueTheSameSample) {
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-p")), {}, 1.0f, false, 0});
    ch->load({item(countingBuffer(20), "a")});
    ch->play({0, 0, 3.0, std::nullopt}); // from 3 s in
    va.advance(1);
    ch->pause(0.08);
    EXPECT_TRUE(ch->paused());
    EXPECT_NEAR(ch->position(), 4.0, 1e-9);
    va.advance(1);
    EXPECT_EQ(va.sampleAt(1.5), 0.0f);
    const double resumedAt = va.ctx.currentTime();
    ch->resume(0.08);
    va.advance(1);
    // Once the 0.08 s fade-in is over, the buffer plays on from 4 s.
    const double later = resumedAt + 0.5;
    EXPECT_NEAR(va.sampleAt(later), float(double(framesFromSeconds(4.5) + 1) / 1e7), 1e-9);
    // Half way through the fade-in, half the level.
    EXPECT_NEAR(va.sampleAt(resumedAt + 0.04), 0.5f * float(double(framesFromSeconds(4.04) + 1) / 1e7), 1e-6);
}

TEST_F(ChannelTest, TimelineClipsPassesAndTheEnd) {
    // A clip at 30 s played from 50 s starts at once, 20 s in (rising over
    // 5 ms, since it enters mid-waveform).
    auto a = engine.channel({ChannelKey::playlist(QStringLiteral("sc-a")), {}, 1.0f, false, 0});
    a->loadTimeline({item(countingBuffer(40), "c", 30)}, 120, false);
    a->play({0, 0, 50, std::nullopt});
    va.advance(0.1);
    EXPECT_EQ(va.frame(0), 0.0f);
    EXPECT_NEAR(va.frame(240), float(double(framesFromSeconds(20) + 240 + 1) / 1e7), 1e-9);
    EXPECT_NEAR(a->timelinePosition(), 50.1, 1e-9);
    engine.removeChannel(ChannelKey::playlist(QStringLiteral("sc-a")));

    // Looping: each pass is placed 4 s before its boundary, and the next pass
    // begins on the sample the last one ends.
    events.clear();
    eventTimes.clear();
    const double t0 = va.ctx.currentTime();
    auto b = engine.channel({ChannelKey::playlist(QStringLiteral("sc-b")), {}, 1.0f, true, 0});
    b->loadTimeline({item(constantBuffer(2, 0.25f), "x", 8), item(constantBuffer(1, 0.5f), "y", 0)}, 10, true);
    b->play();
    va.advance(25);
    std::vector<double> passes;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].type == EngineEvent::Type::Track)
            passes.push_back(eventTimes[i] - t0);
    ASSERT_GE(passes.size(), 3u);
    EXPECT_NEAR(passes[0], 0, 1e-3);
    EXPECT_NEAR(passes[1], 6, 2e-3);
    EXPECT_NEAR(passes[2], 16, 2e-3);
    const std::int64_t boundary = framesFromSeconds(t0 + 10);
    EXPECT_EQ(va.frame(boundary - 1), 0.25f); // x, the end of the first pass
    EXPECT_EQ(va.frame(boundary), 0.5f);      // y, the start of the second
    EXPECT_NEAR(b->timelinePosition(), std::fmod(va.ctx.currentTime() - t0, 10.0), 1e-9);

    // Pause at 75 s of a long timeline and resume: full level at once from 75 s.
    engine.removeChannel(ChannelKey::playlist(QStringLiteral("sc-b")));
    auto c = engine.channel({ChannelKey::playlist(QStringLiteral("sc-c")), {}, 1.0f, false, 0});
    c->loadTimeline({item(countingBuffer(100), "z", 0)}, 0, false);
    c->play({0, 0, 74.9, std::nullopt});
    va.advance(0.1);
    c->pause();
    EXPECT_NEAR(c->timelinePosition(), 75.0, 1e-9);
    va.advance(1);
    const double back = va.ctx.currentTime();
    c->resume();
    va.advance(0.02);
    // Back at full level within 5 ms (entered mid-waveform, it rises rather than clicks).
    EXPECT_NEAR(va.sampleAt(back + 0.01), float(double(framesFromSeconds(75.01) + 1) / 1e7), 1e-9);
    EXPECT_LT(va.sampleAt(back + 0.001), va.sampleAt(back + 0.01) * 0.5f);

    // Without loop: "ended" 20 ms after the length.
    events.clear();
    eventTimes.clear();
    auto d = engine.channel({ChannelKey::playlist(QStringLiteral("sc-d")), {}, 1.0f, false, 0});
    d->loadTimeline({item(constantBuffer(1, 0.5f), "w", 2)}, 10, false);
    const double start = va.ctx.currentTime();
    d->play();
    va.advance(11);
    EXPECT_NEAR(lastTime(EngineEvent::Type::Ended) - start, 10.02, 2e-3);
}

TEST_F(ChannelTest, ReplaceKeepsTheSoundingItemAndDisposeSilencesAtOnce) {
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-r")), {}, 1.0f, false, 0});
    auto a = countingBuffer(10);
    ch->load({item(a, "a"), item(constantBuffer(10, 0.5f), "b")});
    ch->play();
    va.advance(1);
    const int tracks = count(EngineEvent::Type::Track);
    ch->replace({item(constantBuffer(10, 0.1f), "c"), item(constantBuffer(10, 0.2f), "d"), item(a, "a")});
    EXPECT_EQ(ch->index(), 2);
    EXPECT_EQ(count(EngineEvent::Type::Track), tracks + 1);
    va.advance(1);
    EXPECT_NEAR(va.sampleAt(1.5), float(double(framesFromSeconds(1.5) + 1) / 1e7), 1e-9); // not interrupted

    // Without the sounding track: it plays to its end, then the item now at the old place.
    ch->replace({item(constantBuffer(20, 0.1f), "c"), item(constantBuffer(20, 0.3f), "e"),
                 item(constantBuffer(20, 0.2f), "d"), item(constantBuffer(20, 0.4f), "f")});
    EXPECT_EQ(ch->index(), 1);
    va.advance(9);
    EXPECT_NEAR(va.sampleAt(9.9), float(double(framesFromSeconds(9.9) + 1) / 1e7), 1e-9);
    EXPECT_EQ(va.sampleAt(10.1), 0.2f);

    // Replacing on a timeline changes nothing.
    auto tl = engine.channel({ChannelKey::playlist(QStringLiteral("sc-r")), {}, 1.0f, false, 0});
    tl->loadTimeline({item(constantBuffer(1, 0.5f), "t", 0)}, 5, false);
    tl->replace({});
    EXPECT_EQ(tl->queue().size(), 1u);

    ch->dispose();
    const auto before = std::size_t(va.ctx.currentFrame());
    va.advance(0.1);
    // Silent within 5 ms, and on the way there no step larger than the 5 ms ramp allows.
    for (std::size_t i = before + 240; i < va.left.size(); ++i)
        ASSERT_EQ(va.left[i], 0.0f) << i - before;
    for (std::size_t i = before; i < before + 240; ++i)
        ASSERT_LE(std::abs(va.left[i] - va.left[i - 1]), 0.5f / 240 + 1e-6f) << i - before;
}

TEST_F(ChannelTest, EngineChannelsAndMaster) {
    auto first = engine.channel({ChannelKey::playlist(QStringLiteral("x")), {}, 1.0f, false, 0});
    auto second = engine.channel({ChannelKey::playlist(QStringLiteral("x")), {}, 1.0f, false, 0});
    EXPECT_TRUE(first->disposed()); // silent: replaced at once
    EXPECT_TRUE(engine.retiring().empty());
    EXPECT_EQ(engine.find(ChannelKey::playlist(QStringLiteral("x"))), second);
    engine.removeChannel(ChannelKey::playlist(QStringLiteral("nothing")));

    const double t = va.ctx.currentTime();
    engine.setMasterVolume(1.4f);
    EXPECT_FLOAT_EQ(engine.master().valueAt(t + 0.05), 1.0f);
    engine.setMasterVolume(-0.2f);
    EXPECT_FLOAT_EQ(engine.master().valueAt(t + 0.05), 0.0f);
    EXPECT_FLOAT_EQ(engine.master().valueAt(t + 0.025), 0.5f);
    engine.setMasterVolume(std::numeric_limits<float>::quiet_NaN()); // ignored: the level stays
    EXPECT_FLOAT_EQ(engine.master().valueAt(t + 1), 0.0f);
    engine.setMasterVolume(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(engine.master().valueAt(t + 1), 1.0f);
}

TEST_F(ChannelTest, AChannelReplacedWhileItsStopFadesOutFinishesTheFadeThenGoes) {
    const ChannelKey key = ChannelKey::playlist(QStringLiteral("x"));
    auto old = engine.channel({key, {}, 1.0f, false, 0});
    old->load({item(constantBuffer(10, 0.5f), "a")});
    old->play();
    va.advance(1);
    old->stop(0.4);
    auto next = engine.channel({key, {}, 1.0f, false, 0});
    EXPECT_EQ(engine.find(key), next);
    ASSERT_EQ(engine.retiring().size(), 1u);
    EXPECT_FALSE(old->disposed());
    const double stoppedAt = va.ctx.currentTime();
    va.advance(0.2);
    // Part way down its own fade, not cut off.
    EXPECT_NEAR(va.sampleAt(stoppedAt + 0.15), 0.5f * (1 - 0.15 / 0.4), 0.02f);
    va.advance(0.5);
    EXPECT_TRUE(engine.retiring().empty());
    EXPECT_TRUE(old->disposed());
    EXPECT_EQ(va.sampleAt(stoppedAt + 0.45), 0.0f);
}

TEST(EngineMonitor, CountsStallsOnlyPastTheThresholdWhileSomethingPlays) {
    VirtualTimerService timers;
    AudioContext ctx;
    qint64 wall = 0;
    std::vector<qint64> gaps;
    Engine engine(ctx, timers, [&](const EngineEvent& e) { gaps.push_back(e.gapMs); }, [&] { return wall; });
    bool active = true;
    engine.startMonitor(1000, 60, [&] { return active; });
    // A channel in the table keeps the service (and so the monitor) going.
    engine.channel({ChannelKey::playlist(QStringLiteral("x")), {}, 1.0f, false, 0});
    const auto interval = [&](qint64 wallMs, std::int64_t audioFrames) {
        wall += wallMs;
        ctx.renderOffline(audioFrames);
        timers.advance(1000);
    };
    interval(1000, 43200); // the audio clock moved 0.9 s: a 100 ms stall
    interval(1000, 45120); // exactly 60 ms: not a stall
    active = false;
    interval(1000, 0); // nothing plays: not counted
    active = true;
    ctx.suspend();
    interval(1000, 0); // suspended: not counted
    ctx.resume();
    interval(1000, 48000);
    ctx.suspend(); // suspended and resumed between two looks: the clock stood on purpose
    wall += 500;
    ctx.resume();
    interval(500, 24000);
    EXPECT_EQ(engine.glitches(), 1);
    EXPECT_EQ(gaps, std::vector<qint64>{100});
}
