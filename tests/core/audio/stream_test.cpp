#include "audio/audio_context.h"
#include "audio/decoder.h"
#include "audio/sound_reader.h"
#include "playback/engine.h"
#include "support/virtual_audio.h"

#include "support/alloc_guard.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vorn;

namespace {

QString fixture(const char* name) { return QStringLiteral(VORN_FIXTURES "/audio/") + QLatin1String(name); }

AudioBufferPtr wholeDecode(const char* name) {
    QFile f(fixture(name));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    auto decoded = decodeAudio(f.readAll());
    auto* buffer = std::get_if<AudioBufferPtr>(&decoded);
    return buffer ? *buffer : nullptr;
}

// The largest difference between what the reader gives from `from` on and
// the whole decode; -1 when the lengths differ.
double differenceFrom(FrameReader& reader, const AudioBuffer& whole, std::int64_t from) {
    if (!reader.seek(from))
        return -1;
    std::vector<float> l(4096), r(4096);
    std::int64_t at = from;
    double worst = 0;
    for (;;) {
        const int n = reader.read(l.data(), r.data(), 4096);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (at + n > whole.frames())
            return -1;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, double(std::abs(l[std::size_t(i)] - whole.left()[at + i])));
            worst = std::max(worst, double(std::abs(r[std::size_t(i)] - whole.right()[at + i])));
        }
        at += n;
    }
    return at == whole.frames() ? worst : -1;
}

} // namespace

// Every format a long sound comes in: the streamed sound has the whole
// decode's exact length, and reading it from any frame gives the whole
// decode's samples, bit for bit.
TEST(WholeDecode, DenormalsBecomeZeroAndTheRestStays) {
    // 48 kHz stereo float WAV: a normal sample, then samples too small to be normal.
    const float samples[] = {0.5f, -0.25f, 1e-40f, -1e-42f, std::numeric_limits<float>::min(), -3e-39f, 0.125f, 0.0f};
    const auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray data(reinterpret_cast<const char*>(samples), sizeof samples);
    const QByteArray wav = "RIFF" + u32(36 + std::uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(3) + u16(2)
        + u32(48000) + u32(48000 * 8) + u16(8) + u16(32) + "data" + u32(std::uint32_t(data.size())) + data;
    auto decoded = decodeAudio(wav);
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(decoded));
    const AudioBuffer& b = *std::get<AudioBufferPtr>(decoded);
    ASSERT_EQ(b.frames(), 4);
    const float left[] = {0.5f, 0.0f, std::numeric_limits<float>::min(), 0.125f};
    const float right[] = {-0.25f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.left()[i], left[i]) << i;
        EXPECT_EQ(b.right()[i], right[i]) << i;
    }
}

TEST(StreamedSound, AgreesWithTheWholeDecodeSampleForSample) {
    // Opus predicts band energies from frame to frame, so a seek cannot
    // rebuild its state exactly; what differs lies below -80 dB.
    const struct {
        const char* name;
        double tolerance;
    } cases[] = {{"sweep.mp3", 0}, {"sweep.m4a", 0}, {"sweep.ogg", 0}, {"sweep.opus", 1e-4},
                 {"sweep.webm", 0}, {"sweep.wav", 0}, {"sweep.flac", 0}};
    for (const auto& [name, tolerance] : cases) {
        SCOPED_TRACE(name);
        const auto whole = wholeDecode(name);
        ASSERT_TRUE(whole);
        auto prepared = prepareStreamedSound(fixture(name), SoundOptions{1.0, 0.5});
        ASSERT_TRUE(std::holds_alternative<SoundPtr>(prepared));
        const SoundPtr sound = std::get<SoundPtr>(prepared);
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->streamed());
        EXPECT_EQ(sound->frames(), whole->frames());
        EXPECT_EQ(sound->headFrames(), 24000);
        for (std::int64_t i = 0; i < sound->headFrames(); i += 997)
            ASSERT_EQ(sound->headLeft()[i], whole->left()[i]) << i;
        // An MP3 keeps where its packets lie, gathered while it was read to
        // its end, so a reader of the sound enters it near its target.
        const bool mp3 = QByteArray(name).endsWith(".mp3");
        ASSERT_EQ(sound->seekIndex() != nullptr, mp3);
        if (mp3) {
            EXPECT_GE(sound->seekIndex()->entries.size(), std::size_t(whole->duration()) - 1);
        }
        std::unique_ptr<FrameReader> readers[] = {openFrameReader(fixture(name)), openFrameReader(*sound)};
        for (auto& reader : readers) {
            ASSERT_TRUE(reader);
            for (const std::int64_t from : {std::int64_t(0), std::int64_t(24000), whole->frames() / 2 + 123, whole->frames() - 9000,
                                            std::int64_t(7001), whole->frames() - 1, whole->frames() - 60000}) {
                SCOPED_TRACE(from);
                const double difference = differenceFrom(*reader, *whole, from);
                EXPECT_GE(difference, 0.0); // the same length
                EXPECT_LE(difference, tolerance);
            }
        }
    }
}

namespace {

std::vector<float> renderLeft(AudioContext& ctx, std::int64_t frames) {
    std::vector<float> out(std::size_t(frames) * 2);
    ctx.renderOffline(frames, out.data());
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
        left[std::size_t(i)] = out[std::size_t(i) * 2];
    return left;
}

} // namespace

// Through the mixer: a streamed sound looping three times sounds exactly as
// the whole one does, and its ring goes back to the pool only once both the
// audio thread and the worker have let go of it.
TEST(StreamedSound, PlaysLikeTheWholeOneOverLoopsAndGivesItsRingBack) {
    const auto whole = wholeDecode("sweep.flac");
    ASSERT_TRUE(whole);
    auto prepared = prepareStreamedSound(fixture("sweep.flac"), SoundOptions{1.0, 0.5});
    const SoundPtr streamed = std::get<SoundPtr>(prepared);
    ASSERT_TRUE(streamed && streamed->streamed());

    const auto play = [&](SoundPtr sound) {
        AudioContext ctx;
        ctx.setLimiterEnabled(false);
        ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
        auto strip = ctx.createStrip();
        auto source = ctx.createSource(*strip, sound);
        source->setLoop(true);
        source->start(0, 1.25);
        const int pooled = ctx.streams().ringsInPool();
        auto left = renderLeft(ctx, whole->frames() * 3);
        source->stop(ctx.currentTime());
        source.reset();
        renderLeft(ctx, 1024);
        ctx.service();
        ctx.streams().pump(); // the worker lets go at its next round
        ctx.service();
        EXPECT_EQ(ctx.streams().ringsOut(), 0);
        EXPECT_GE(ctx.streams().ringsInPool(), pooled);
        EXPECT_EQ(ctx.renderEngine().streamUnderrunFrames(), 0u);
        return left;
    };
    const auto expected = play(wholeSound(whole));
    const auto heard = play(streamed);
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "frame " << i;
}

// A worker that gets no time: the audio thread hears silence where the body
// should be, counts it, keeps its clock, and sounds again once the worker
// catches up.
TEST(StreamedSound, AStarvedWorkerGivesCountedSilenceAndRecovers) {
    auto prepared = prepareStreamedSound(fixture("sweep.flac"), SoundOptions{1.0, 0.5});
    const SoundPtr sound = std::get<SoundPtr>(prepared);
    AudioContext ctx;
    ctx.setLimiterEnabled(false);
    ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
    auto strip = ctx.createStrip();
    auto source = ctx.createSource(*strip, sound);
    source->setLoop(true);
    ctx.streams().setStarved(true);
    source->start(0);
    const auto head = renderLeft(ctx, 24000);
    EXPECT_GT(*std::max_element(head.begin(), head.end()), 0.1f); // the head sounds
    const auto starved = renderLeft(ctx, 24000);
    EXPECT_EQ(*std::max_element(starved.begin(), starved.end()), 0.0f);
    EXPECT_EQ(ctx.renderEngine().streamUnderrunFrames(), 24000u);
    EXPECT_EQ(ctx.currentFrame(), 48000);
    ctx.streams().setStarved(false);
    const auto back = renderLeft(ctx, 24000);
    EXPECT_GT(*std::max_element(back.begin(), back.end()), 0.1f);
    EXPECT_EQ(ctx.renderEngine().streamUnderrunFrames(), 24000u);
}

// Three hours of 8 kHz 16-bit mono WAV, made as a sparse file (silence but
// for a short tone two seconds before its end): it streams with the exact
// length, holds no more than its head, and plays its end from a late start.
TEST(StreamedSound, ThreeHoursHoldNoMoreThanTheirHead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three-hours.wav"));
    constexpr std::uint32_t rate = 8000, frames = 3u * 3600u * rate;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        QByteArray header = "RIFF" + u32(36 + frames * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2)
            + u16(2) + u16(16) + "data" + u32(frames * 2);
        f.write(header);
        ASSERT_TRUE(f.resize(header.size() + qint64(frames) * 2));
        // A full-scale square wave for 0.1 s, two seconds before the end.
        ASSERT_TRUE(f.seek(header.size() + qint64(frames - 2 * rate) * 2));
        QByteArray tone;
        for (std::uint32_t i = 0; i < rate / 10; ++i)
            tone += u16(i % 8 < 4 ? 0x6000 : 0xA000);
        f.write(tone);
    }
    test::resetLargestAllocation();
    auto prepared = prepareStreamedSound(path);
    ASSERT_TRUE(std::holds_alternative<SoundPtr>(prepared));
    const SoundPtr sound = std::get<SoundPtr>(prepared);
    ASSERT_TRUE(sound && sound->streamed());
    EXPECT_EQ(sound->frames(), std::int64_t(3) * 3600 * kSampleRate);
    EXPECT_LE(sound->bytes(), std::size_t(kSampleRate) * 2 * 2 * sizeof(float));

    AudioContext ctx;
    ctx.setLimiterEnabled(false);
    ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
    auto strip = ctx.createStrip();
    auto source = ctx.createSource(*strip, sound);
    source->start(0, sound->duration() - 3.0);
    const auto left = renderLeft(ctx, 3 * kSampleRate);
    EXPECT_LT(test::largestAllocation(), std::size_t(16) << 20);
    // Silence, the tone at its place, silence to the end.
    const auto loud = [&](std::int64_t from, std::int64_t to) {
        float m = 0;
        for (std::int64_t i = from; i < to; ++i)
            m = std::max(m, std::abs(left[std::size_t(i)]));
        return m;
    };
    EXPECT_EQ(loud(0, kSampleRate - 500), 0.0f);
    EXPECT_GT(loud(kSampleRate + 500, kSampleRate + 4000), 0.5f);
    EXPECT_EQ(loud(kSampleRate + kSampleRate / 10 + 500, 3 * kSampleRate), 0.0f);
    EXPECT_EQ(ctx.renderEngine().streamUnderrunFrames(), 0u);
}

// The file goes away or is cut short while its sound plays: the rest is
// silence, the clock goes on, and the desk is told once which it was.
TEST(StreamedSound, AFileThatGoesOrShrinksWhilePlayingIsSilenceAndSaidOnce) {
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "removed" : "cut short");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sweep.flac"));
        ASSERT_TRUE(QFile::copy(fixture("sweep.flac"), path));
        auto prepared = prepareStreamedSound(path, SoundOptions{1.0, 0.5});
        const SoundPtr sound = std::get<SoundPtr>(prepared);
        if (remove) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.resize(f.size() / 3));
        }
        AudioContext ctx;
        ctx.setLimiterEnabled(false);
        ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
        int told = 0;
        bool missing = false;
        ctx.setStreamTrouble([&](const QString& p, bool gone) {
            ++told;
            missing = gone;
            EXPECT_EQ(p, path);
        });
        auto strip = ctx.createStrip();
        auto source = ctx.createSource(*strip, sound);
        source->start(0);
        const auto left = renderLeft(ctx, sound->frames());
        ctx.service();
        ctx.service();
        EXPECT_EQ(told, 1);
        EXPECT_EQ(missing, remove);
        EXPECT_EQ(ctx.currentFrame(), sound->frames());
        float tail = 0;
        for (std::int64_t i = sound->frames() - 24000; i < sound->frames(); ++i)
            tail = std::max(tail, std::abs(left[std::size_t(i)]));
        EXPECT_EQ(tail, 0.0f);
    }
}

// Paused past its head and resumed, a streamed item goes on from the very
// sample it stopped at, after the short wait for its file.
TEST(StreamedSound, AResumePastTheHeadGoesOnFromTheSameSample) {
    const auto whole = wholeDecode("sweep.flac");
    auto prepared = prepareStreamedSound(fixture("sweep.flac"), SoundOptions{1.0, 0.5});
    const SoundPtr sound = std::get<SoundPtr>(prepared);
    test::VirtualAudio va;
    va.ctx.setLimiterEnabled(false);
    va.late = 0;
    va.ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
    Engine engine{va.ctx, va.timers, [](const EngineEvent&) {}};
    auto ch = engine.channel({ChannelKey::playlist(QStringLiteral("p")), {}, 1.0f, false, 0});
    ch->load({QueueItem{sound, {}, 0}});
    ch->play();
    va.advance(1.5);
    ch->pause(0);
    const double pausedAt = ch->position();
    va.advance(0.5);
    ch->resume(0);
    EXPECT_DOUBLE_EQ(ch->position(), pausedAt); // waiting for the file
    const double resumedAt = va.ctx.currentTime() + channel::kPrimeLeadS;
    va.advance(1.0);
    EXPECT_EQ(va.ctx.renderEngine().streamUnderrunFrames(), 0u);
    // Past the entry ramp, the heard samples are the sound's own from where it paused.
    const std::int64_t from = framesFromSeconds(resumedAt + 0.01);
    const std::int64_t offset = framesFromSeconds(pausedAt + 0.01);
    for (std::int64_t i = 0; i < 4800; ++i)
        ASSERT_EQ(va.frame(from + i), whole->left()[offset + i]) << i;
}
