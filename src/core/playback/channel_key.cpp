/*
 * Turns a channel key into its text, chosen by kind.
 */
#include "playback/channel_key.h"

namespace vorn {

QString ChannelKey::toString() const {
    switch (kind) {
    case Kind::None: return {};
    case Kind::Playlist: return QStringLiteral("pl-") + first;
    // Both ids go in with one arg call, so a "%2" inside the first is not replaced.
    case Kind::Lane: return QStringLiteral("sc-%1-%2").arg(first, second);
    case Kind::PadVoice: return QStringLiteral("pad-%1-%2").arg(first, second);
    case Kind::Preview: return QStringLiteral("preview");
    }
    return {};
}

} // namespace vorn
