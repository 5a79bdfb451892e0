#include "audio/audio_context.h"
#include "playback/engine.h"

#include "support/alloc_guard.h"
#include "support/event_loop.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <chrono>

using namespace vorn;

TEST(RealTime, TheGuardSeesAnAllocationInsideTheRenderLoop) {
    long before = test::audioThreadAllocations();
    {
        AudioRenderScope rendering;
        auto* p = new int(1);
        delete p;
    }
    EXPECT_EQ(test::audioThreadAllocations() - before, 2);
    test::excuseAudioAllocations(2);

    before = test::audioThreadAllocations();
    AudioContext ctx;
    auto strip = ctx.createStrip();
    auto source = ctx.createSource(*strip, test::constantBuffer(1, 0.5f));
    source->start(0);
    ctx.renderOffline(4800);
    EXPECT_EQ(test::audioThreadAllocations(), before); // rendering alone allocates nothing
}

TEST(RealTime, ThousandsOfCommandsWhileTheNullDriverRenders) {
    AudioContext ctx(AudioContext::DriverKind::Null, 64);
    VirtualTimerService timers; // the channels' look-ahead timers are not needed here
    Engine engine(ctx, timers);
    QRandomGenerator rng(7);
    std::vector<AudioBufferPtr> buffers{test::constantBuffer(0.05, 0.1f), test::countingBuffer(0.2),
                                        test::constantBuffer(1.0, 0.2f)};
    const long before = test::audioThreadAllocations();
    std::vector<std::shared_ptr<Channel>> channels;
    const auto started = std::chrono::steady_clock::now();
    int commands = 0;
    while (commands < 20000 || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(300)) {
        const QString id = QStringLiteral("c%1").arg(rng.bounded(24));
        switch (rng.bounded(9)) {
        case 0: {
            auto c = engine.channel({id, {}, 0.8f, rng.bounded(2) == 0, rng.bounded(3) * 0.01});
            std::vector<QueueItem> items;
            for (int i = 0; i < 3; ++i)
                items.push_back({buffers[std::size_t(rng.bounded(3))], {}, 0});
            c->load(items);
            c->play({rng.bounded(2) * 0.02, 0, 0, std::nullopt});
            break;
        }
        case 1:
            if (auto c = engine.find(id))
                c->setVolume(float(rng.generateDouble()), 0.01 * rng.bounded(5));
            break;
        case 2:
            if (auto c = engine.find(id))
                c->stop(0.01 * rng.bounded(5));
            break;
        case 3:
            if (auto c = engine.find(id))
                c->skip();
            break;
        case 4: engine.removeChannel(id); break;
        case 5:
            if (auto c = engine.find(id))
                c->pause(0.02);
            break;
        case 6:
            if (auto c = engine.find(id))
                c->resume(0.02);
            break;
        case 7: engine.setMasterVolume(float(rng.generateDouble())); break;
        case 8: {
            auto c = engine.channel({id, {}, 1.0f, true, 0});
            c->loadTimeline({{buffers[0], {}, 0.0}, {buffers[1], {}, 0.1}}, 0.5, rng.bounded(2) == 0);
            c->play();
            if (rng.bounded(2) == 0)
                c->replace({});
            break;
        }
        }
        ++commands;
        if (commands % 64 == 0) {
            ctx.service();
            timers.advance(5);
        }
    }
    const auto played = ctx.currentFrame();
    // Let the audio thread take the last commands, then tidy up.
    const auto target = played + 4 * ctx.blockFrames();
    ASSERT_TRUE(test::runUntil([&] { return ctx.currentFrame() >= target; }));
    for (const auto& id : engine.channels().keys())
        engine.removeChannel(id);
    EXPECT_GT(ctx.currentFrame(), 0);
    EXPECT_EQ(test::audioThreadAllocations(), before);
    // Once the last fades are over, nothing is left on either side.
    EXPECT_TRUE(engine.registry().empty());
    const bool drained = test::runUntil([&] {
        ctx.service();
        return ctx.liveSources() == 0 && ctx.liveStrips() == 0;
    });
    EXPECT_TRUE(drained);
    EXPECT_EQ(ctx.renderEngine().liveSourcesOnAudioThread(), 0);
    EXPECT_EQ(ctx.renderEngine().liveStripsOnAudioThread(), 0);
}
