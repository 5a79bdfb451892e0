#include "audio/decoder.h"
#include "audio/sound_reader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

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
        auto reader = openFrameReader(fixture(name));
        ASSERT_TRUE(reader);
        for (const std::int64_t from : {std::int64_t(0), std::int64_t(24000), whole->frames() / 2 + 123, whole->frames() - 9000,
                                        std::int64_t(7001), whole->frames() - 1}) {
            SCOPED_TRACE(from);
            const double difference = differenceFrom(*reader, *whole, from);
            EXPECT_GE(difference, 0.0); // the same length
            EXPECT_LE(difference, tolerance);
        }
    }
}
