#pragma once

// FFmpeg reads files through these, from a QFile the caller opened (only
// regular files are opened for it), never through its own protocols.
//
// Threading: whichever thread owns the file.

#include <cstdint>

namespace vorn {

// For avio_alloc_context: the opaque pointer is the QFile.
int readFromFile(void* file, std::uint8_t* buf, int size);
std::int64_t seekInFile(void* file, std::int64_t offset, int whence);

} // namespace vorn
