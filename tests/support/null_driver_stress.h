#pragma once

// A storm of channel operations (plays, stops, skips, pauses, replaced
// channels, timelines) while the null driver renders on its own thread,
// then everything removed and drained. Shared by the sanitizer, real-time
// guard and ThreadSanitizer builds; each checks its own kind of fault.

#include "audio/frame_reader.h"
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

// A sound made up as it is read: sample i is (i % 1000) / 1000.
class RampReader final : public FrameReader {
public:
    explicit RampReader(std::int64_t frames) : m_frames(frames) {}
    bool seek(std::int64_t frame) override {
        m_pos = frame;
        return true;
    }
    int read(float* left, float* right, int n) override {
        const int k = int(std::max<std::int64_t>(0, std::min<std::int64_t>(n, m_frames - m_pos)));
        for (int i = 0; i < k; ++i)
            left[i] = right[i] = float((m_pos + i) % 1000) / 1000.0f;
        m_pos += k;
        return k;
    }
    std::int64_t position() const override { return m_pos; }

private:
    std::int64_t m_frames;
    std::int64_t m_pos = 0;
};

// Half a second of that ramp, streamed after a head of 50 ms.
inline SoundPtr streamedRamp() {
    std::vector<float> head(2400);
    for (std::size_t i = 0; i < head.size(); ++i)
        head[i] = float(i % 1000) / 1000.0f;
    return std::make_shared<const Sound>(std::make_shared<const AudioBuffer>(head, head), 24000, QStringLiteral("ramp"));
}

inline void hammerTheNullDriver(int minCommands = 20000, int minMs = 300) {
    AudioContext ctx(AudioContext::DriverKind::Null, 64);
    ctx.setStreamReaders([](const Sound&) { return std::make_unique<RampReader>(24000); });
    VirtualTimerService timers; // the channels' look-ahead timers are not needed here
    Engine engine(ctx, timers);
    QRandomGenerator rng(7);
    // Short whole sounds and one streamed, so the stream worker and its
    // rings are hammered too.
    std::vector<SoundPtr> buffers{wholeSound(constantBuffer(0.05, 0.1f)), wholeSound(countingBuffer(0.2)), streamedRamp()};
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
    waitFor([&] {
        timers.advance(kServiceIntervalMs);
        return engine.retiring().empty();
    });
    EXPECT_TRUE(engine.retiring().empty());
    waitFor([&] {
        ctx.service();
        return ctx.liveSources() == 0 && ctx.liveStrips() == 0;
    });
    EXPECT_EQ(ctx.liveSources(), 0);
    EXPECT_EQ(ctx.liveStrips(), 0);
    EXPECT_EQ(ctx.renderEngine().liveSourcesOnAudioThread(), 0);
    EXPECT_EQ(ctx.renderEngine().liveStripsOnAudioThread(), 0);
    // Every ring goes back to the pool once the worker lets go of it too.
    waitFor([&] {
        ctx.service();
        return ctx.streams().ringsOut() == 0;
    });
    EXPECT_EQ(ctx.streams().ringsOut(), 0);
}

} // namespace vorn::test
