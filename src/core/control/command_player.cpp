/*
 * Passes each command call straight on to the one Player held by reference, which has to outlive
 * this object, and adds no checks or state of its own.
 */
#include "control/command_player.h"

#include "playback/player.h"

namespace vorn::control {

// The player's plays are tasks that start at once; commands do not wait for
// them, and a task dropped unfinished runs on by itself.

const PlayerState& PlayerCommands::playerState() const { return m_player.state(); }
// The subscription is handed to the caller and not kept here, so how long the listener is followed
// is up to whoever holds it.
Subscription PlayerCommands::follow(Listener listener) { return m_player.subscribe(std::move(listener)); }
void PlayerCommands::playScene(const Doc& lib, const Ptr<Scene>& scene) { m_player.playScene(lib, scene); }
void PlayerCommands::playPlaylist(const Doc& lib, const Ptr<Playlist>& playlist) {
    m_player.playPlaylist(lib, playlist);
}
void PlayerCommands::playPad(const Doc& lib, const Ptr<Pad>& pad) { m_player.playPad(lib, pad); }
// The one-argument stop of the base class arrives here with kDefaultStopFadeS. The
// using-declaration in the class keeps that overload visible beside this override, which would
// otherwise hide it.
void PlayerCommands::stop(const ChannelKey& key, double fadeS) { m_player.stop(key, fadeS); }
void PlayerCommands::pause(const ChannelKey& key) { m_player.pause(key); }
void PlayerCommands::resume(const ChannelKey& key) { m_player.resume(key); }
void PlayerCommands::setVolume(const ChannelKey& key, double level) { m_player.setVolume(key, level); }
void PlayerCommands::preview(const Doc& lib, const Ptr<Track>& track) { m_player.preview(lib, track); }
void PlayerCommands::stopPreview() { m_player.stopPreview(); }
void PlayerCommands::skip(const ChannelKey& key) { m_player.skip(key); }
void PlayerCommands::pauseAll() { m_player.pauseAll(); }
void PlayerCommands::resumeAll() { m_player.resumeAll(); }
void PlayerCommands::stopAll() { m_player.stopAll(); }
void PlayerCommands::setMaster(double level) { m_player.setMaster(level); }

} // namespace vorn::control
