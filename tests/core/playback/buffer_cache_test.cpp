#include "audio/decoder.h"
#include "playback/buffer_cache.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cmath>

using namespace vorn;

namespace {

QString fixture(const char* name) { return QStringLiteral(VORN_FIXTURES "/audio/") + QLatin1String(name); }

QByteArray bytesOf(const char* name) {
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

DecodeResult wait(QFuture<DecodeResult> f) {
    EXPECT_TRUE(test::runUntil([&] { return f.isFinished(); }));
    return f.result();
}

// Counts reads; can hold them until told to go on.
struct CountingReader {
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    BufferCache::Reader reader() const {
        return [reads = reads, hold = hold](const QString& path) {
            ++*reads;
            while (*hold)
                QThread::yieldCurrentThread();
            return files::readBytes(path);
        };
    }
};

} // namespace

TEST(Decoder, EveryFormatTo48kStereo) {
    struct Case {
        const char* file;
        double seconds;
        double tolerance;
    };
    const Case cases[] = {
        {"plain.flac", 2.5, 0.0},  // lossless: exact
        {"whole.m4a", 1.0, 0.0},   // AAC in MP4: padding trimmed
        {"tagged.mp3", 1.0, 0.06}, // MP3 keeps some encoder delay
        {"comments.opus", 1.0, 0.01},
    };
    for (const auto& c : cases) {
        auto r = decodeAudio(bytesOf(c.file));
        ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(r)) << c.file;
        const auto& buffer = std::get<AudioBufferPtr>(r);
        EXPECT_NEAR(buffer->duration(), c.seconds, c.tolerance) << c.file;
        // A sine at 1/8 of full scale from a mono file: both sides carry it, at -3 dB.
        float peak = 0;
        for (std::int64_t i = 0; i < buffer->frames(); ++i) {
            peak = std::max(peak, std::abs(buffer->right()[i]));
            ASSERT_EQ(buffer->left()[i], buffer->right()[i]);
        }
        EXPECT_GT(peak, 0.05f) << c.file;
        EXPECT_LT(peak, 0.2f) << c.file;
    }
    for (const char* junk : {"notaudio.mp3", "empty.mp3", "truncated.m4a"})
        EXPECT_TRUE(std::holds_alternative<DecodeFailure>(decodeAudio(bytesOf(junk)))) << junk;
}

TEST(BufferCache, SharesJobsAndKeepsNoFailures) {
    CountingReader counting;
    *counting.hold = true;
    BufferCache cache(12, counting.reader());
    auto a = cache.get(fixture("plain.flac"));
    auto b = cache.get(fixture("plain.flac"));
    *counting.hold = false;
    const auto ra = wait(a);
    const auto rb = wait(b);
    EXPECT_EQ(counting.reads->load(), 1);
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(ra));
    EXPECT_EQ(std::get<AudioBufferPtr>(ra), std::get<AudioBufferPtr>(rb)); // the very same buffer

    // A missing file fails, and the failure is not kept.
    const QString gone = fixture("nowhere.flac");
    const auto missing = wait(cache.get(gone));
    ASSERT_TRUE(std::holds_alternative<DecodeError>(missing));
    const auto& e = std::get<DecodeError>(missing);
    EXPECT_EQ(e.reason, QStringLiteral("file-missing"));
    EXPECT_EQ(e.message, QStringLiteral("missing: ") + gone);
    EXPECT_EQ(e.path, gone);
    ASSERT_TRUE(test::runUntil([&] { return !cache.contains(gone); }));

    const auto junk = wait(cache.get(fixture("notaudio.mp3")));
    ASSERT_TRUE(std::holds_alternative<DecodeError>(junk));
    EXPECT_EQ(std::get<DecodeError>(junk).reason, QStringLiteral("decode-failed"));
    EXPECT_EQ(std::get<DecodeError>(junk).message, QStringLiteral("undecodable: ") + fixture("notaudio.mp3"));
}

TEST(BufferCache, LeastRecentlyUsedGoesFirst) {
    CountingReader counting;
    BufferCache cache(3, counting.reader());
    const QString a = fixture("plain.flac"), b = fixture("whole.m4a"), c = fixture("tagged.mp3"),
                  d = fixture("comments.opus");
    for (const QString& p : {a, b, c, a})
        wait(cache.get(p));
    wait(cache.get(d)); // evicts b, not a
    EXPECT_EQ(cache.paths(), (QStringList{c, a, d}));
    EXPECT_EQ(counting.reads->load(), 4);
    wait(cache.get(b)); // read again
    EXPECT_EQ(counting.reads->load(), 5);

    // Evicted while running: still delivers.
    BufferCache small(1, counting.reader());
    *counting.hold = true;
    auto first = small.get(a);
    small.get(b);
    EXPECT_FALSE(small.contains(a));
    *counting.hold = false;
    EXPECT_TRUE(std::holds_alternative<AudioBufferPtr>(wait(first)));
}
