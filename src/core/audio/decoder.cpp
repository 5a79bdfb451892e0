#include "audio/decoder.h"

#include "audio/ffmpeg_demuxer.h"

#include "audio/ffmpeg_io.h"
#include "audio/ffmpeg_resampler.h"
#include "platform/file_service.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

namespace {

Problem undecodable(QString cause) {
    return {ProblemReason::DecodeFailed, QStringLiteral("undecodable"), std::move(cause)};
}

// Six hours: past this a file is not decoded whole.
constexpr std::size_t kMaxDecodedFrames = std::size_t(6) * 3600 * kSampleRate;

struct Reader {
    const QByteArray* bytes;
    qint64 pos = 0;
};

int readPacket(void* opaque, std::uint8_t* buf, int size) {
    auto* r = static_cast<Reader*>(opaque);
    const qint64 left = r->bytes->size() - r->pos;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<qint64>(left, size));
    std::memcpy(buf, r->bytes->constData() + r->pos, std::size_t(n));
    r->pos += n;
    return n;
}

std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(opaque);
    const qint64 size = r->bytes->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: r->pos = offset; break;
    case SEEK_CUR: r->pos += offset; break;
    case SEEK_END: r->pos = size + offset; break;
    default: return -1;
    }
    r->pos = std::clamp<qint64>(r->pos, 0, size);
    return r->pos;
}

// Where the encoded bytes come from.
struct Input {
    void* opaque;
    int (*read)(void*, std::uint8_t*, int);
    std::int64_t (*seek)(void*, std::int64_t, int);
    qint64 size;
};

struct Cleanup {
    AudioInput in;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Cleanup() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        closeAudioInput(in);
    }
};

std::variant<AudioBufferPtr, Problem> decode(const Input& input) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (input.size <= 0)
        return undecodable(QStringLiteral("empty file"));

    Cleanup c;
    if (const QString why = openAudioInput(c.in, input.opaque, input.read, input.seek); !why.isEmpty())
        return undecodable(why);
    const int streamIndex = c.in.stream;
    AVStream* stream = c.in.fmt->streams[streamIndex];

    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    // The samples go straight from the resampler into blocks that grow
    // without copying, so each is written once; no length from the header
    // is trusted for the room.
    SampleBlock left, right;
    std::size_t frames = 0;
    // What the header says, when it is not a guess from the bit rate and the
    // file is big enough to hold it (no codec stores a second in fewer than
    // 16 bytes): a damaged or hostile header can claim hours in a few KB.
    double claimed = 0;
    if (stream->duration > 0 && stream->time_base.den > 0
        && c.in.fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        const double seconds = double(stream->duration) * av_q2d(stream->time_base);
        if (seconds > 0 && seconds <= double(input.size) / 16.0)
            claimed = seconds;
    }
    bool tooLong = false;

    // What the resampler was made for: a stream may change rate, layout or
    // sample format midway (chained Ogg, joined MP3), and then it is made anew.
    struct Input {
        int rate = 0;
        int format = -1;
        AVChannelLayout layout{};
    } made;
    const auto sameInput = [&](const AVFrame* in) {
        return in->sample_rate == made.rate && in->format == made.format
            && av_channel_layout_compare(&in->ch_layout, &made.layout) == 0;
    };

    bool outOfMemory = false;
    const auto resample = [&](const AVFrame* in) -> bool {
        const std::size_t room = std::size_t(std::max(0, swr_get_out_samples(c.swr, in ? in->nb_samples : 0)));
        const auto capacity = [&] { return std::min(left.capacity(), right.capacity()); };
        if (frames + room > capacity()) {
            // Half as much again each time: the blocks move, not copy, so
            // this is only about the number of moves.
            const std::size_t want = std::max(frames + room, std::max<std::size_t>(kSampleRate, capacity() + capacity() / 2));
            if (!left.reserve(want) || !right.reserve(want)) {
                outOfMemory = true;
                return false;
            }
        }
        std::uint8_t* planes[2] = {reinterpret_cast<std::uint8_t*>(left.data() + frames),
                                   reinterpret_cast<std::uint8_t*>(right.data() + frames)};
        const int n = swr_convert(c.swr, planes, int(room), in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr,
                                  in ? in->nb_samples : 0);
        if (n < 0)
            return false;
        // Flushed while the samples are still in the cache.
        flushDenormals(left.data() + frames, std::size_t(n));
        flushDenormals(right.data() + frames, std::size_t(n));
        frames += std::size_t(n);
        if (frames > kMaxDecodedFrames) {
            tooLong = true; // longer than anything decoded whole can be
            return false;
        }
        return true;
    };

    const auto convert = [&](const AVFrame* in) -> bool {
        if (c.swr && !sameInput(in)) {
            if (!resample(nullptr)) // what the old one still holds
                return false;
            swr_free(&c.swr);
        }
        if (!c.swr) {
            if (!openStereoResampler(&c.swr, in, c.in.codec->ch_layout.nb_channels))
                return false;
            av_channel_layout_uninit(&made.layout);
            made.rate = in->sample_rate;
            made.format = in->format;
            av_channel_layout_copy(&made.layout, &in->ch_layout);
        }
        return resample(in);
    };

    const auto drain = [&]() -> bool {
        while (true) {
            const int err = avcodec_receive_frame(c.in.codec, c.frame);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
                return true;
            if (err < 0)
                return false;
            const bool ok = convert(c.frame);
            av_frame_unref(c.frame);
            if (!ok)
                return false;
        }
    };

    int decoded = 0;
    int readError = 0;
    for (;;) {
        const int err = av_read_frame(c.in.fmt, c.packet);
        if (err < 0) {
            // The end of the file is not the same as packets that stop early.
            if (err != AVERROR_EOF && !(c.in.fmt->pb && avio_feof(c.in.fmt->pb) && c.in.fmt->pb->error == 0))
                readError = err;
            break;
        }
        if (c.packet->stream_index == streamIndex) {
            if (avcodec_send_packet(c.in.codec, c.packet) >= 0)
                decoded += drain() ? 1 : 0;
        }
        av_packet_unref(c.packet);
        if (tooLong)
            break;
    }
    av_channel_layout_uninit(&made.layout);
    if (readError < 0)
        return undecodable(QStringLiteral("damaged after %1 s: %2")
                                 .arg(double(frames) / kSampleRate, 0, 'f', 1)
                                 .arg(ffmpegErrorText(readError)));
    avcodec_send_packet(c.in.codec, nullptr);
    drain();
    if (c.swr)
        resample(nullptr); // what the resampler still holds
    if (tooLong)
        return undecodable(QStringLiteral("longer than six hours"));
    if (outOfMemory)
        return undecodable(QStringLiteral("out of memory"));

    if (frames == 0)
        return undecodable(decoded ? QStringLiteral("no samples") : QStringLiteral("nothing could be decoded"));

    // Damage shows as packets that stop early: the demuxer skips what it
    // cannot read and reports a plain end. Where the header says how long
    // the audio is (not guessed from the bit rate), a track that comes out
    // clearly shorter is cut (a download that stopped halfway), not short:
    // what decoded plays, and says what the header claimed. Encoder delay
    // and padding are far below the slack.
    double cutFrom = 0;
    if (claimed > 0 && double(frames) / kSampleRate < claimed - std::max(0.5, claimed * 0.02))
        cutFrom = claimed;

    // MP4 says how long the audio really is; what goes past it is encoder padding.
    const bool mp4 = std::strstr(c.in.fmt->iformat->name, "mp4") != nullptr;
    if (mp4 && stream->duration > 0 && stream->time_base.den > 0) {
        const auto exact = std::int64_t(double(stream->duration) * av_q2d(stream->time_base) * kSampleRate + 0.5);
        if (exact > 0 && exact < std::int64_t(frames))
            frames = std::size_t(exact);
    }
    left.shrink(frames);
    right.shrink(frames);
    return AudioBufferPtr(std::make_shared<const AudioBuffer>(std::move(left), std::move(right), std::int64_t(frames), cutFrom));
}

} // namespace

std::variant<AudioBufferPtr, Problem> decodeAudio(const QByteArray& bytes) {
    Reader reader{&bytes};
    return decode({&reader, &readPacket, &seekPacket, bytes.size()});
}

void warmDecoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        for (const AVCodecID id : {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC, AV_CODEC_ID_VORBIS}) {
            const AVCodec* codec = avcodec_find_decoder(id);
            AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!c)
                continue;
            c->sample_rate = 44100;
            av_channel_layout_default(&c->ch_layout, 2);
            (void)avcodec_open2(c, codec, nullptr); // a decoder that needs its stream's header is left to the file
            avcodec_free_context(&c);
        }
    });
}

std::variant<AudioBufferPtr, Problem> decodeAudioFile(const QString& path) {
    auto opened = files::openForReading(path);
    if (!opened)
        return Problem{ProblemReason::FileMissing, QStringLiteral("missing"), opened.error.message};
    QFile& file = **opened.value;
    return decode({&file, &readFromFile, &seekInFile, file.size()});
}

} // namespace vorn
