#pragma once

// What a press of a pad does while the pad already sounds. Its text
// ("overlap", "restart", "hold") is the library file's and is made or read
// only where the document is written or read.
//
// Threading: pure.

#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

enum class PadMode {
    Overlap, // every press adds a copy, a few at most
    Restart, // a press cuts the last copy and starts again
    Hold,    // a press stops it while it sounds
};

// "overlap", "restart", "hold".
QString padModeText(PadMode mode);
// The mode a text names; none for any other text.
std::optional<PadMode> padModeFromText(QStringView text);

} // namespace vorn
