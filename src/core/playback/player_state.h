#pragma once

// What the player publishes: the rows of what sounds, loads or fades out,
// the master level, stalls, the latest failure. Records are never changed
// once published, so subscribers compare them by identity.

#include "library/library_document.h"
#include "playback/channel.h"
#include "util/problem.h"

#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// A playback failure ("file-missing" or "decode-failed", and "unknown" for
// a mixer with no room), with the track it concerns. A file cut short (its
// header claims more than it holds) plays what it has: its trouble is only a
// note, with the length that decoded and the length claimed.
struct Trouble : Problem {
    Ptr<Track> track;
    double cutToS = 0;
    double claimedS = 0;

    bool cutShort() const { return claimedS > 0; }
};

// What the desk shows of one channel (not every row has every field). What
// the key says (the pad of a voice, the preview, the scene of a lane) is
// read from the key; where the sound is in time is read as it plays
// (SoundReadings), not published.
struct ChannelRow {
    ChannelKey key;
    QString name;
    std::optional<Icon> icon;
    float volume = 1;
    std::optional<bool> loading; // missing on pad voices
    std::optional<ItemMeta> nowPlaying;
    int index = -1;
    bool paused = false;
    QString playlistId; // the playlist it plays (a playlist's own row, or a lane's)
    QString trackId;
    bool timeline = false;
    bool repeats = false;
    bool fading = false;

    // A pad's voice sounds once, to its end: it has no pause and no skip.
    bool oneShot() const { return key.kind == ChannelKey::Kind::PadVoice; }
};

using RowPtr = std::shared_ptr<const ChannelRow>;
using Rows = std::shared_ptr<const std::vector<RowPtr>>;

struct Stall {
    qint64 gapMs = 0;
    qint64 at = 0; // ms since 1970-01-01 UTC
};

struct PlayerState {
    OutputInfo output; // where the sound goes, and why none does
    Rows channels = std::make_shared<const std::vector<RowPtr>>();
    double master = 1;
    int glitches = 0;
    std::optional<Stall> lastStall;
    bool ready = false;
    bool suspended = false;
    std::optional<Trouble> trouble;
    bool allPaused = false;
};

} // namespace vorn
