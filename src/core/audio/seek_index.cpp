/*
 * Keeps a sparse, sorted list of packet positions and searches it by halves.
 */
#include "audio/seek_index.h"

#include <algorithm>

namespace vorn {

const SeekIndex::Entry* SeekIndex::atOrBefore(std::int64_t pts) const {
    const auto after = std::upper_bound(entries.begin(), entries.end(), pts, [](std::int64_t p, const Entry& e) { return p < e.pts; });
    return after == entries.begin() ? nullptr : &*(after - 1);
}

void SeekIndex::note(std::int64_t pts, std::int64_t pos, std::int64_t spacing) {
    if (pos < 0)
        return;
    // Both fields must rise: with spacing 100 after pts 500, 599 is dropped and 600 may enter.
    if (!entries.empty() && (pts < entries.back().pts + spacing || pos <= entries.back().pos))
        return;
    entries.push_back({pts, pos});
}

} // namespace vorn
