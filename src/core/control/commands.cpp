#include "control/commands.h"

#include "playback/player.h"

namespace vorn::control {

SoundingSets soundingSets(const std::vector<RowPtr>& channels) {
    SoundingSets sets;
    for (const auto& row : channels) {
        if (!row)
            continue;
        switch (row->key.kind) {
        case ChannelKey::Kind::Lane: sets.scenes.insert(row->key.sceneId()); break;
        case ChannelKey::Kind::Playlist: sets.playlists.insert(row->key.first); break;
        default: break;
        }
        if (!row->padId.isEmpty())
            sets.pads.insert(row->padId);
    }
    return sets;
}

SoundingSets soundingSets(const Rows& channels) {
    return channels ? soundingSets(*channels) : SoundingSets{};
}

std::vector<ChannelKey> sceneLaneKeys(const PlayerState& state, const QString& sceneId) {
    std::vector<ChannelKey> keys;
    if (!state.channels)
        return keys;
    for (const auto& row : *state.channels)
        if (row && row->key.kind == ChannelKey::Kind::Lane && row->key.sceneId() == sceneId)
            keys.push_back(row->key);
    return keys;
}

void stopScene(CommandPlayer& player, const PlayerState& state, const QString& sceneId) {
    for (const auto& key : sceneLaneKeys(state, sceneId))
        player.stop(key);
}

void stopScene(Player& player, const PlayerState& state, const QString& sceneId) {
    for (const auto& key : sceneLaneKeys(state, sceneId))
        player.stop(key);
}

} // namespace vorn::control
