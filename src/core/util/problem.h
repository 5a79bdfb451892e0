#pragma once

// One shape for everything that can go wrong where a user may hear of it: a
// file read, a decode, a save, the library's load, a picture, a play. The
// reason is what the problem report picks its words and icon by; the
// message says what failed (for the log and the details), the cause why.
// Reason names exist as text only in JSON and in what the user reads.

#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

enum class ProblemReason {
    Unknown,
    FileMissing,
    DecodeFailed,
    SaveFailed,
    TracksGone,
    PictureFailed,
    LoadCorrupt,
};

// "unknown", "file-missing", "decode-failed", "save-failed", "tracks-gone",
// "picture-failed", "load-corrupt".
QString reasonName(ProblemReason reason);
std::optional<ProblemReason> reasonFromName(QStringView name);

struct Problem {
    ProblemReason reason = ProblemReason::Unknown;
    QString message;
    QString cause;
    bool operator==(const Problem&) const = default;
};

} // namespace vorn
