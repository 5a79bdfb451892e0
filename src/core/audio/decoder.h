#pragma once

// Decodes a whole audio file, given as bytes or read from disk, into one 48 kHz stereo float
// buffer with FFmpeg: mp3, m4a, aac, flac, ogg, oga, opus, wav and webm. The
// format is found from the bytes. The encoder padding at the end of AAC in
// MP4 is trimmed, so loops are seamless.
//
// Threading: any worker thread.

#include "audio/audio_buffer.h"
#include "util/problem.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace vorn {

// A failure has the reason "decode-failed" and says why in its cause.
std::variant<AudioBufferPtr, Problem> decodeAudio(const QByteArray& bytes);
// The same, read from the file a piece at a time, so its bytes are never
// all in memory. A file that cannot be opened is "file-missing".
std::variant<AudioBufferPtr, Problem> decodeAudioFile(const QString& path);

// Opens each audio decoder once, so that the tables they build on first use
// are ready before the first file is read: called on a worker as the desk's
// audio starts, it takes that time off the first sound.
void warmDecoders();

} // namespace vorn
