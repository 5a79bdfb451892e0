/*
 * Reads a music file's title, artist, length and embedded cover through FFmpeg and shapes them
 * into what the library stores. One pass opens the container, takes the values as they stand and
 * copies them out before the context closes. The second pass fills a missing title from the file
 * name, rounds the length and shrinks the cover. A file that can't be opened still gets a title
 * but is not marked readable.
 */
#include "library/tag_reader.h"

#include "audio/ffmpeg_demuxer.h"
#include "library/library_basics.h"
#include "library/pictures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <memory>
#include <mutex>

namespace vorn {

namespace {

// A missing key and a blank value both give an empty string, which the callers test before falling
// back. With no flags set, FFmpeg matches the key whatever its case.
QString tag(AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
    return e && e->value ? QString::fromUtf8(e->value).trimmed() : QString();
}

QString pictureType(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PNG: return QStringLiteral("image/png");
    case AV_CODEC_ID_WEBP: return QStringLiteral("image/webp");
    case AV_CODEC_ID_GIF: return QStringLiteral("image/gif");
    case AV_CODEC_ID_BMP: return QStringLiteral("image/bmp");
    default: return QStringLiteral("image/jpeg");
    }
}

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

} // namespace

RawTags readRawTags(const QString& path) {
    // Vorn keeps no log; FFmpeg's complaints about odd files go nowhere.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    RawTags out;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return out;
    // avformat_open_input leaves the entries it did not use in the dictionary, so it is freed on
    // both paths.
    AVDictionary* options = nullptr;
    // Only local files: a crafted file must not send FFmpeg onto the network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a name with a colon from being taken for another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + path.toUtf8();
    if (avformat_open_input(&raw, url.constData(), nullptr, &options) < 0) {
        av_dict_free(&options);
        return out; // avformat_open_input frees the context on failure
    }
    av_dict_free(&options);
    std::unique_ptr<AVFormatContext, InputCloser> ctx(raw);

    // Most formats know their length from the header, on the audio stream; the
    // rest need a look at the first packets.
    std::optional<double> streamSeconds;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0) {
            // Stream durations count time_base units: 441000 at 1/44100 is 10 seconds.
            streamSeconds = double(st->duration) * av_q2d(st->time_base);
            break;
        }
    }
    // Probing reads packets, so it is kept for files with no length from either source, and
    // limited to 256 KB and two seconds of media.
    if ((ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0) && !streamSeconds) {
        ctx->probesize = 256 * 1024;
        ctx->max_analyze_duration = 2 * AV_TIME_BASE;
        probeStreams(ctx.get());
    }
    out.readable = true;
    out.title = tag(ctx->metadata, "title");
    out.artist = tag(ctx->metadata, "artist");
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            // The first non-empty picture wins. Its bytes are copied because the packet is freed
            // with the context.
            if (out.picture.isEmpty() && st->attached_pic.data && st->attached_pic.size > 0) {
                out.picture = QByteArray(reinterpret_cast<const char*>(st->attached_pic.data), st->attached_pic.size);
                out.pictureMediaType = pictureType(st->codecpar->codec_id);
            }
            continue;
        }
        // Ogg and Opus keep their comments on the audio stream.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // Container tags take precedence; an audio stream only fills what is still empty.
            if (out.title.isEmpty())
                out.title = tag(st->metadata, "title");
            if (out.artist.isEmpty())
                out.artist = tag(st->metadata, "artist");
        }
    }
    // The container counts in AV_TIME_BASE units, so 2500000 is 2.5 seconds.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        out.durationSeconds = double(ctx->duration) / AV_TIME_BASE;
    else if (streamSeconds)
        out.durationSeconds = streamSeconds;
    return out;
}

TrackTags readTrackTags(const QString& path, const QString& fileName) {
    TrackTags tags;
    const RawTags raw = readRawTags(path);
    tags.title = raw.title.isEmpty() ? cleanTitle(fileName) : raw.title;
    if (!raw.readable)
        return tags;
    tags.readable = true;
    tags.artist = raw.artist;
    // Rounds half up to whole seconds: 2.5 becomes 3, 3.4 becomes 3. An unknown, zero or
    // non-finite length stays unset.
    if (raw.durationSeconds && std::isfinite(*raw.durationSeconds) && *raw.durationSeconds != 0)
        tags.durationS = std::floor(*raw.durationSeconds + 0.5);
    // The last argument applies the size limits for found pictures before decoding.
    if (!raw.picture.isEmpty())
        tags.cover = makeThumbnail(raw.picture, raw.pictureMediaType, kCoverSize, true);
    return tags;
}

} // namespace vorn
