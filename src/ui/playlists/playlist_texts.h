#pragma once

// What the playlists view says about a playlist: its status line, its length,
// the shown volume and crossfade. Values read from a file may be out of range
// (a volume of 1.7, a crossfade of -1): they are clamped here, for showing
// only, and never written back.

#include "library/library_document.h"

#include <QString>

namespace vorn {

// The sum of the tracks' durations in whole seconds; tracks without one, ids
// not in the library and durations that are not positive numbers count 0.
qint64 playlistSeconds(const Playlist& playlist, const TrackTable& tracks);

// "Playing" while it sounds; otherwise "3 tracks, 7:30, loops, 2 s crossfade"
// (the length only when not 0, "loops" only when it loops, the crossfade only
// when above 0).
QString playlistStatus(const Playlist& playlist, const TrackTable& tracks, bool sounding);

// "12 tracks, 41:05" (the length only when not 0).
QString playlistCountLine(const Playlist& playlist, const TrackTable& tracks);

// The level as a whole percentage, clamped to 0 … 100: "80%".
QString volumeText(double level);
// The seconds as a JSON writer writes them, then " s": "0 s", "2.5 s", "3.3 s".
// Negative or not a number: "0 s".
QString crossfadeText(double seconds);

// The entry's title on one line as shown (shownLine), or "missing track" when
// the track is gone or has no title.
QString entryTitle(const TrackTable& tracks, const QString& trackId, bool* missing = nullptr);

} // namespace vorn
