#pragma once

// Reads an audio file from disk with FFmpeg, a piece at a time, from any
// frame, giving exactly the samples the whole decode (decodeAudio) gives at
// the same frames: 48 kHz stereo float, encoder delay and padding trimmed.
// (Two codecs carry state a seek cannot rebuild: Opus's predicted band
// energies and AAC's noise substitution, which draws from a running random
// generator. After a seek they differ from the whole decode below -80 dB.)
//
// A seek goes some way before its target (the codec's preroll) and feeds the
// resampler from an input sample that falls on the same phase as in the
// whole decode, so every frame from the target on is the whole decode's.
// Where the container's timestamps are exact (FLAC, WAV, MP4) the container
// seeks; MP3, raw AAC and Ogg step over packets without decoding them (MP3
// from the last packet its seek index knows before the target, the others
// from the start); containers with coarse timestamps (Matroska, WebM) decode
// from the start.
//
// prepareSound makes the Sound the mixer plays: a long file is read only for
// its head and, after a seek near its end, its tail, which gives its exact
// length; the rest is streamed while it plays.
//
// Threading: a reader belongs to one thread at a time; prepareSound runs on
// a worker.

#include "audio/frame_reader.h"
#include "audio/seek_index.h"
#include "audio/sound.h"
#include "util/problem.h"

#include <QString>

#include <memory>
#include <variant>

namespace vorn {

class SoundReader final : public FrameReader {
public:
    // "file-missing" when the file cannot be opened, "decode-failed" when it
    // holds no audio FFmpeg can decode.
    // A seek index gathered by an earlier reader of the same file spares the
    // steps over its packets.
    static std::variant<std::unique_ptr<SoundReader>, Problem> open(const QString& path, SeekIndexPtr index = {});
    ~SoundReader() override;

    bool seek(std::int64_t frame) override;
    int read(float* left, float* right, int n) override;
    std::int64_t position() const override { return m_target; }

    // The length the header states, when it is not a guess and the file is
    // big enough to hold it; 0 otherwise.
    double claimedSeconds() const { return m_claimed; }
    // The header's length or the demuxer's guess: where to look for the end.
    double estimatedSeconds() const { return m_estimated; }
    // Where the packets read so far lie, for a file that cannot seek exactly
    // by itself (null for one that can).
    SeekIndexPtr seekIndex() const;

    struct State;

private:
    SoundReader();
    bool reopen();
    bool decodeMore();
    void clearStage();

    std::unique_ptr<State> m_s;
    std::int64_t m_target = 0; // the frame the next read gives
    double m_claimed = 0;
    double m_estimated = 0;
};

struct SoundOptions {
    // Sounds up to this long are decoded whole; longer ones stream.
    double wholeUpToS = 30;
    // How much of a streamed sound stays in memory from its start.
    double headS = 2;
};

// Opens the file and decides. A short file (by its header) is left to the
// whole decode: the result is then an empty pointer. Otherwise a streamed
// sound, or a whole one when the file ends within wholeUpToS after all.
std::variant<SoundPtr, Problem> prepareStreamedSound(const QString& path, const SoundOptions& options = {});

// The reader the stream worker uses for a streamed sound (with its seek
// index), or for a file by its path alone.
std::unique_ptr<FrameReader> openFrameReader(const Sound& sound);
std::unique_ptr<FrameReader> openFrameReader(const QString& path);

} // namespace vorn
