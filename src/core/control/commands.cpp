/*
 * Finds the record a binding acts on, works out what sounds from the player's rows, and turns the
 * binding into calls on the player or the broadcast handle. runBinding looks up the definition
 * first, then either resolves a target and hands over to runOnTarget, or handles the commands
 * without a target itself. Toggles decide between play and stop from the state passed in the
 * context, so the outcome depends on how recent that state is.
 */
#include "control/commands.h"

#include <algorithm>
#include <cmath>

namespace vorn::control {

namespace {

// id() and name() return references, so their fallback must outlive the call; a temporary string
// would leave the caller with a dangling reference.
const QString& emptyText() {
    static const QString empty;
    return empty;
}

// QHash::insert would replace an earlier entry, so the contains test is what makes the first of
// two records with one id win, in step with findTarget.
template <typename T> void indexFirst(QHash<QString, Ptr<T>>& index, const List<T>& list) {
    index.reserve(qsizetype(sizeOf(list)));
    for (const auto& item : *list)
        if (!index.contains(item->id))
            index.insert(item->id, item);
}

} // namespace

// The reference points into the record itself and is good only as long as that record is kept
// alive.
const QString& Target::id() const {
    return scene ? scene->id : playlist ? playlist->id : pad ? pad->id : emptyText();
}

const QString& Target::name() const {
    return scene ? scene->name : playlist ? playlist->name : pad ? pad->name : emptyText();
}

const Icon& Target::icon() const {
    static const Icon none;
    return scene ? scene->icon : playlist ? playlist->icon : pad ? pad->icon : none;
}

Target findTarget(const LibraryDocument& lib, const CommandDef& def, const QString& id) {
    switch (def.target) {
    case TargetKind::Scene: return {findById(lib.scenes, id), nullptr, nullptr};
    case TargetKind::Playlist: return {nullptr, findById(lib.playlists, id), nullptr};
    case TargetKind::Pad: return {nullptr, nullptr, findById(lib.board, id)};
    case TargetKind::None: break;
    }
    return {};
}

TargetIndex::TargetIndex(const LibraryDocument& lib) {
    indexFirst(m_scenes, lib.scenes);
    indexFirst(m_playlists, lib.playlists);
    indexFirst(m_pads, lib.board);
}

// value() gives a null pointer for an id that is not in the hash, so the Target then tests false
// just as after a failed findTarget.
Target TargetIndex::find(const CommandDef& def, const QString& id) const {
    switch (def.target) {
    case TargetKind::Scene: return {m_scenes.value(id), nullptr, nullptr};
    case TargetKind::Playlist: return {nullptr, m_playlists.value(id), nullptr};
    case TargetKind::Pad: return {nullptr, nullptr, m_pads.value(id)};
    case TargetKind::None: break;
    }
    return {};
}

std::optional<Icon> iconOrNull(const Icon& icon) {
    // An icon with neither colour nor image still counts as one when its extra part holds
    // something.
    if (!icon.color && !icon.image && icon.extra.empty())
        return std::nullopt;
    return icon;
}

// Sets drop repeats, so a scene with three lane rows appears once. Null rows are skipped.
SoundingSets soundingSets(const std::vector<RowPtr>& channels) {
    SoundingSets sets;
    for (const auto& row : channels) {
        if (!row)
            continue;
        switch (row->key.kind) {
        case ChannelKey::Kind::Lane: sets.scenes.insert(row->key.sceneId()); break;
        case ChannelKey::Kind::Playlist: sets.playlists.insert(row->key.first); break;
        case ChannelKey::Kind::PadVoice: sets.pads.insert(row->key.padId()); break;
        default: break;
        }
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
    // The keys are copied out before the first stop, so a state change caused by one stop cannot
    // disturb the walk over the rows.
    for (const auto& key : sceneLaneKeys(state, sceneId))
        player.stop(key);
}

namespace {

// Needs a target that is not empty: with neither scene nor playlist set it goes on to the pad
// without a test. runBinding checks this before the call.
bool runOnTarget(const CommandDef& def, const Target& target, const RunContext& c) {
    const CommandId command = def.id;
    if (target.scene) {
        // Rows that fade out still count as sounding, so a toggle during the fade stops the scene
        // again and does not restart it.
        const bool sounds = soundingSets(c.state.channels).scenes.contains(target.scene->id);
        if (command == CommandId::SceneStop || (command == CommandId::SceneToggle && sounds))
            stopScene(c.player, c.state, target.scene->id);
        else
            c.player.playScene(c.lib, target.scene);
        return true;
    }
    if (target.playlist) {
        const ChannelKey key = ChannelKey::playlist(target.playlist->id);
        if (command == CommandId::PlaylistSkip) {
            c.player.skip(key);
        } else if (command == CommandId::PlaylistStop
                   || (command == CommandId::PlaylistToggle
                       && soundingSets(c.state.channels).playlists.contains(key.first))) {
            c.player.stop(key);
        } else {
            c.player.playPlaylist(c.lib, target.playlist);
        }
        return true;
    }
    c.player.playPad(c.lib, target.pad);
    return true;
}

bool setMaster(const RunContext& c, double level) {
    // Must come before the clamp, because NaN compares false with both bounds and would pass
    // through it. A finite level is limited: 0.98 plus a step of 0.05 gives 1.03 and is set as
    // 1.0.
    if (!std::isfinite(level))
        return false;
    c.player.setMaster(std::clamp(level, 0.0, 1.0));
    return true;
}

} // namespace

bool runBinding(const Binding& binding, const RunContext& c) {
    const CommandDef* def = findCommand(binding.command);
    if (!def)
        return false;
    if (def->hasTarget()) {
        if (!c.lib)
            return false;
        const Target target = findTarget(*c.lib, *def, argId(binding));
        return target && runOnTarget(*def, target, c);
    }
    switch (def->id) {
    case CommandId::TransportPause:
        if (c.state.allPaused)
            c.player.resumeAll();
        else
            c.player.pauseAll();
        return true;
    case CommandId::TransportStop:
        c.player.stopAll();
        return true;
    case CommandId::BroadcastToggle:
        if (!c.air || !c.air->toggle)
            return false;
        c.air->toggle();
        return true;
    case CommandId::MasterNudge:
        // A missing delta counts as 0 and sets the present level again, with true as the result. A
        // delta that is not a number arrives as NaN, makes the sum NaN and is refused by
        // setMaster.
        return setMaster(c, c.state.master + argNumber(binding.args, "delta").value_or(0.0));
    case CommandId::MasterSet: {
        // The live value of the control goes before a level stored in the binding; with neither,
        // nothing runs.
        const auto level = c.value ? c.value : argNumber(binding.args, "value");
        return level && setMaster(c, *level);
    }
    // Commands with a target have already returned above.
    default: return false;
    }
}

} // namespace vorn::control
