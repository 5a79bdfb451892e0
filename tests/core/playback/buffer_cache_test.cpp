#include "audio/decoder.h"
#include "audio/sound_reader.h"
#include "library/tag_reader.h"
#include "playback/buffer_cache.h"
#include "util/background.h"

#include "support/alloc_guard.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <sys/stat.h>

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

// The first frame at half the file's peak or more: where the sound begins.
static std::int64_t onsetOf(const AudioBuffer& b, float& peak) {
    peak = 0;
    for (std::int64_t i = 0; i < b.frames(); ++i)
        peak = std::max({peak, std::abs(b.left()[i]), std::abs(b.right()[i])});
    for (std::int64_t i = 0; i < b.frames(); ++i)
        if (std::abs(b.left()[i]) >= peak / 2)
            return i;
    return -1;
}

TEST(Decoder, ExactLengthsAndOnsetsAt48k) {
    struct Case {
        const char* file;
        std::int64_t frames;    // at 48 kHz
        std::int64_t onset;     // first frame at half the peak
        std::int64_t onsetSlack;
    };
    const Case cases[] = {
        {"plain.flac", 120000, 13, 0},   // 8 kHz, 2.5 s
        {"step44.flac", 48000, 24000, 0}, // 44.1 kHz: the step at 0.5 s lands on its frame
        {"whole.m4a", 48000, 9, 2},      // AAC in MP4: priming and padding trimmed
        {"tagged.mp3", 48000, 10, 2},    // MP3 with its encoder delay in the LAME header
        {"comments.opus", 48000, 9, 2},
    };
    for (const auto& c : cases) {
        auto r = decodeAudio(bytesOf(c.file));
        ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(r)) << c.file;
        const auto& buffer = std::get<AudioBufferPtr>(r);
        EXPECT_EQ(buffer->frames(), c.frames) << c.file;
        // Read from the file as it decodes: the very same samples.
        auto fromFile = decodeAudioFile(fixture(c.file));
        ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(fromFile)) << c.file;
        const auto& same = std::get<AudioBufferPtr>(fromFile);
        ASSERT_EQ(same->frames(), buffer->frames()) << c.file;
        EXPECT_TRUE(std::equal(buffer->left(), buffer->left() + buffer->frames(), same->left())) << c.file;
        EXPECT_TRUE(std::equal(buffer->right(), buffer->right() + buffer->frames(), same->right())) << c.file;
        float peak = 0;
        EXPECT_NEAR(double(onsetOf(*buffer, peak)), double(c.onset), double(c.onsetSlack)) << c.file;
        // Mono files: both sides carry the sound, at -3 dB.
        for (std::int64_t i = 0; i < buffer->frames(); ++i)
            ASSERT_EQ(buffer->left()[i], buffer->right()[i]) << c.file;
        EXPECT_GT(peak, 0.05f) << c.file;
        EXPECT_LT(peak, 0.2f) << c.file;
    }
    for (const char* junk : {"notaudio.mp3", "empty.mp3", "truncated.m4a"})
        EXPECT_TRUE(std::holds_alternative<Problem>(decodeAudio(bytesOf(junk)))) << junk;
}

TEST(Decoder, SampleBlocksKeepWhatIsWrittenAsTheyGrowAndShrink) {
    SampleBlock block;
    std::size_t written = 0;
    const auto writeUpTo = [&](std::size_t n) {
        for (; written < n; ++written)
            block.data()[written] = float(written % 65521);
    };
    const auto intact = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (block.data()[i] != float(i % 65521))
                return false;
        return true;
    };
    // From the heap into a mapping, then moved to ever larger mappings.
    for (std::size_t size : {std::size_t(1000), std::size_t(200000), std::size_t(3) << 20, std::size_t(40) << 20}) {
        ASSERT_TRUE(block.reserve(size));
        ASSERT_GE(block.capacity(), size);
        ASSERT_TRUE(intact(written)) << size;
        writeUpTo(size);
    }
    block.shrink(std::size_t(5) << 20);
    EXPECT_LT(block.capacity(), std::size_t(6) << 20);
    EXPECT_TRUE(intact(std::size_t(5) << 20));
    SampleBlock moved = std::move(block);
    EXPECT_EQ(block.data(), nullptr);
    AudioBuffer buffer(std::move(moved), SampleBlock(), 0);
    EXPECT_EQ(buffer.frames(), 0);
}

TEST(Decoder, DamageChangesMidwayAndSurround) {
    // Half a file whose header says 4 s (a download cut short) plays the half
    // it has, whole or streamed, and says what the header claimed.
    for (const char* cut : {"damaged.flac", "cut.mp3", "cut.m4a"}) {
        const auto whole = decodeAudio(bytesOf(cut));
        ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(whole)) << cut;
        const AudioBuffer& buffer = *std::get<AudioBufferPtr>(whole);
        EXPECT_NEAR(buffer.duration(), 2.0, 0.5) << cut; // about half of the bytes
        EXPECT_NEAR(buffer.claimedSeconds(), 4.0, 0.05) << cut;
        EXPECT_NEAR(wholeSound(std::get<AudioBufferPtr>(whole))->claimedSeconds(), 4.0, 0.05) << cut;

        const auto streamed = prepareStreamedSound(fixture(cut), SoundOptions{.wholeUpToS = 1, .headS = 0.5});
        ASSERT_TRUE(std::holds_alternative<SoundPtr>(streamed)) << cut;
        const SoundPtr& sound = std::get<SoundPtr>(streamed);
        ASSERT_TRUE(sound) << cut;
        EXPECT_NEAR(sound->duration(), buffer.duration(), 0.05) << cut;
        EXPECT_NEAR(sound->claimedSeconds(), 4.0, 0.05) << cut;
    }
    // A whole file claims nothing.
    const auto plain = decodeAudio(bytesOf("plain.flac"));
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(plain));
    EXPECT_EQ(std::get<AudioBufferPtr>(plain)->claimedSeconds(), 0.0);

    // Rate and layout change midway (44.1 kHz mono, then 48 kHz stereo, 0.5 s
    // each): each part keeps its own length. Read at one rate, the second half
    // would come out 9 % off.
    const struct {
        const char* file;
        std::int64_t frames;
    } changing[] = {{"joined.mp3", 50524}, {"chained.ogg", 47861}};
    for (const auto& c : changing) {
        auto r = decodeAudio(bytesOf(c.file));
        ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(r)) << c.file;
        EXPECT_NEAR(double(std::get<AudioBufferPtr>(r)->frames()), double(c.frames), 480) << c.file;
    }

    // 5.1 at 0.9 in every channel comes down to stereo without passing full scale.
    auto r = decodeAudio(bytesOf("surround.flac"));
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(r));
    float peak = 0;
    onsetOf(*std::get<AudioBufferPtr>(r), peak);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.8f);
}

TEST(Decoder, AHeaderThatClaimsHoursIsNotBelieved) {
    // plain.flac (8 kHz, 2.5 s) with its STREAMINFO claiming six hours: the
    // 36-bit sample count ends 26 bytes into the file.
    QByteArray bytes = bytesOf("plain.flac");
    ASSERT_TRUE(bytes.startsWith("fLaC"));
    quint64 packed = 0;
    for (int i = 18; i < 26; ++i)
        packed = (packed << 8) | quint8(bytes[i]);
    const quint64 sixHours = quint64(6) * 3600 * 8000;
    packed = (packed & ~((quint64(1) << 36) - 1)) | sixHours;
    for (int i = 25; i >= 18; --i, packed >>= 8)
        bytes[i] = char(packed & 0xff);
    test::resetLargestAllocation();
    auto r = decodeAudio(bytes);
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(r)); // nor called damaged: the claim is not believed
    EXPECT_EQ(std::get<AudioBufferPtr>(r)->frames(), 120000);
    EXPECT_LT(test::largestAllocation(), std::size_t(16) << 20); // not six hours of float (8 GB)
}

TEST(Decoder, ACoverClaimingAGigabyteIsNeverDecoded) {
    // An MP3 whose ID3 picture is a PNG header claiming 16000 x 16000 over a
    // few bytes: the probe for stream details would decode it (a gigabyte)
    // before any size check of ours.
    if (!test::largestAllocationSeesC())
        GTEST_SKIP() << "only the address sanitizer's build sees FFmpeg's allocations";
    test::resetLargestAllocation();
    const TrackTags tags = readTrackTags(fixture("bigpicture.mp3"), QStringLiteral("bigpicture.mp3"));
    EXPECT_TRUE(tags.readable);
    EXPECT_EQ(tags.durationS, 1);
    EXPECT_EQ(tags.cover, std::nullopt);
    auto whole = decodeAudio(bytesOf("bigpicture.mp3"));
    ASSERT_TRUE(std::holds_alternative<AudioBufferPtr>(whole));
    EXPECT_NEAR(double(std::get<AudioBufferPtr>(whole)->frames()), 48000.0, 2400.0);
    auto streamed = SoundReader::open(fixture("bigpicture.mp3"));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SoundReader>>(streamed));
    std::vector<float> l(4096), r(4096);
    EXPECT_GT(std::get<std::unique_ptr<SoundReader>>(streamed)->read(l.data(), r.data(), 4096), 0);
    EXPECT_LT(test::largestAllocation(), std::size_t(32) << 20);
}

TEST(BufferCache, ANamedPipeIsNoTrackAndHoldsNothingUp) {
    // A pipe with no writer: opening it for reading would wait forever.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("stuck.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto bytes = files::readBytes(fifo);
    EXPECT_FALSE(bytes);
    EXPECT_TRUE(bytes.error.message.endsWith(QStringLiteral("not a regular file")));
    BufferCache cache(std::size_t(64) << 20);
    const DecodeResult r = wait(cache.get(fifo));
    ASSERT_TRUE(std::holds_alternative<Problem>(r));
    EXPECT_EQ(std::get<Problem>(r).reason, ProblemReason::FileMissing);
    EXPECT_EQ(std::get<Problem>(r).cause, bytes.error.message);
    // Other files still decode.
    EXPECT_TRUE(std::holds_alternative<SoundPtr>(wait(cache.get(fixture("whole.m4a")))));
}

TEST(Background, TheEndWaitsForWorkersOnlySoLong) {
    QThreadPool pool;
    QSemaphore stuck;
    pool.start([&] { stuck.acquire(); }); // a read that never returns
    QDeadlineTimer limit(5000);
    EXPECT_FALSE(finishWork({&pool, &decodePool()}, 50));
    EXPECT_FALSE(limit.hasExpired());
    stuck.release();
    EXPECT_TRUE(finishWork({&pool}, 5000));
}

TEST(BufferCache, SharesJobsAndKeepsNoFailures) {
    CountingReader counting;
    *counting.hold = true;
    BufferCache cache(std::size_t(64) << 20, counting.reader());
    auto a = cache.get(fixture("plain.flac"));
    auto b = cache.get(fixture("plain.flac"));
    *counting.hold = false;
    const auto ra = wait(a);
    const auto rb = wait(b);
    EXPECT_EQ(counting.reads->load(), 1);
    ASSERT_TRUE(std::holds_alternative<SoundPtr>(ra));
    EXPECT_EQ(std::get<SoundPtr>(ra), std::get<SoundPtr>(rb)); // the very same buffer

    // A missing file fails, and the failure is not kept.
    const QString gone = fixture("nowhere.flac");
    const auto missing = wait(cache.get(gone));
    ASSERT_TRUE(std::holds_alternative<Problem>(missing));
    const auto& e = std::get<Problem>(missing);
    EXPECT_EQ(e.reason, ProblemReason::FileMissing);
    EXPECT_EQ(e.message, QStringLiteral("missing: ") + gone);
    ASSERT_TRUE(test::runUntil([&] { return !cache.contains(gone); }));

    const auto junk = wait(cache.get(fixture("notaudio.mp3")));
    ASSERT_TRUE(std::holds_alternative<Problem>(junk));
    EXPECT_EQ(std::get<Problem>(junk).reason, ProblemReason::DecodeFailed);
    EXPECT_EQ(std::get<Problem>(junk).message, QStringLiteral("undecodable: ") + fixture("notaudio.mp3"));
}

TEST(BufferCache, LeastRecentlyUsedGoesFirstOnceTheBytesRunOver) {
    CountingReader counting;
    // plain.flac holds 2.5 s, the others 1 s each: three fit, four do not.
    BufferCache cache(1'900'000, counting.reader());
    const QString a = fixture("plain.flac"), b = fixture("whole.m4a"), c = fixture("tagged.mp3"),
                  d = fixture("comments.opus");
    for (const QString& p : {a, b, c, a})
        wait(cache.get(p));
    wait(cache.get(d)); // evicts b, not a
    ASSERT_TRUE(test::runUntil([&] { return cache.paths().size() == 3; }));
    EXPECT_EQ(cache.paths(), (QStringList{c, a, d}));
    EXPECT_LE(cache.bytes(), cache.maxBytes());
    EXPECT_EQ(counting.reads->load(), 4);
    wait(cache.get(b)); // read again
    EXPECT_EQ(counting.reads->load(), 5);

    // The newest stays whatever its size; what was evicted lives on for
    // whoever holds it.
    BufferCache small(1, counting.reader());
    const auto first = wait(small.get(a));
    wait(small.get(b));
    ASSERT_TRUE(test::runUntil([&] { return !small.contains(a); }));
    EXPECT_TRUE(small.contains(b));
    ASSERT_TRUE(std::holds_alternative<SoundPtr>(first));
    EXPECT_EQ(std::get<SoundPtr>(first)->frames(), 120000);
}
