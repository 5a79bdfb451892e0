#pragma once

// What a bound control shows, the catalogue a user or a remote picks
// commands from (built afresh from the library on every call), the
// difference of two catalogues, and the one-line description of a binding
// that the settings show.
//
// Threading: pure functions.

#include "control/command_keys.h"
#include "control/commands.h"

#include <optional>
#include <vector>

namespace vorn::control {

// What a bound control shows: a label, the target's icon (none when it has
// none), whether it is lit, and for the master commands the master volume.
struct ControlDisplay {
    QString label;
    std::optional<Icon> icon;
    bool active = false;
    std::optional<double> value;
};

// Icons are values inside shared records, compared by content; two copies
// of one record's icon share their text and compare at once.
bool sameIcon(const std::optional<Icon>& a, const std::optional<Icon>& b);
// True when both are none, or both exist and agree in active, value, label and icon.
bool sameDisplay(const std::optional<ControlDisplay>& a, const std::optional<ControlDisplay>& b);

// Nothing for an unknown command or a target that is gone.
std::optional<ControlDisplay> displayOf(const Binding& binding, const LibraryDocument& lib, const PlayerState& state,
                                        const AirHandle* air);
// The same with the command's definition and target already looked up and
// the sounding sets already read (the hub keeps them per library).
std::optional<ControlDisplay> displayOf(const Binding& binding, const CommandDef* def, const Target& target,
                                        const SoundingSets& sounding, const PlayerState& state, const AirHandle* air);
// The parts of a display that follow the player and the broadcaster.
bool activeOf(const CommandDef& def, const Target& target, const SoundingSets& sounding, const PlayerState& state,
              const AirHandle* air);
std::optional<double> valueOf(const CommandDef& def, const PlayerState& state);

struct CatalogueItem {
    QString key;
    QString command;
    json::object args;
    QString label;
    QString group; // "Scenes", "Playlists", "Pads", "Transport"
    std::optional<Icon> icon;
    // Only with state:
    bool active = false;
    std::optional<double> value;
};

// One "scene.toggle" per scene, one "playlist.toggle" per playlist, one
// "pad.fire" per pad, in library order, then "Pause all", "Stop all",
// "Master up", "Master down" and "On air".
std::vector<CatalogueItem> catalogueItems(const LibraryDocument& lib);
// The catalogue with each item's `active` and `value` as its display shows them.
std::vector<CatalogueItem> catalogueWithState(const LibraryDocument& lib, const PlayerState& state,
                                              const AirHandle* air);

struct ChangedItem {
    QString key;
    bool active = false;
    std::optional<double> value;
    QString label;
    std::optional<Icon> icon;
};

// The current items whose previous twin (same key) differs in active, value,
// label or icon, in current order. Items without a twin are left out.
std::vector<ChangedItem> changedItems(const std::vector<CatalogueItem>& previous,
                                      const std::vector<CatalogueItem>& current);

// "Storm", "Play Storm", "Skip Evening", "Play or stop a scene (gone)",
// "Master up", "Master volume", "On air", "Pause all", "Stop all", "Nothing".
QString describeBinding(const LibraryDocument& lib, const Binding& binding);

} // namespace vorn::control
