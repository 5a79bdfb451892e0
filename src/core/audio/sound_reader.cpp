#include "audio/sound_reader.h"

#include "audio/ffmpeg_demuxer.h"

#include "audio/ffmpeg_io.h"
#include "audio/ffmpeg_resampler.h"

#include "platform/file_service.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

namespace vorn {

namespace {

// Output frames before a seek's target that are decoded and thrown away, so
// the resampler's filter sees only real input at the target.
constexpr std::int64_t kResamplerPreroll = 256;
// Input samples decoded before the first fed one after a seek: enough for
// the overlap and bit reservoir of MP3, AAC and Vorbis. Opus predicts each
// frame's band energies from the last, so a state begun afresh only fades
// towards the one read from the start: a second of it brings what differs
// well under -80 dB, where 170 ms left differences of 0.4 in a sweep.
constexpr std::int64_t kDecoderPreroll = 8192;
constexpr std::int64_t kOpusPreroll = 48000;
// A seek closer ahead than this decodes forward instead.
constexpr std::int64_t kForwardSeekFrames = kSampleRate;

// Container jumps with av_seek_frame, StepPackets reads packets from the start and drops the early
// ones undecoded, and DecodeFromStart decodes everything but spares the resampler the early part.
enum class SeekMode { Container, StepPackets, DecodeFromStart };

} // namespace

struct SoundReader::State {
    QString path;
    std::unique_ptr<QFile> file;
    AudioInput in; // the file's container and decoder
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{0, 1};
    SeekMode mode = SeekMode::Container;
    // MP3: where its packets lie, from an earlier reader and from this one.
    bool indexed = false;
    SeekIndexPtr known;
    SeekIndex gathered;
    std::int64_t indexSpacing = 1; // a second, in the stream's time base
    bool mp4 = false;
    std::int64_t limit = INT64_MAX; // MP4 says how long the audio really is

    std::int64_t firstPts = AV_NOPTS_VALUE; // of the first frame from the start
    int rate = 0;                           // input rate of the first frame

    // Where decoding stands.
    bool sync = false;          // the next frame takes its input index from its timestamp
    // Counted up frame by frame; a timestamp sets it only on the first frame after a jump, so
    // timestamp rounding does not creep in.
    std::int64_t inNext = 0;    // input index of the next decoded sample
    std::int64_t feedFrom = 0;  // input samples before this are not fed
    std::int64_t outNext = 0;   // output index of the resampler's next frame
    bool demuxEnd = false;
    bool decoderEnd = false;
    bool end = false;           // everything that will come is staged
    bool failed = false;

    // What the resampler was made for.
    int madeRate = 0;
    // No real sample format has this value, so it matches no frame.
    int madeFormat = -1;
    AVChannelLayout madeLayout{};

    // Output not yet read, from stageStart on.
    std::vector<float> stageL, stageR;
    // Frames already handed out stay at the front of the stage until it is cleared; this marks
    // where the unread ones begin.
    std::size_t stageRead = 0;
    std::int64_t stageStart = 0;
    // Landing area for swr_convert, enlarged when a frame may need more.
    std::vector<float> outL = std::vector<float>(8192), outR = std::vector<float>(8192);

    void closeDemuxer() {
        swr_free(&swr);
        // The container reads through the file, so it has to be closed before the file goes.
        closeAudioInput(in);
        file.reset();
    }
    ~State() {
        closeDemuxer();
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_channel_layout_uninit(&madeLayout);
    }

    // Needs firstPts and rate to be set. With a time base of 1/90000 and a rate of 48000, a
    // timestamp 1800 ticks after firstPts is sample 960.
    std::int64_t ptsToSamples(std::int64_t pts) const {
        return av_rescale_q(pts - firstPts, timeBase, AVRational{1, rate});
    }
    std::int64_t samplesToPts(std::int64_t samples) const {
        return firstPts + av_rescale_q(samples, AVRational{1, rate}, timeBase);
    }

    void notePacket() {
        if (indexed && packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE)
            gathered.note(packet->pts, packet->pos, indexSpacing);
    }

    // The last known packet at or before `pts`, from either index.
    const SeekIndex::Entry* nearestBefore(std::int64_t pts) const {
        const SeekIndex::Entry* e = known ? known->atOrBefore(pts) : nullptr;
        if (const SeekIndex::Entry* g = gathered.atOrBefore(pts); g && (!e || g->pts > e->pts))
            e = g;
        return e;
    }
};

SoundReader::SoundReader() : m_s(std::make_unique<State>()) {}
// Defined here, where State is complete, because the unique_ptr has to be able to delete it.
SoundReader::~SoundReader() = default;

std::variant<std::unique_ptr<SoundReader>, Problem> SoundReader::open(const QString& path, SeekIndexPtr index) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::unique_ptr<SoundReader> r(new SoundReader());
    r->m_s->path = path;
    r->m_s->packet = av_packet_alloc();
    r->m_s->frame = av_frame_alloc();
    auto opened = files::openForReading(path);
    if (!opened)
        return Problem{ProblemReason::FileMissing, QStringLiteral("missing: ") + path, opened.error.message};
    const qint64 bytes = (*opened.value)->size();
    r->m_s->file = std::move(*opened.value);
    if (!r->reopen())
        return Problem{ProblemReason::DecodeFailed, QStringLiteral("undecodable: ") + path, QStringLiteral("no audio FFmpeg can decode")};
    State& s = *r->m_s;
    AVStream* st = s.in.fmt->streams[s.stream];
    if (st->duration > 0 && s.timeBase.den > 0) {
        const double seconds = double(st->duration) * av_q2d(s.timeBase);
        r->m_estimated = seconds;
        if (s.in.fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && seconds > 0 && seconds <= double(bytes) / 16.0)
            r->m_claimed = seconds;
        if (s.mp4)
            s.limit = std::int64_t(seconds * kSampleRate + 0.5);
    } else if (s.in.fmt->duration > 0) {
        r->m_estimated = double(s.in.fmt->duration) / AV_TIME_BASE;
    }
    r->m_estimated = std::min(r->m_estimated, double(bytes) / 16.0);
    const int rate = s.in.codec->sample_rate;
    const std::string name = s.in.fmt->iformat->name;
    if (s.timeBase.num <= 0 || rate <= 0 || std::int64_t(s.timeBase.den) < std::int64_t(s.timeBase.num) * rate)
        s.mode = SeekMode::DecodeFromStart; // timestamps coarser than a sample
    else if (name.find("mp3") != std::string::npos || name == "aac" || name == "ogg")
        s.mode = SeekMode::StepPackets; // seeks land on guessed timestamps
    else
        s.mode = SeekMode::Container;
    if (s.mode == SeekMode::StepPackets && name.find("mp3") != std::string::npos) {
        s.indexed = true;
        s.known = std::move(index);
        s.indexSpacing = std::max<std::int64_t>(1, av_rescale_q(1, AVRational{1, 1}, s.timeBase));
    }
    // The first frame fixes where input sample 0 lies.
    while (s.firstPts == AV_NOPTS_VALUE && !s.end && !s.failed)
        r->decodeMore();
    if (s.firstPts == AV_NOPTS_VALUE)
        s.mode = SeekMode::DecodeFromStart;
    if (s.failed || (s.end && s.stageL.empty()))
        return Problem{ProblemReason::DecodeFailed, QStringLiteral("undecodable: ") + path, QStringLiteral("nothing could be decoded")};
    return r;
}

// Puts demuxer, decoder and resampler back at the start of the file. firstPts, rate, mode and
// limit survive, which keeps sample indices comparable across seeks; the stage and m_target are
// left to the caller. After false the input is closed or half open, so seek marks the reader as
// failed.
bool SoundReader::reopen() {
    State& s = *m_s;
    if (!s.file) {
        auto opened = files::openForReading(s.path);
        if (!opened)
            return false;
        s.file = std::move(*opened.value);
    } else {
        s.file->seek(0);
    }
    swr_free(&s.swr);
    closeAudioInput(s.in);
    if (!openAudioInput(s.in, s.file.get(), &readFromFile, &seekInFile).isEmpty())
        return false;
    s.stream = s.in.stream;
    AVStream* st = s.in.fmt->streams[s.stream];
    s.timeBase = st->time_base;
    s.mp4 = std::strstr(s.in.fmt->iformat->name, "mp4") != nullptr;
    s.sync = false;
    s.inNext = 0;
    s.feedFrom = 0;
    s.outNext = 0;
    s.demuxEnd = s.decoderEnd = s.end = false;
    s.madeRate = 0;
    s.madeFormat = -1;
    return true;
}

// stageStart is stale after this until the next frames are staged.
void SoundReader::clearStage() {
    m_s->stageL.clear();
    m_s->stageR.clear();
    m_s->stageRead = 0;
}

// Takes one step: a frame through the resampler into the stage, or the end.
bool SoundReader::decodeMore() {
    State& s = *m_s;
    if (s.end || s.failed)
        return false;

    const auto stage = [&](int n) {
        // Output frames outNext .. outNext+n; those before the target go.
        std::int64_t first = s.outNext;
        int skip = 0;
        if (first < m_target)
            skip = int(std::min<std::int64_t>(n, m_target - first));
        if (s.stageL.empty() || s.stageRead == s.stageL.size()) {
            s.stageL.clear();
            s.stageR.clear();
            s.stageRead = 0;
            s.stageStart = first + skip;
        }
        s.stageL.insert(s.stageL.end(), s.outL.begin() + skip, s.outL.begin() + n);
        s.stageR.insert(s.stageR.end(), s.outR.begin() + skip, s.outR.begin() + n);
        s.outNext += n;
    };
    const auto resample = [&](const std::uint8_t** in, int count) -> bool {
        const int room = swr_get_out_samples(s.swr, count);
        if (room > int(s.outL.size())) {
            s.outL.resize(std::size_t(room));
            s.outR.resize(std::size_t(room));
        }
        std::uint8_t* planes[2] = {reinterpret_cast<std::uint8_t*>(s.outL.data()), reinterpret_cast<std::uint8_t*>(s.outR.data())};
        const int n = swr_convert(s.swr, planes, int(s.outL.size()), in, count);
        if (n < 0)
            return false;
        stage(n);
        return true;
    };

    if (s.decoderEnd) {
        if (s.swr)
            resample(nullptr, 0); // what the resampler still holds
        s.end = true;
        return false;
    }

    int err = avcodec_receive_frame(s.in.codec, s.frame);
    if (err == AVERROR(EAGAIN)) {
        if (s.demuxEnd)
            return true;
        err = av_read_frame(s.in.fmt, s.packet);
        if (err < 0) {
            s.demuxEnd = true;
            avcodec_send_packet(s.in.codec, nullptr);
            return true;
        }
        s.notePacket();
        if (s.packet->stream_index == s.stream)
            avcodec_send_packet(s.in.codec, s.packet);
        av_packet_unref(s.packet);
        return true;
    }
    if (err == AVERROR_EOF) {
        s.decoderEnd = true;
        return true;
    }
    if (err < 0) {
        s.failed = true;
        return false;
    }

    AVFrame* in = s.frame;
    const std::int64_t pts = in->best_effort_timestamp;
    if (s.firstPts == AV_NOPTS_VALUE) {
        s.firstPts = pts;
        s.rate = in->sample_rate;
    }
    if (s.sync) {
        s.sync = false;
        if (pts == AV_NOPTS_VALUE || s.firstPts == AV_NOPTS_VALUE) {
            s.failed = true; // cannot tell where it is
            av_frame_unref(in);
            return false;
        }
        s.inNext = s.ptsToSamples(pts);
    }
    const int count = in->nb_samples;
    const std::int64_t begin = s.inNext;
    s.inNext += count;
    const int skip = int(std::clamp<std::int64_t>(s.feedFrom - begin, 0, count));
    if (skip == count || count <= 0) {
        av_frame_unref(in);
        return true;
    }

    const bool same = in->sample_rate == s.madeRate && in->format == s.madeFormat
        && av_channel_layout_compare(&in->ch_layout, &s.madeLayout) == 0;
    if (s.swr && !same) {
        resample(nullptr, 0);
        swr_free(&s.swr);
    }
    if (!s.swr) {
        if (!openStereoResampler(&s.swr, in, s.in.codec->ch_layout.nb_channels)) {
            s.failed = true;
            av_frame_unref(in);
            return false;
        }
        av_channel_layout_uninit(&s.madeLayout);
        s.madeRate = in->sample_rate;
        s.madeFormat = in->format;
        av_channel_layout_copy(&s.madeLayout, &in->ch_layout);
    }
    const auto format = AVSampleFormat(in->format);
    const int bytesPer = av_get_bytes_per_sample(format);
    const int channels = std::max(1, in->ch_layout.nb_channels);
    const std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS; ++c)
            planes[c] = in->extended_data[c] + std::size_t(skip) * std::size_t(bytesPer);
    } else {
        planes[0] = in->extended_data[0] + std::size_t(skip) * std::size_t(bytesPer) * std::size_t(channels);
    }
    const bool ok = resample(planes, count - skip);
    av_frame_unref(in);
    if (!ok)
        s.failed = true;
    return ok;
}

bool SoundReader::seek(std::int64_t frame) {
    State& s = *m_s;
    frame = std::max<std::int64_t>(0, frame);
    if (s.failed)
        return false;
    // Ahead within reach: decode forward.
    if (frame >= m_target && frame - m_target < kForwardSeekFrames) {
        const std::int64_t staged = s.stageStart + std::int64_t(s.stageRead);
        if (!s.stageL.empty() && frame < s.stageStart + std::int64_t(s.stageL.size()) && frame >= staged)
            s.stageRead = std::size_t(frame - s.stageStart);
        else
            clearStage();
        m_target = frame;
        return true;
    }
    clearStage();
    m_target = frame;
    const int inRate = s.rate > 0 ? s.rate : kSampleRate;
    const std::int64_t g = std::gcd(std::int64_t(inRate), std::int64_t(kSampleRate));
    const std::int64_t inPeriod = inRate / g;
    const std::int64_t outPeriod = kSampleRate / g;
    const std::int64_t k = std::max<std::int64_t>(0, (frame - kResamplerPreroll) / outPeriod);
    const std::int64_t feedIn = k * inPeriod;
    const std::int64_t decodeFrom = feedIn - (s.in.codec->codec_id == AV_CODEC_ID_OPUS ? kOpusPreroll : kDecoderPreroll);
    if (k == 0 || decodeFrom <= 0 || s.mode == SeekMode::DecodeFromStart) {
        // From the start, as the whole decode goes.
        if (!reopen())
            return !(s.failed = true);
        if (k > 0 && s.mode == SeekMode::DecodeFromStart) {
            s.feedFrom = feedIn;
            s.outNext = k * outPeriod;
        }
        return true;
    }
    if (s.mode == SeekMode::StepPackets) {
        if (!reopen())
            return !(s.failed = true);
        const std::int64_t wanted = s.samplesToPts(decodeFrom);
        // Known packets before the target are not stepped over again: the
        // container is entered at the last of them through its own index, so
        // the timestamps from there on are those of a read from the start.
        if (const SeekIndex::Entry* e = s.indexed ? s.nearestBefore(wanted) : nullptr; e && e->pts > s.firstPts) {
            AVStream* st = s.in.fmt->streams[s.stream];
            if (av_add_index_entry(st, e->pos, e->pts, 0, 0, AVINDEX_KEYFRAME) < 0
                || av_seek_frame(s.in.fmt, s.stream, e->pts, AVSEEK_FLAG_BACKWARD) < 0) {
                if (!reopen()) // from the start after all
                    return !(s.failed = true);
            }
        }
        for (;;) {
            if (av_read_frame(s.in.fmt, s.packet) < 0) {
                s.demuxEnd = true;
                avcodec_send_packet(s.in.codec, nullptr);
                break;
            }
            s.notePacket();
            const bool ours = s.packet->stream_index == s.stream;
            const std::int64_t end = s.packet->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : s.packet->pts + s.packet->duration;
            if (ours && end != AV_NOPTS_VALUE && end < wanted) {
                av_packet_unref(s.packet);
                continue;
            }
            if (ours)
                avcodec_send_packet(s.in.codec, s.packet);
            av_packet_unref(s.packet);
            if (ours)
                break;
        }
    } else {
        swr_free(&s.swr);
        s.madeRate = 0;
        s.madeFormat = -1;
        if (av_seek_frame(s.in.fmt, s.stream, s.samplesToPts(decodeFrom), AVSEEK_FLAG_BACKWARD) < 0) {
            // The container cannot go there: from the start instead.
            if (!reopen())
                return !(s.failed = true);
            s.feedFrom = feedIn;
            s.outNext = k * outPeriod;
            return true;
        }
        avcodec_flush_buffers(s.in.codec);
        s.demuxEnd = s.decoderEnd = s.end = false;
    }
    swr_free(&s.swr);
    s.madeRate = 0;
    s.madeFormat = -1;
    s.sync = true;
    s.feedFrom = feedIn;
    s.outNext = k * outPeriod;
    return true;
}

// Gives fewer than n frames only at the end, at the limit or on failure. Frames obtained before a
// failure are returned first, and the call after that returns -1.
int SoundReader::read(float* left, float* right, int n) {
    State& s = *m_s;
    int done = 0;
    // With a limit of 480,000 and the target at 479,000, a request for 4096 frames is cut to 1000,
    // so nothing past the stated MP4 length gets out.
    const std::int64_t cap = std::min<std::int64_t>(n, std::max<std::int64_t>(0, s.limit - m_target));
    while (done < cap) {
        const std::size_t have = s.stageL.size() - s.stageRead;
        if (have == 0 || s.stageStart + std::int64_t(s.stageRead) != m_target) {
            if (have > 0 && s.stageStart + std::int64_t(s.stageRead) > m_target) {
                s.failed = true; // a gap: the stage no longer lines up
                break;
            }
            clearStage();
            if (s.end || s.failed)
                break;
            // One step may stage nothing, so the loop checks the stage afresh each time.
            decodeMore();
            continue;
        }
        const int take = int(std::min<std::int64_t>(cap - done, std::int64_t(have)));
        std::memcpy(left + done, s.stageL.data() + s.stageRead, std::size_t(take) * sizeof(float));
        std::memcpy(right + done, s.stageR.data() + s.stageRead, std::size_t(take) * sizeof(float));
        s.stageRead += std::size_t(take);
        m_target += take;
        done += take;
        if (s.stageRead == s.stageL.size())
            clearStage();
    }
    if (done == 0 && s.failed)
        return -1;
    return done;
}

std::variant<SoundPtr, Problem> prepareStreamedSound(const QString& path, const SoundOptions& options) {
    auto opened = SoundReader::open(path);
    if (auto* p = std::get_if<Problem>(&opened))
        return *p;
    auto& reader = *std::get<std::unique_ptr<SoundReader>>(opened);
    const double claimed = reader.claimedSeconds();
    if (claimed > 0 && claimed <= options.wholeUpToS)
        return SoundPtr();
    const auto undecodable = [&](const QString& cause) {
        return Problem{ProblemReason::DecodeFailed, QStringLiteral("undecodable: ") + path, cause};
    };
    // The head; with no length stated, as much as a whole sound may hold.
    const std::int64_t headFrames = std::max<std::int64_t>(1, framesFromSeconds(options.headS));
    const std::int64_t firstRead = claimed > 0 ? headFrames : std::max(headFrames, framesFromSeconds(options.wholeUpToS) + 1);
    std::vector<float> left(static_cast<std::size_t>(firstRead)), right(static_cast<std::size_t>(firstRead));
    std::int64_t got = 0;
    while (got < firstRead) {
        const int n = reader.read(left.data() + got, right.data() + got, int(std::min<std::int64_t>(firstRead - got, 65536)));
        if (n < 0)
            return undecodable(QStringLiteral("damaged at the start"));
        if (n == 0)
            break;
        got += n;
    }
    if (got == 0)
        return undecodable(QStringLiteral("no samples"));
    if (got < firstRead) { // the whole of it
        left.resize(std::size_t(got));
        right.resize(std::size_t(got));
        return wholeSound(std::make_shared<const AudioBuffer>(std::move(left), std::move(right)));
    }
    left.resize(std::size_t(headFrames));
    right.resize(std::size_t(headFrames));
    left.shrink_to_fit();
    right.shrink_to_fit();
    auto head = std::make_shared<const AudioBuffer>(std::move(left), std::move(right));

    // The exact length: from a little before the stated end, read to the end.
    // An end that comes sooner (a length guessed from the bit rate of a file
    // with a large tag) is looked for four times as far back each time.
    std::vector<float> scratchL(16384), scratchR(16384);
    double margin = 1.5;
    std::int64_t from = std::max(headFrames, framesFromSeconds(reader.estimatedSeconds() - margin));
    std::int64_t length = -1;
    for (int tries = 0; tries < 24 && length < 0; ++tries) {
        if (!reader.seek(from))
            return undecodable(QStringLiteral("cannot seek"));
        std::int64_t read = 0;
        for (;;) {
            const int n = reader.read(scratchL.data(), scratchR.data(), int(scratchL.size()));
            if (n < 0)
                return undecodable(QStringLiteral("damaged after %1 s").arg(secondsFromFrames(from + read), 0, 'f', 1));
            if (n == 0)
                break;
            read += n;
        }
        if (read > 0 || from == headFrames) {
            length = from + read;
        } else {
            margin *= 4;
            from = std::max(headFrames, framesFromSeconds(reader.estimatedSeconds() - margin));
        }
    }
    // A file cut short (its header claims more than it holds) plays what it
    // has and says what it claimed.
    const bool cut = claimed > 0 && secondsFromFrames(std::max(length, headFrames)) < claimed - std::max(0.5, claimed * 0.02);
    if (length <= headFrames)
        return cut ? std::make_shared<const Sound>(head, headFrames, QString(), nullptr, claimed) : wholeSound(head);
    return std::make_shared<const Sound>(std::move(head), length, path, reader.seekIndex(), cut ? claimed : 0.0);
}

SeekIndexPtr SoundReader::seekIndex() const {
    const State& s = *m_s;
    if (!s.indexed)
        return nullptr;
    if (s.gathered.entries.empty() || (s.known && s.known->entries.size() >= s.gathered.entries.size()))
        return s.known;
    return std::make_shared<const SeekIndex>(s.gathered);
}

std::unique_ptr<FrameReader> openFrameReader(const Sound& sound) {
    auto opened = SoundReader::open(sound.path(), sound.seekIndex());
    if (auto* r = std::get_if<std::unique_ptr<SoundReader>>(&opened))
        return std::move(*r);
    return nullptr;
}

// The reason for a failure is dropped: the caller sees only a null pointer. A reader that opens
// stands at frame 0.
std::unique_ptr<FrameReader> openFrameReader(const QString& path) {
    auto opened = SoundReader::open(path);
    if (auto* r = std::get_if<std::unique_ptr<SoundReader>>(&opened))
        return std::move(*r);
    return nullptr;
}

} // namespace vorn
