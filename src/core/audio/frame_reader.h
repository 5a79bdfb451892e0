#pragma once

// A file decoded on demand, in order, from any frame: what the stream worker
// reads a streamed sound's body from. Frames are 48 kHz stereo float and
// numbered as the whole decode of the file numbers them.
//
// Threading: one thread at a time (the stream worker).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vorn {

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // The next read starts at this frame. False when the file cannot go there.
    virtual bool seek(std::int64_t frame) = 0;
    // Up to n frames into left and right; fewer only at the end of the file;
    // -1 when the file can no longer be read (gone, damaged).
    virtual int read(float* left, float* right, int n) = 0;
    virtual std::int64_t position() const = 0;
};

class Sound;
// Opens the reader of a streamed sound's file.
using FrameReaderFactory = std::function<std::unique_ptr<FrameReader>(const Sound& sound)>;

} // namespace vorn
