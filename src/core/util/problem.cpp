/*
 * Translates failure reasons to their text names and back by searching one table, so the two
 * directions cannot disagree.
 */
#include "util/problem.h"

#include <array>
#include <utility>

namespace vorn {

namespace {
// A new reason needs a row here and a larger array size; without a row its name reads "unknown".
constexpr std::array<std::pair<ProblemReason, const char*>, 7> kNames{{
    {ProblemReason::Unknown, "unknown"},
    {ProblemReason::FileMissing, "file-missing"},
    {ProblemReason::DecodeFailed, "decode-failed"},
    {ProblemReason::SaveFailed, "save-failed"},
    {ProblemReason::TracksGone, "tracks-gone"},
    {ProblemReason::PictureFailed, "picture-failed"},
    {ProblemReason::LoadCorrupt, "load-corrupt"},
}};
} // namespace

QString reasonName(ProblemReason reason) {
    for (const auto& [r, name] : kNames)
        if (r == reason)
            return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

std::optional<ProblemReason> reasonFromName(QStringView name) {
    for (const auto& [r, text] : kNames)
        if (name == QLatin1String(text))
            return r;
    // Unrecognised text gives nothing, which callers can tell from the name "unknown".
    return std::nullopt;
}

} // namespace vorn
