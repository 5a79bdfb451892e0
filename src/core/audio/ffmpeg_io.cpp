/*
 * Adapts a QFile to FFmpeg's read and seek callbacks, turning Qt's results into the codes FFmpeg
 * expects.
 */
#include "audio/ffmpeg_io.h"

#include <QFile>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstdio>

namespace vorn {

int readFromFile(void* file, std::uint8_t* buf, int size) {
    auto* f = static_cast<QFile*>(file);
    const qint64 n = f->read(reinterpret_cast<char*>(buf), size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

std::int64_t seekInFile(void* file, std::int64_t offset, int whence) {
    auto* f = static_cast<QFile*>(file);
    // The force bit is only a hint and is dropped so that the cases match.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return f->size();
    case SEEK_SET: break;
    case SEEK_CUR: offset += f->pos(); break;
    case SEEK_END: offset += f->size(); break;
    default: return -1;
    }
    // A target before the start becomes 0: from position 4, SEEK_CUR with -10 gives -6, then 0.
    return f->seek(std::max<std::int64_t>(0, offset)) ? f->pos() : -1;
}

} // namespace vorn
