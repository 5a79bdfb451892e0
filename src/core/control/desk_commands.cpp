#include "control/desk_commands.h"

#include "util/json.h"

#include <algorithm>
#include <cmath>

namespace vorn::control {

Binding bindingOf(const DeskCommand& command) {
    Binding binding;
    for (const CommandDef& def : commandTable())
        if (def.id == command.id) {
            binding.command = def.command;
            // A target handed to a command that takes none is dropped.
            if (def.hasTarget())
                binding.args = json::object{{"id", toJsonString(command.target)}};
            break;
        }
    // An id the table lacks leaves the binding default-constructed.
    return binding;
}

DeskCommands::DeskCommands(CommandPlayer& player, Document document)
    : m_player(player), m_document(std::move(document)) {}

bool DeskCommands::run(const Binding& binding, const Doc& lib, const PlayerState& seen, std::optional<double> value,
                       const AirHandle* air) {
    return runBinding(binding, RunContext{lib, m_player, seen, value, air});
}

void DeskCommands::setVolume(const ChannelKey& key, double level) {
    if (!std::isfinite(level))
        return;
    // The key may be a row's, and the row is replaced by the change.
    const ChannelKey held = key;
    m_player.setVolume(held, level);
    if (held.kind == ChannelKey::Kind::Lane && m_storeLaneLevel)
        m_storeLaneLevel(held.first, held.second, std::clamp(level, 0.0, 1.0));
}

bool DeskCommands::run(const DeskCommand& command) {
    // No on-air handle is passed here, so air is null.
    return run(bindingOf(command), document(), m_player.playerState(), command.value);
}

} // namespace vorn::control
