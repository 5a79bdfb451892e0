#pragma once

// Where a file's packets lie: a packet's timestamp (in its stream's time
// base) and its byte position, about one a second, gathered while the file is
// first read through. A reader of a container that cannot seek exactly by
// itself (MP3) enters the file at the last packet at or before its target
// instead of stepping over every packet from the start.
//
// Threading: built by one reader; immutable once shared.

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

struct SeekIndex {
    struct Entry {
        std::int64_t pts;
        std::int64_t pos;
    };
    std::vector<Entry> entries; // ascending in both

    // The last entry at or before pts; null when there is none.
    const Entry* atOrBefore(std::int64_t pts) const;
    // Adds a packet when it lies at least `spacing` past the last entry.
    void note(std::int64_t pts, std::int64_t pos, std::int64_t spacing);
};

using SeekIndexPtr = std::shared_ptr<const SeekIndex>;

} // namespace vorn
