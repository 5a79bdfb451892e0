/*
 * Builds the chain from a caller's read and seek functions to an opened decoder, and takes it down
 * again. openAudioInput fills the AudioInput in order (I/O context, container, stream, codec) and
 * returns at the first failure with the parts made so far left in place, so closeAudioInput has to
 * follow a failure as well as a success. probeStreams sits between opening the container and
 * choosing the stream.
 */
#include "audio/ffmpeg_demuxer.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <vector>

namespace vorn {

QString ffmpegErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

int probeStreams(AVFormatContext* fmt) {
    // One dictionary a stream: the pictures' decoders refuse any image at
    // once, before allocating it.
    std::vector<AVDictionary*> options(fmt->nb_streams, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            av_dict_set(&options[i], "max_pixels", "1", 0);
    const int err = avformat_find_stream_info(fmt, options.empty() ? nullptr : options.data());
    // Goes by the vector's size, not nb_streams: the probe may add streams that have no entry
    // here.
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    return err;
}

QString openAudioInput(AudioInput& in, void* opaque, ReadPacket read, SeekInput seek) {
    constexpr int kIoBuffer = 64 * 1024;
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
    in.io = ioBuffer ? avio_alloc_context(ioBuffer, kIoBuffer, 0, opaque, read, nullptr, seek) : nullptr;
    if (!in.io) {
        // Reached with a null buffer too, which av_free accepts. Once the context exists, the
        // buffer is freed through it.
        av_free(ioBuffer);
        return QStringLiteral("out of memory");
    }
    in.fmt = avformat_alloc_context();
    if (!in.fmt)
        return QStringLiteral("out of memory");
    // Has to be set before avformat_open_input, which gets no file name and can read only through
    // pb.
    in.fmt->pb = in.io;
    in.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int err = avformat_open_input(&in.fmt, nullptr, nullptr, nullptr); err < 0) {
        in.fmt = nullptr; // freed by the failed open
        return ffmpegErrorText(err);
    }
    if (int err = probeStreams(in.fmt); err < 0)
        return ffmpegErrorText(err);
    const AVCodec* decoder = nullptr;
    in.stream = av_find_best_stream(in.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (in.stream < 0 || !decoder)
        return QStringLiteral("no audio stream");
    AVStream* stream = in.fmt->streams[in.stream];
    in.codec = avcodec_alloc_context3(decoder);
    if (!in.codec)
        return QStringLiteral("out of memory");
    avcodec_parameters_to_context(in.codec, stream->codecpar);
    in.codec->pkt_timebase = stream->time_base;
    if (int err = avcodec_open2(in.codec, decoder, nullptr); err < 0)
        return ffmpegErrorText(err);
    return {};
}

void closeAudioInput(AudioInput& in) {
    // Copes with a half-opened input, as both calls accept null. With custom I/O,
    // avformat_close_input leaves io alone, so it is freed afterwards.
    avcodec_free_context(&in.codec);
    avformat_close_input(&in.fmt);
    if (in.io) {
        av_freep(&in.io->buffer);
        avio_context_free(&in.io);
    }
    in.stream = -1;
}

} // namespace vorn
