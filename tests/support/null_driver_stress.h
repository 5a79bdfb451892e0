#pragma once

// A storm of channel operations (plays, stops, skips, pauses, replaced
// channels, timelines) while the null driver renders on its own thread,
// then everything removed and drained. Shared by the sanitizer, real-time
// guard and ThreadSanitizer builds; each checks its own kind of fault.

#include "playback/engine.h"

#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <chrono>

namespace vorn::test {

inline void waitFor(const std::function<bool()>& done, int deadlineMs = 5000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
}

inline void hammerTheNullDriver(int minCommands = 20000, int minMs = 300) {
    AudioContext ctx(AudioContext::DriverKind::Null, 64);
    VirtualTimerService timers; // the channels' look-ahead timers are not needed here
    Engine engine(ctx, timers);
    QRandomGenerator rng(7);
    std::vector<AudioBufferPtr> buffers{constantBuffer(0.05, 0.1f), countingBuffer(0.2), constantBuffer(1.0, 0.2f)};
    const auto started = std::chrono::steady_clock::now();
    int commands = 0;
    while (commands < minCommands || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(minMs)) {
        const ChannelKey id = ChannelKey::playlist(QStringLiteral("c%1").arg(rng.bounded(24)));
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
        if (commands % 64 == 0)
            timers.advance(5); // the report drain and the channels' timers
    }
    // Let the audio thread take the last commands, then tidy up.
    const auto target = ctx.currentFrame() + 4 * ctx.blockFrames();
    waitFor([&] { return ctx.currentFrame() >= target; });
    EXPECT_GE(ctx.currentFrame(), target);
    while (!engine.table().empty())
        engine.removeChannel(engine.table().front().key);
    // Once the last fades are over, nothing is left on either side.
    EXPECT_TRUE(engine.registry().empty());
    waitFor([&] {
        ctx.service();
        return ctx.liveSources() == 0 && ctx.liveStrips() == 0;
    });
    EXPECT_EQ(ctx.liveSources(), 0);
    EXPECT_EQ(ctx.liveStrips(), 0);
    EXPECT_EQ(ctx.renderEngine().liveSourcesOnAudioThread(), 0);
    EXPECT_EQ(ctx.renderEngine().liveStripsOnAudioThread(), 0);
}

} // namespace vorn::test
