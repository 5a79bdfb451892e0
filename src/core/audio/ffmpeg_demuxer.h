#pragma once

// The one way a file's audio is opened for decoding: FFmpeg reads through
// the caller's functions (custom I/O, never its own protocols), the
// container is probed, the best audio stream is chosen (cover pictures are
// not) and its decoder is opened. The whole decode and the sound reader both
// open files here.
//
// Threading: any thread; what it opens belongs to its caller.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

#include <cstdint>

namespace vorn {

struct AudioInput {
    AVIOContext* io = nullptr;       // its buffer is av_malloc'ed: free with av_freep(&io->buffer)
    AVFormatContext* fmt = nullptr;  // avformat_close_input
    AVCodecContext* codec = nullptr; // avcodec_free_context
    int stream = -1;
};

using ReadPacket = int (*)(void* opaque, std::uint8_t* buf, int size);
using SeekInput = std::int64_t (*)(void* opaque, std::int64_t offset, int whence);

// Opens into `in`, which the caller frees whatever happens (a part made
// before a failure stays there to be freed). Empty on success, else why not.
QString openAudioInput(AudioInput& in, void* opaque, ReadPacket read, SeekInput seek);

// Reads the first packets of every stream for what the header does not say
// (avformat_find_stream_info), without ever decoding an attached picture:
// FFmpeg would otherwise decode a cover of any size the file claims
// (16000 x 16000 is a gigabyte) before Vorn's own size check. Covers are read
// from the stream's attached_pic bytes, which the probe keeps.
int probeStreams(AVFormatContext* fmt);

// FFmpeg's words for an error code.
QString ffmpegErrorText(int code);

// Frees what openAudioInput made and empties `in`.
void closeAudioInput(AudioInput& in);

} // namespace vorn
