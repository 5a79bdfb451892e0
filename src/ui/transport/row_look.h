#pragma once

// How the transport bar draws one row of the player: its kind, its tone,
// its texts, its buttons and the fade of its stop, and the texts of the
// master section. Pure functions of the row, so the table of row kinds can
// be checked without widgets.
//
// Threading: any.

#include "playback/player_state.h"
#include "playback/sound_readings.h"

#include <QString>

#include <optional>

namespace vorn {

// A scene lane of track clips, a lane playing a playlist and a playlist look
// the same to the player; the bar tells them apart by the row's fields.
bool isLaneOfClips(const ChannelRow& row);
// Drawn in loop-tone: a repeating lane of clips, or any row that is none of
// a playlist row, a pad voice, a started preview or a lane of clips (so the
// preview while it loads).
bool isLoopRow(const ChannelRow& row);
bool isLoading(const ChannelRow& row);
bool isPreview(const ChannelRow& row);

// The second line under the name.
QString secondLine(const ChannelRow& row);
// "m:ss / m:ss" in whole seconds; a position past the duration stays as it is.
QString timeText(const ChannelTimes& times);
// The bar's fill, 0..1: empty without a duration, full past it.
double progressOf(const ChannelTimes& times);

bool hasPauseButton(const ChannelRow& row);
bool hasSkipButton(const ChannelRow& row);
// 0.15 s for the preview, 1 s for the rest.
double stopFadeS(const ChannelRow& row);

// The stall counter's tooltip, with the last stall's gap and local time.
QString stallText(const std::optional<Stall>& last);
// "1.5 s" from 1000 ms on, else "250 ms".
QString gapText(qint64 gapMs);

inline constexpr const char* kSilenceText =
    "Silence. Play a scene, a playlist or a pad, or preview a track from the library.";
inline constexpr const char* kHeldText = "Audio is held until you click or press a key anywhere in Vorn.";

} // namespace vorn
