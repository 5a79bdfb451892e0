#include "audio/audio_context.h"
#include "audio/mix_kernels.h"
#include "audio/limiter.h"
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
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

// These tests read the mix itself, sample for sample: values past full
// scale and no look-ahead delay, so the safety limiter is left out.
struct MixOnly : AudioContext {
    MixOnly() { setLimiterEnabled(false); }
};

} // namespace

TEST(AudioPlatform, SourcesStartAndStopOnTheirSample) {
    MixOnly ctx;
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
    MixOnly ctx;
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
    MixOnly ctx;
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
    // Silent within 5 ms, going down in a line rather than cut mid-wave.
    const auto closing = renderLeft(ctx, 512);
    for (std::size_t i = 1; i < 240; ++i)
        ASSERT_LE(closing[i], closing[i - 1]) << i;
    for (std::size_t i = 240; i < closing.size(); ++i)
        ASSERT_EQ(closing[i], 0.0f) << i;
    // Everything that fed the strip is let go with it.
    s.reset();
    other.reset();
    strip.reset();
    ctx.renderOffline(128);
    EXPECT_EQ(ctx.liveSources(), 0);
    EXPECT_EQ(ctx.liveStrips(), 0);
    EXPECT_EQ(ctx.renderEngine().liveSourcesOnAudioThread(), 0);
    EXPECT_EQ(ctx.renderEngine().liveStripsOnAudioThread(), 0);
}

TEST(AudioPlatform, SourcesThatCannotSoundAreLetGo) {
    MixOnly ctx;
    auto strip = ctx.createStrip();
    auto late = ctx.createSource(*strip, ones(48000));
    late->start(0);
    ctx.renderOffline(256);
    late->stop(at(10)); // a stop that reaches the audio thread after its frame
    auto empty = ctx.createSource(*strip, std::make_shared<const AudioBuffer>(std::vector<float>{}, std::vector<float>{}));
    empty->start(ctx.currentTime());
    late.reset();
    empty.reset();
    const auto left = renderLeft(ctx, 256);
    EXPECT_EQ(left[0], 0.0f);
    ctx.renderOffline(128);
    EXPECT_EQ(ctx.liveSources(), 0);
    EXPECT_EQ(ctx.renderEngine().liveSourcesOnAudioThread(), 0);
}

TEST(AudioPlatform, BlocksLongerThanTheLargestAreRenderedWhole) {
    AudioContext ctx(AudioContext::DriverKind::Offline, 4096);
    ctx.setLimiterEnabled(false);
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ramp(4000));
    s->start(0);
    const auto left = renderLeft(ctx, 4096);
    EXPECT_EQ(ctx.currentFrame(), 4096);
    EXPECT_EQ(left[1500], 1501.0f);
    EXPECT_EQ(left[3999], 4000.0f);
    EXPECT_EQ(left[4000], 0.0f);
}

TEST(AudioPlatform, ABatchReachesTheAudioThreadWhole) {
    MixOnly ctx;
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ones(48000));
    s->start(0);
    ctx.renderOffline(128);
    {
        AudioBatch batch(ctx);
        s->fade().holdAndRampTo(0.0f, ctx.currentTime(), ctx.currentTime() + 0.1);
        strip->gain().setAt(0.5f, ctx.currentTime());
        // Rendered before the batch ends: nothing of it has arrived yet.
        EXPECT_EQ(renderLeft(ctx, 64)[63], 1.0f);
    }
    const auto left = renderLeft(ctx, 64);
    EXPECT_FLOAT_EQ(left[0], 0.5f); // both changes at once: the strip's level,
    EXPECT_LT(left[63], 0.5f);      // and the fade ramping down from where it stood
    EXPECT_GT(left[63], 0.45f);
}

// A mix that takes every inner loop: a fixed gain, straight ramps, two
// events in one block (a row of gains), a loop and a limiter at work.
std::vector<float> mixWith(MixIsa isa) {
    EXPECT_TRUE(useMixIsa(isa));
    AudioContext ctx;
    std::vector<float> noise(6000);
    std::uint32_t seed = 7;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int(seed >> 9) - (1 << 22)) / float(1 << 22);
    }
    auto strip = ctx.createStrip(0.7f);
    auto buffer = std::make_shared<const AudioBuffer>(std::vector<float>(noise), std::vector<float>(noise.rbegin(), noise.rend()));
    std::vector<std::unique_ptr<BufferSource>> voices;
    for (int v = 0; v < 4; ++v) {
        auto s = ctx.createSource(*strip, buffer);
        s->setLoop(v % 2 == 0);
        s->fade().setAt(v == 0 ? 0.9f : 0.0f, at(0));
        if (v > 0)
            s->fade().rampTo(1.5f, at(3000 * v));
        if (v == 3) {
            s->fade().setAt(0.25f, at(3100)); // a step inside a block
            s->fade().rampTo(2.0f, at(3110));
        }
        s->start(at(37 * v));
        voices.push_back(std::move(s));
    }
    std::vector<float> out(std::size_t(20000) * 2);
    ctx.renderOffline(20000, out.data());
    return out;
}

TEST(MixKernels, EveryPathRendersTheSameMix) {
    const MixIsa chosen = mixIsa();
    const std::vector<float> sse2 = mixWith(MixIsa::Sse2);
    float loudest = 0;
    for (float v : sse2)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.5f);
    if (!mixIsaSupported(MixIsa::Avx2)) {
        EXPECT_FALSE(useMixIsa(MixIsa::Avx2));
    } else {
        const std::vector<float> avx2 = mixWith(MixIsa::Avx2);
        ASSERT_EQ(avx2.size(), sse2.size());
        for (std::size_t i = 0; i < sse2.size(); ++i)
            ASSERT_NEAR(avx2[i], sse2[i], 1e-6) << i;
    }
    useMixIsa(chosen);
}

TEST(MixKernels, ThePeakIsTheLargestMagnitudeOnEveryPath) {
    // The loudest sample in either row, wherever it lies: in the part done
    // eight at a time, in the rest, negative; what is not a number is not a peak.
    const struct {
        int n;
        int at;
        bool right;
        float value;
    } cases[] = {{0, -1, false, 0}, {5, 3, true, -0.9f}, {8, 7, false, 0.7f}, {13, 12, true, -1.5f}, {256, 100, false, -2.0f},
                 {256, 255, true, 0.6f}};
    std::vector<MixIsa> isas{MixIsa::Sse2};
    if (mixIsaSupported(MixIsa::Avx2))
        isas.push_back(MixIsa::Avx2);
    const MixIsa chosen = mixIsa();
    for (const MixIsa isa : isas) {
        ASSERT_TRUE(useMixIsa(isa));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << mixIsaName(isa) << " n=" << c.n << " at=" << c.at);
            std::vector<float> l(std::size_t(c.n) + 1), r(std::size_t(c.n) + 1);
            for (int i = 0; i < c.n; ++i) {
                l[std::size_t(i)] = 0.25f * std::sin(float(i));
                r[std::size_t(i)] = -0.25f * std::cos(float(i));
            }
            if (c.n > 2)
                l[1] = std::numeric_limits<float>::quiet_NaN();
            l[std::size_t(c.n)] = r[std::size_t(c.n)] = 9.0f; // past the end: not read
            if (c.at >= 0)
                (c.right ? r : l)[std::size_t(c.at)] = c.value;
            const float expected = c.at >= 0 ? std::abs(c.value) : 0.0f;
            EXPECT_EQ(mixKernels().peak(l.data(), r.data(), c.n), expected); // the rest stays under 0.25
        }
    }
    useMixIsa(chosen);
}

TEST(GainAutomation, AFullListFoldsItsOldestEventWithItsFrame) {
    GainAutomation g(1.0f);
    g.setAt(0.0f, 0);
    g.rampTo(1.0f, 1000);
    for (int i = 0; i < GainAutomation::kCapacity - 1; ++i)
        g.setAt(1.0f, 2000 + i); // one more than the list holds
    EXPECT_EQ(g.size(), GainAutomation::kCapacity);
    EXPECT_FLOAT_EQ(g.valueAt(500), 0.5f); // the ramp still starts at frame 0
    float row[4];
    g.fill(498, 4, row);
    EXPECT_FLOAT_EQ(row[2], 0.5f);
}

TEST(GainAutomation, AHoldCutsTheRampInProgressWhereItIs) {
    // A fade-in from 0 at frame 0 to 1 at frame 1000, then a fade-out asked
    // from `from`: the value runs along the fade-in until `from`, holds no
    // step, and goes down from there.
    for (const std::int64_t from : {1000, 600, 0, 1500}) {
        GainAutomation g(1.0f);
        g.setAt(0.0f, 0);
        g.rampTo(1.0f, 1000);
        g.holdAndRampTo(0.0f, from, from + 500);
        std::vector<float> row(2500);
        g.fill(0, int(row.size()), row.data());
        for (std::int64_t f = 0; f <= std::min<std::int64_t>(from, 1000); f += 100)
            EXPECT_NEAR(row[std::size_t(f)], float(f) / 1000.0f, 1e-6) << from << " at " << f;
        for (std::size_t f = 1; f < row.size(); ++f)
            ASSERT_LE(std::abs(row[f] - row[f - 1]), 1.0f / 500.0f + 1e-6f) << from << " at " << f;
        EXPECT_EQ(row[std::size_t(from + 500)], 0.0f) << from;
        EXPECT_NEAR(g.valueAt(from + 250), g.valueAt(from) / 2, 1e-6) << from;
    }
}

TEST(SafetyLimiter, NothingPastTheCeilingAndUnderItUntouched) {
    const float ceiling = SafetyLimiter::kCeiling;
    AudioContext ctx;
    const int delay = ctx.outputDelayFrames();
    EXPECT_EQ(delay, SafetyLimiter::kDelayFrames);
    auto strip = ctx.createStrip();
    // Under the ceiling: every sample comes out as it went in, only later.
    auto quiet = ctx.createSource(*strip, ramp(2000));
    auto scaled = std::vector<float>(2000);
    auto source = quiet->sound()->head();
    for (int i = 0; i < 2000; ++i)
        scaled[std::size_t(i)] = source->left()[i] / 4000.0f; // up to 0.5
    auto small = std::make_shared<const AudioBuffer>(scaled, scaled);
    quiet.reset();
    auto under = ctx.createSource(*strip, small);
    under->start(0);
    std::vector<float> out(std::size_t(4096) * 2);
    ctx.renderOffline(4096, out.data());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(out[std::size_t(2 * (i + delay))], scaled[std::size_t(i)]) << i;

    // A steady 0.5, then a second source of 0.9 joins at frame F: the sum of
    // 1.4 never leaves above the ceiling, and the gain is already sliding
    // down in the look-ahead before the peak arrives.
    auto steady = ctx.createSource(*strip, std::make_shared<const AudioBuffer>(std::vector<float>(48000, 0.5f),
                                                                               std::vector<float>(48000, -0.5f)));
    auto loud = ctx.createSource(*strip, std::make_shared<const AudioBuffer>(std::vector<float>(12000, 0.9f),
                                                                             std::vector<float>(12000, -0.9f)));
    const std::int64_t from = ctx.currentFrame();
    const std::int64_t F = from + 4800;
    steady->start(secondsFromFrames(from));
    loud->start(secondsFromFrames(F));
    std::vector<float> mix(std::size_t(48000) * 2);
    ctx.renderOffline(48000, mix.data());
    // Output index of clock frame f.
    const auto heard = [&](std::int64_t f) { return mix[std::size_t(2 * (f - from + delay))]; };
    EXPECT_EQ(heard(F - 100), 0.5f);
    EXPECT_LT(heard(F - 1), 0.45f);
    for (std::int64_t f = F - SafetyLimiter::kLookAheadFrames; f < F; ++f)
        ASSERT_LE(heard(f), heard(f - 1)) << f - F;
    float peak = 0;
    for (float v : mix)
        peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, ceiling + 1e-6f);
    EXPECT_GT(peak, ceiling - 1e-3f); // held at the ceiling, not far below
    // Once the loud source is over, the level comes back over about 100 ms.
    const std::int64_t over = F + 12000;
    EXPECT_LT(heard(over + 10), 0.45f);
    EXPECT_NEAR(heard(over + 4800), 0.5f * (1.0f - 0.363f * 0.368f), 0.01f); // one time constant
    EXPECT_NEAR(heard(over + 30000), 0.5f, 1e-3f);
    // Long after, silence again comes through untouched.
    ctx.renderOffline(48000 * 2);
    auto after = ctx.createSource(*strip, small);
    after->start(ctx.currentTime());
    std::vector<float> tail(std::size_t(2048) * 2);
    ctx.renderOffline(2048, tail.data());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(tail[std::size_t(2 * (i + delay))], scaled[std::size_t(i)]) << i;
}

TEST(AudioPlatform, SuspendedClockStandsStill) {
    MixOnly ctx;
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

TEST(AudioPlatform, ASoundHeldOverALongSuspensionPlaysOnWhenResumed) {
    MixOnly ctx;
    ctx.resume();
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ones(4 * kSampleRate));
    s->start(0);
    ctx.renderOffline(480);
    ctx.suspend();
    ctx.renderOffline(2 * kSampleRate); // silence while suspended, the clock standing
    EXPECT_FALSE(ctx.renderEngine().resting());
    ctx.resume();
    const auto left = renderLeft(ctx, 256);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(left[255], 1.0f);
}

TEST(AudioPlatform, ALongSilenceRestsAndTheClockKeepsItsPlace) {
    MixOnly ctx;
    RenderEngine& engine = ctx.renderEngine();
    ctx.renderOffline(kSampleRate - 128);
    EXPECT_FALSE(engine.resting()); // not yet a second
    ctx.renderOffline(128);
    EXPECT_TRUE(engine.resting());
    ctx.renderOffline(kSampleRate); // the silent fast way
    EXPECT_EQ(ctx.currentFrame(), 2 * kSampleRate);
    ctx.setTap([](const TapBlock&) {});
    EXPECT_FALSE(engine.resting());
    ctx.setTap(nullptr);

    // A start after the rest is sample-exact: the clock kept counting.
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ramp(100));
    EXPECT_FALSE(engine.resting()); // work queued
    s->start(at(2 * kSampleRate + 10));
    const auto left = renderLeft(ctx, 64);
    EXPECT_EQ(left[9], 0.0f);
    EXPECT_EQ(left[10], 1.0f);
    EXPECT_EQ(left[20], 11.0f);
    EXPECT_FALSE(engine.resting());
}

TEST(NullDriver, SleepsWhileTheEngineRestsAndRendersOncePerWake) {
    NullDriver driver(64);
    std::atomic<int> renders{0};
    std::atomic<bool> rest{true};
    driver.setRestCheck([&] { return rest.load(); });
    driver.start([&](float*, int) { ++renders; });
    // The driver's own thread: waited for, up to a deadline far past need.
    const auto reach = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (renders.load() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return renders.load();
    };
    EXPECT_EQ(reach(1), 1);
    for (int k = 2; k <= 4; ++k) {
        driver.wake();
        EXPECT_EQ(reach(k), k); // resting still: one render a wake, then asleep again
    }
    rest = false;
    driver.wake();
    EXPECT_GE(reach(10), 10); // awake: it keeps time again
    rest = true;
    driver.stop(); // also when asleep
}

TEST(AudioPlatform, TapHandsOverBlocksOf960Frames) {
    MixOnly ctx;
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
    // Switched off with 100 frames in a block and on again 500 frames later:
    // the old part is dropped and the next block starts when the tap does.
    const auto handler = [&](const TapBlock& b) { frames.push_back(b.frame); };
    ctx.setTap(nullptr);
    ctx.renderOffline(500);
    ctx.setTap(handler);
    ctx.renderOffline(960 * 2);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 960, 1920, 3480, 4440}));
}

TEST(AudioPlatform, AStartThatArrivesLatePlaysFromItsOffsetNow) {
    MixOnly ctx;
    ctx.renderOffline(128);
    auto strip = ctx.createStrip();
    auto s = ctx.createSource(*strip, ramp(100));
    s->start(at(50)); // already past: no samples are lost
    const auto left = renderLeft(ctx, 4);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(left[3], 4.0f);
}

TEST(AudioPlatform, MetersHoldTheHighestSampleUntilTaken) {
    AudioContext ctx; // with the limiter: the master meter reads what goes out
    ctx.resume();
    auto loud = ctx.createStrip(0.5f);
    auto quiet = ctx.createStrip(0.25f);
    auto a = ctx.createSource(*loud, ones(4800));
    a->start(0);
    auto b = ctx.createSource(*quiet, ones(4800));
    b->start(0);
    b->stop(at(100)); // sounds in the first block only
    ctx.renderOffline(1024);
    EXPECT_FLOAT_EQ(loud->takePeak(), 0.5f);
    EXPECT_FLOAT_EQ(quiet->takePeak(), 0.25f);
    auto [left, right] = ctx.takeMasterPeak();
    EXPECT_NEAR(left, 0.75f, 1e-6); // under the ceiling: untouched
    EXPECT_NEAR(right, 0.75f, 1e-6);
    EXPECT_EQ(quiet->takePeak(), 0.0f); // taken
    ctx.renderOffline(256);
    EXPECT_EQ(quiet->takePeak(), 0.0f); // silent since
    EXPECT_FLOAT_EQ(loud->takePeak(), 0.5f);
    // A ramp down is read after the gain, sample by sample.
    loud->gain().holdAndRampTo(0.0f, ctx.currentTime(), ctx.currentTime() + at(256));
    ctx.renderOffline(256);
    EXPECT_NEAR(loud->takePeak(), 0.5f, 0.01f);
    ctx.renderOffline(256);
    EXPECT_EQ(loud->takePeak(), 0.0f);
    loud->disconnect();
    EXPECT_EQ(loud->takePeak(), 0.0f);
}

TEST(StreamResampler, ADeviceAtItsOwnRateHearsTheSamePitchAtTheSameTime) {
    // A 1 kHz sine rendered at 48 kHz in blocks of varied length, heard at
    // 44.1 kHz (and 96 kHz): the same wave at the same instants.
    for (const int rate : {44100, 96000}) {
        StreamResampler resampler(kSampleRate, rate, kMaxBlockFrames);
        std::int64_t rendered = 0;
        const StreamResampler::Source source = [&](float* out, int n) {
            for (int i = 0; i < n; ++i) {
                const float v = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(rendered + i) / kSampleRate));
                out[2 * i] = v;
                out[2 * i + 1] = -v;
            }
            rendered += n;
        };
        std::vector<float> out;
        for (const int n : {235, 1, 512, 441, 1000, 3000}) { // callbacks of any size
            std::vector<float> block(std::size_t(n) * 2);
            resampler.pull(source, block.data(), n);
            out.insert(out.end(), block.begin(), block.end());
            // Input is taken as needed: no further ahead of what is heard
            // than half the kernel, so a sound started now is in the next
            // callback.
            const double heard = double(out.size() / 2) * kSampleRate / rate;
            EXPECT_LE(double(rendered), heard + StreamResampler::kTaps / 2 + 2) << rate << " after " << n;
        }
        const int frames = int(out.size() / 2);
        double worst = 0;
        for (int j = 32; j < frames; ++j) { // past the first half kernel, which starts from silence
            const double want = 0.5 * std::sin(2 * M_PI * 1000.0 * double(j) / rate);
            worst = std::max({worst, std::abs(out[std::size_t(2 * j)] - want), std::abs(out[std::size_t(2 * j + 1)] + want)});
        }
        EXPECT_LT(worst, 2e-3) << rate;
    }
}

TEST(CallbackTimes, TheLongestAndTheSlowestThousandthOfAPeriod) {
    CallbackTimes times;
    EXPECT_EQ(times.take().count, 0u);
    for (int i = 0; i < 9990; ++i)
        times.add(100 + i % 50); // 100..149 µs
    for (int i = 0; i < 9; ++i)
        times.add(4000);
    times.add(25000); // ten slow ones in 10,000: the 99.9th percentile is still fast
    CallbackTimes::Summary s = times.take();
    EXPECT_EQ(s.count, 10000u);
    EXPECT_EQ(s.maxUs, 25000);
    EXPECT_EQ(s.p999Us, 160); // the upper edge of the 140–160 µs step
    for (int i = 0; i < 100; ++i)
        times.add(i < 98 ? 50 : 3000); // 2 % slow: they set the percentile
    s = times.take();
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.maxUs, 3000);
    EXPECT_EQ(s.p999Us, 3000);
}
