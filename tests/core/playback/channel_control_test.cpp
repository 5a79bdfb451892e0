// What a game master hears after each control, at each moment that matters:
// the heard level follows the control, and no control makes a click.

#include "playback/engine.h"

#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using test::constantBuffer;
using test::countingBuffer;

namespace {

constexpr float kItem = 0.5f; // every item is a constant, so level = sample / kItem
// The steepest legal change: the 5 ms close of a channel on top of its
// 20 ms minimum fade-out, from full level.
constexpr float kSteepest = kItem * (1.0f / 240.0f + 1.0f / 960.0f) + 1e-6f;

enum class Op { Stop, Pause, PauseResume, Skip, Volume, Replace, Dispose };
enum class Moment { Before, Window, Crossfade, FadeIn, AfterEnd };

const char* name(Op op) {
    switch (op) {
    case Op::Stop: return "stop";
    case Op::Pause: return "pause";
    case Op::PauseResume: return "pause+resume";
    case Op::Skip: return "skip";
    case Op::Volume: return "volume";
    case Op::Replace: return "replace";
    case Op::Dispose: return "dispose";
    }
    return "";
}
const char* name(Moment m) {
    switch (m) {
    case Moment::Before: return "before the successor is scheduled";
    case Moment::Window: return "successor scheduled, not yet heard";
    case Moment::Crossfade: return "during the crossfade";
    case Moment::FadeIn: return "during a fade-in";
    case Moment::AfterEnd: return "after the end";
    }
    return "";
}

QueueItem item(AudioBufferPtr b, const char* track) {
    return QueueItem{std::move(b), ItemMeta{QString::fromLatin1(track), {}, QString::fromLatin1(track), {}}, 0};
}

} // namespace

TEST(ChannelControls, TheHeardLevelFollowsEveryControlAtEveryMoment) {
    // Items of 10 s with a 2 s crossfade: the successor is due at 8 s and is
    // scheduled 4 s earlier, at 4 s.
    const Moment moments[] = {Moment::Before, Moment::Window, Moment::Crossfade, Moment::FadeIn, Moment::AfterEnd};
    const Op ops[] = {Op::Stop, Op::Pause, Op::PauseResume, Op::Skip, Op::Volume, Op::Replace, Op::Dispose};
    for (const Moment moment : moments) {
        for (const Op op : ops) {
            SCOPED_TRACE(std::string(name(op)) + ", " + name(moment));
            test::VirtualAudio va;
            Engine engine(va.ctx, va.timers);
            auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl-x")), {}, 1.0f, false, 2});
            std::vector<QueueItem> items{item(constantBuffer(10, kItem), "a"), item(constantBuffer(10, kItem), "b"),
                                         item(constantBuffer(10, kItem), "c")};
            double at = 0;
            switch (moment) {
            case Moment::Before: at = 2; break;
            case Moment::Window: at = 6; break;
            case Moment::Crossfade: at = 8.7; break;
            case Moment::FadeIn: at = 1; break;
            case Moment::AfterEnd:
                items = {item(constantBuffer(2, kItem), "a")};
                at = 3;
                break;
            }
            ch->load(items);
            ch->play({moment == Moment::FadeIn ? 3.0 : 0.0, 0, 0, std::nullopt});
            va.advance(at);
            const std::int64_t t0 = va.ctx.currentFrame();
            const auto levelAt = [&](double after) { return va.frame(t0 + framesFromSeconds(after)) / kItem; };
            const bool sounding = moment != Moment::AfterEnd;
            // What the level would be 2.5 s on without the control.
            const float settled = sounding ? 1.0f : 0.0f;

            switch (op) {
            case Op::Stop: ch->stop(0.3); break;
            case Op::Pause: ch->pause(0.08); break;
            case Op::PauseResume: ch->pause(0.08); break;
            case Op::Skip: ch->skip(); break;
            case Op::Volume: ch->setVolume(0.2f, 0.05); break;
            case Op::Replace: ch->replace(items); break;
            case Op::Dispose: engine.removeChannel(ChannelKey::playlist(QStringLiteral("pl-x"))); break;
            }
            if (op == Op::PauseResume) {
                va.advance(1);
                ch->resume(0.08);
                va.advance(2.5);
            } else {
                va.advance(3.5);
            }

            switch (op) {
            case Op::Stop:
            case Op::Pause:
                EXPECT_EQ(levelAt(0.5), 0.0f);
                EXPECT_EQ(levelAt(3.4), 0.0f); // nothing comes back, the successor neither
                break;
            case Op::Dispose:
                EXPECT_EQ(levelAt(0.03), 0.0f);
                EXPECT_EQ(levelAt(3.4), 0.0f);
                break;
            case Op::PauseResume:
                EXPECT_EQ(levelAt(0.5), 0.0f);
                EXPECT_NEAR(levelAt(1.5), settled, 1e-6); // the item heard is back, alone
                break;
            case Op::Skip:
                // One item at full level once the skip's crossfade is over; never two.
                EXPECT_NEAR(levelAt(1.2), settled, 1e-6);
                break;
            case Op::Volume: EXPECT_NEAR(levelAt(2.5), 0.2f * settled, 1e-5); break;
            case Op::Replace: EXPECT_NEAR(levelAt(2.5), settled, 1e-6); break;
            }
            float peak = 0;
            float step = 0;
            for (std::int64_t f = t0; f < std::int64_t(va.left.size()); ++f) {
                peak = std::max(peak, va.frame(f));
                step = std::max(step, std::abs(va.frame(f) - va.frame(f - 1)));
            }
            EXPECT_LE(peak / kItem, 1.0f + 1e-5f);
            EXPECT_LE(step, kSteepest);
        }
    }
}

TEST(ChannelControls, PauseAndResumeContinueTheSameSampleInEveryShape) {
    struct Shape {
        const char* name;
        bool timeline;
        bool loop;
        std::vector<double> clips; // timeline: clip starts; queue: one item per entry
        double itemS;
        double length;
        double pauseAt;
        double expectedPosition; // into the buffer heard, at the pause
    };
    const Shape shapes[] = {
        {"queue", false, false, {0, 0}, 20, 0, 5, 5},
        {"one looping item", false, true, {0}, 4, 0, 10, 2},
        {"timeline", true, false, {0}, 30, 40, 12, 12},
        {"a lone clip on a repeating lane", true, true, {0}, 10, 60, 25, 5},
        {"repeating lane of two clips", true, true, {0, 20}, 8, 30, 6, 6},
        {"queue inside the successor window", false, false, {0, 0}, 6, 0, 4, 4},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        test::VirtualAudio va;
        Engine engine(va.ctx, va.timers);
        auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("c")), {}, 1.0f, shape.loop, 0});
        std::vector<QueueItem> items;
        for (double at : shape.clips)
            items.push_back({countingBuffer(shape.itemS), ItemMeta{}, at});
        if (shape.timeline)
            ch->loadTimeline(items, shape.length, shape.loop);
        else
            ch->load(items);
        ch->play();
        va.advance(shape.pauseAt);
        ch->pause(0.08);
        va.advance(1);
        const std::int64_t back = va.ctx.currentFrame();
        ch->resume(0.08);
        va.advance(1);
        // After the fade-in, the buffer goes on from where it was paused.
        const double d = 0.3;
        const float expected = float(double(framesFromSeconds(shape.expectedPosition + d) + 1) / 1e7);
        EXPECT_NEAR(va.frame(back + framesFromSeconds(d)), expected, 1e-9);
        EXPECT_TRUE(ch->playing());
    }
}

TEST(ChannelControls, AStopsFadeKeepsTheTimeGoingUnderIt) {
    // The strip shows where the sound is while it fades out, not 0:00.
    const struct {
        const char* name;
        bool timeline;
        double itemS, length, stopAt, readAfter, expected;
    } cases[] = {
        {"queue", false, 20, 0, 5, 1.5, 6.5},
        {"an item ending inside the fade", false, 6, 0, 5, 1.5, 6},
        {"a repeating lane wrapping inside the fade", true, 10, 10, 19, 1.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VirtualAudio va;
        Engine engine(va.ctx, va.timers);
        auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("c")), {}, 1.0f, c.timeline, 0});
        std::vector<QueueItem> items{{constantBuffer(c.itemS, kItem), ItemMeta{}, 0}};
        if (c.timeline)
            ch->loadTimeline(items, c.length, true);
        else
            ch->load(items);
        ch->play();
        va.advance(c.stopAt);
        ch->stop(2.0);
        va.advance(c.readAfter);
        EXPECT_NEAR(ch->position(), c.expected, 0.01);
    }
}

TEST(ChannelControls, ACrossfadeIsNeverLongerThanHalfOfEitherItem) {
    // 20 s, 3 s and 20 s with a crossfade of 6 s: three items never overlap.
    test::VirtualAudio va;
    Engine engine(va.ctx, va.timers);
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl")), {}, 1.0f, false, 6});
    ch->load({item(constantBuffer(20, kItem), "a"), item(constantBuffer(3, kItem), "b"),
              item(constantBuffer(20, kItem), "c")});
    ch->play();
    va.advance(30);
    float peak = 0;
    for (float v : va.left)
        peak = std::max(peak, v);
    EXPECT_LE(peak / kItem, 1.0f + 1e-5f);
    EXPECT_NEAR(va.sampleAt(21) / kItem, 1.0f, 1e-5); // the middle item is heard on its own
}

TEST(ChannelControls, AShortItemFadesInAndOutWithoutAClick) {
    // 20 s, 3 s and 20 s with a crossfade of 6 s, capped at 1.5 s: the short
    // item's fade-in ends on the frame its fade-out begins (20.0 s).
    test::VirtualAudio va;
    Engine engine(va.ctx, va.timers);
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl")), {}, 1.0f, false, 6});
    ch->load({item(constantBuffer(20, 0.2f), "a"), item(constantBuffer(3, 0.6f), "b"),
              item(constantBuffer(20, 0.2f), "c")});
    ch->play();
    va.advance(23);
    float steepest = 0;
    for (std::int64_t f = framesFromSeconds(18.4); f < framesFromSeconds(21.6); ++f)
        steepest = std::max(steepest, std::abs(va.frame(f) - va.frame(f - 1)));
    EXPECT_LT(steepest, 0.01f);
    // The short item rises over the 1.5 s before 20.0 s and falls over the 1.5 s after.
    const std::pair<double, float> heard[] = {
        {18.5, 0.2f}, {18.875, 0.15f + 0.15f}, {19.25, 0.1f + 0.3f}, {19.625, 0.05f + 0.45f},
        {20.0, 0.6f}, {20.75, 0.3f + 0.1f},   {21.5, 0.2f},
    };
    for (const auto& [t, v] : heard)
        EXPECT_NEAR(va.sampleAt(t), v, 1e-4) << t;
}

TEST(ChannelControls, NoRoomForAnotherSoundFailsThePlayAndSaysSo) {
    test::VirtualAudio va;
    std::vector<EngineEvent> events;
    Engine engine(va.ctx, va.timers, [&](const EngineEvent& e) { events.push_back(e); });
    std::vector<std::unique_ptr<BufferSource>> hogs;
    auto strip = va.ctx.createStrip();
    while (auto s = va.ctx.createSource(*strip, constantBuffer(0.01, 0.1f)))
        hogs.push_back(std::move(s));
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("pl")), {}, 1.0f, false, 0});
    ch->load({item(constantBuffer(1, kItem), "a")});
    ch->play();
    EXPECT_FALSE(ch->playing());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, EngineEvent::Type::Trouble);
    EXPECT_EQ(events.back().message, QStringLiteral("Too many sounds at once"));
}
