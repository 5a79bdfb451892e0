#pragma once

// The one door through which the desk acts on what sounds. A mouse click, a
// key in a view, a shortcut, a MIDI pad and a remote button all end in run():
// a command of the catalogue with its target and an optional value, run once
// through runBinding against the library and the player state its caller
// saw, so "stop when it sounds, else start" is decided in one place. Beside
// it, the calls of one channel that a strip of the transport bar makes, and
// the library's preview.
//
// Threading: GUI thread only, like the player behind it.

#include "control/command_keys.h"
#include "control/command_player.h"
#include "control/commands.h"

#include <functional>
#include <optional>

namespace vorn::control {

// A command of the catalogue by id, its target's id (for commands with a
// target) and the control's value (for "master.set").
struct DeskCommand {
    CommandId id = CommandId::TransportStop;
    QString target;
    std::optional<double> value;
};

// The binding a DeskCommand stands for: its command name with the target as
// the `id` argument.
Binding bindingOf(const DeskCommand& command);

class DeskCommands {
public:
    using Document = std::function<Doc()>;

    // document: the library the desk holds now.
    DeskCommands(CommandPlayer& player, Document document);

    CommandPlayer& player() const { return m_player; }
    const PlayerState& playerState() const { return m_player.playerState(); }
    Doc document() const { return m_document ? m_document() : Doc(); }

    // Runs a binding against the library and the player state the caller
    // last saw, with the control's value and the on-air handle; true when a
    // command ran. Every surface's press comes through here.
    bool run(const Binding& binding, const Doc& lib, const PlayerState& seen, std::optional<double> value = {},
             const AirHandle* air = nullptr);
    // A command on the current library and the player's latest state.
    bool run(const DeskCommand& command);

    // Where a scene lane's level is kept: the desk stores it in the scene.
    using LaneLevelStore = std::function<void(const QString& sceneId, const QString& laneId, double level)>;
    void setLaneLevelStore(LaneLevelStore store) { m_storeLaneLevel = std::move(store); }

    // The calls of one channel (a strip's fader, pause, skip and stop). A
    // lane's level is the scene's: moved here, it is also stored, so the
    // lane's slider shows it and the next start plays at it.
    void setVolume(const ChannelKey& key, double level);
    void pause(const ChannelKey& key) { m_player.pause(key); }
    void resume(const ChannelKey& key) { m_player.resume(key); }
    void skip(const ChannelKey& key) { m_player.skip(key); }
    void stop(const ChannelKey& key, double fadeS) { m_player.stop(key, fadeS); }
    // The library's preview of a track.
    void preview(const Doc& lib, const Ptr<Track>& track) { m_player.preview(lib, track); }
    void stopPreview() { m_player.stopPreview(); }

private:
    CommandPlayer& m_player;
    Document m_document;
    LaneLevelStore m_storeLaneLevel;
};

} // namespace vorn::control
