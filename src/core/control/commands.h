#pragma once

// What sounds, read from the player's rows, and the stop of a whole scene.
// Rows are read by their typed key, never by their text id, so scene and
// playlist ids of any characters work.
//
// Threading: GUI thread (stopScene calls the player); the rest is pure.

#include "control/command_player.h"
#include "playback/player_state.h"

#include <QSet>
#include <QString>

#include <vector>

namespace vorn {
class Player;
}

namespace vorn::control {

// The scenes with a lane row and the playlists with a row of their own (a
// lane that plays a playlist counts for its scene, not for the playlist),
// and the pads with a voice. Rows that load or fade out count; the preview
// counts for nothing.
struct SoundingSets {
    QSet<QString> scenes;
    QSet<QString> playlists;
    QSet<QString> pads;
    bool operator==(const SoundingSets&) const = default;
};

SoundingSets soundingSets(const std::vector<RowPtr>& channels);
SoundingSets soundingSets(const Rows& channels);

// The keys of every lane row of the scene, fading ones included.
std::vector<ChannelKey> sceneLaneKeys(const PlayerState& state, const QString& sceneId);

// Stops every lane row of the scene in the state with the player's default
// stop fade; lanes that already fade out are told again.
void stopScene(CommandPlayer& player, const PlayerState& state, const QString& sceneId);
void stopScene(Player& player, const PlayerState& state, const QString& sceneId);

} // namespace vorn::control
