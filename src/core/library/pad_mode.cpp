/*
 * Turns pad modes into their stored words and back; reading compares against the words padModeText
 * writes, so both directions share one spelling.
 */
#include "library/pad_mode.h"

namespace vorn {

QString padModeText(PadMode mode) {
    switch (mode) {
    case PadMode::Restart: return QStringLiteral("restart");
    case PadMode::Hold: return QStringLiteral("hold");
    case PadMode::Overlap: break;
    }
    return QStringLiteral("overlap");
}

std::optional<PadMode> padModeFromText(QStringView text) {
    // A mode left out of this list could be written but not read back.
    for (const PadMode mode : {PadMode::Overlap, PadMode::Restart, PadMode::Hold})
        if (text == padModeText(mode))
            return mode;
    return std::nullopt;
}

} // namespace vorn
