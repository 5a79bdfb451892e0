/*
 * Picks the progress wording by phase first and count second; the total appears only while reading
 * tags, as it is 0 during the walk.
 */
#include "library/folder_import.h"

namespace vorn {

QString progressText(const ScanProgress& progress) {
    if (progress.phase == ScanProgress::Phase::ReadingTags)
        return QStringLiteral("Reading tags\u2026 %1 / %2").arg(progress.done).arg(progress.total);
    if (progress.done == 0)
        return QStringLiteral("Scanning\u2026");
    return QStringLiteral("Scanning\u2026 %1 files").arg(progress.done);
}

} // namespace vorn
