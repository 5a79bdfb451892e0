#pragma once

// What the store asks of a folder import (adding or rescanning a root): typed
// progress, the results in batches while it runs, the last merge at its end,
// and a way to stop it.
//
// Threading: import() runs on the worker pool and calls its listener on that
// same thread, batches in order; the store carries both to the GUI thread,
// where every merge is applied as a function of the then current document.
// A stop may be requested from any thread.

#include "library/library_file.h"

#include <QString>

#include <functional>
#include <stop_token>
#include <variant>

namespace vorn {

struct ScanProgress {
    enum class Phase { Walking, ReadingTags };
    Phase phase = Phase::Walking;
    // Walking: the audio files found so far. Reading tags: the files taken up
    // so far, the one being read included, so the first reads 1.
    int done = 0;
    int total = 0; // the files found, once the walk is over; 0 while walking
    bool operator==(const ScanProgress&) const = default;
};

// "Scanning…" (nothing found yet), "Scanning… 12 files", "Reading tags… 3 / 12".
QString progressText(const ScanProgress& progress);

// The import was stopped before its end; nothing of it is to be applied.
struct ImportStopped {
    bool operator==(const ImportStopped&) const = default;
};

class FolderImporter {
public:
    using Merge = std::function<Doc(const Doc&)>;
    using Result = std::variant<Merge, Problem, ImportStopped>;
    struct Listener {
        std::function<void(const ScanProgress&)> progress;
        // The files read since the previous batch, as a merge that adds and
        // fills in tracks but drops none: applied in order while the import
        // runs, so a large folder fills the library as it goes.
        std::function<void(Merge)> batch;
    };
    virtual ~FolderImporter() = default;
    // Runs on the worker pool. snapshot is the document when the import
    // began. The result is the last merge (every file, the tracks that are
    // gone, the report), a failure, or ImportStopped once stop is requested.
    virtual Result import(const Root& root, const Doc& snapshot, const Listener& listener, std::stop_token stop) = 0;
};

} // namespace vorn
