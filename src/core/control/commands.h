#pragma once

// Running a bound command against the player and the library: the
// command's target, what sounds (read from the player's rows by their typed
// key, never by their text id, so ids of any characters work), the stop of
// a whole scene, and runBinding.
//
// Threading: GUI thread (stopScene and runBinding call the player); the
// rest is pure.

#include "control/command_keys.h"
#include "control/command_player.h"
#include "playback/player_state.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vorn::control {

// The scene, playlist or pad a command acts on; all null when there is none.
struct Target {
    Ptr<Scene> scene;
    Ptr<Playlist> playlist;
    Ptr<Pad> pad;

    explicit operator bool() const { return scene || playlist || pad; }
    const QString& id() const;
    const QString& name() const;
    const Icon& icon() const;
};

// The first record with that id in the collection the command targets.
Target findTarget(const LibraryDocument& lib, const CommandDef& def, const QString& id);

// findTarget by hash instead of a walk, for callers that look up many
// bindings of one library (the hub). The first record of an id wins, as with
// findTarget.
class TargetIndex {
public:
    TargetIndex() = default;
    explicit TargetIndex(const LibraryDocument& lib);
    Target find(const CommandDef& def, const QString& id) const;

private:
    QHash<QString, Ptr<Scene>> m_scenes;
    QHash<QString, Ptr<Playlist>> m_playlists;
    QHash<QString, Ptr<Pad>> m_pads;
};

// An icon that holds nothing (a record without an icon) is none.
std::optional<Icon> iconOrNull(const Icon& icon);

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

// The view of the on-air broadcast that commands get: its status ("live"
// while on air) and the operation that goes on air, or off.
struct AirHandle {
    QString status;
    std::function<void()> toggle;
};

struct RunContext {
    Doc lib;
    CommandPlayer& player;
    // The state the caller last saw: toggles read what sounds from it, not from a fresh query.
    const PlayerState& state;
    // The control's value, for "master.set".
    std::optional<double> value;
    const AirHandle* air = nullptr;
};

// Runs the binding's command; false when there was nothing to run: an
// unknown command, a target that is gone, no on-air handle, a "master.set"
// without a level, or a level or step that is not a finite number.
bool runBinding(const Binding& binding, const RunContext& context);

} // namespace vorn::control
