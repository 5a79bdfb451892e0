#pragma once

// What commands and the control hub need of the player: its latest state,
// its changes, and the calls a command makes. Every call is started and not
// waited for; its effect shows later in the player's state. The desk hands
// the hub a PlayerCommands over its one Player; tests hand it a recording fake.
//
// Threading: GUI thread only, like the player.

#include "library/library_document.h"
#include "playback/channel_key.h"
#include "playback/player_state.h"
#include "util/subscription.h"

#include <functional>

namespace vorn {
class Player;
}

namespace vorn::control {

// The stop fade of a channel stopped by a command.
inline constexpr double kDefaultStopFadeS = 1.0;

class CommandPlayer {
public:
    using Listener = std::function<void(const PlayerState&)>;

    virtual ~CommandPlayer() = default;

    virtual const PlayerState& playerState() const = 0;
    // Calls the listener at once and after every change of the player's state.
    [[nodiscard]] virtual Subscription follow(Listener listener) = 0;

    virtual void playScene(const Doc& lib, const Ptr<Scene>& scene) = 0;
    virtual void playPlaylist(const Doc& lib, const Ptr<Playlist>& playlist) = 0;
    virtual void playPad(const Doc& lib, const Ptr<Pad>& pad) = 0;
    // With the player's default stop fade.
    void stop(const ChannelKey& key) { stop(key, kDefaultStopFadeS); }
    virtual void stop(const ChannelKey& key, double fadeS) = 0;
    virtual void skip(const ChannelKey& key) = 0;
    virtual void pause(const ChannelKey& key) = 0;
    virtual void resume(const ChannelKey& key) = 0;
    virtual void setVolume(const ChannelKey& key, double level) = 0;
    virtual void preview(const Doc& lib, const Ptr<Track>& track) = 0;
    virtual void stopPreview() = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void stopAll() = 0;
    virtual void setMaster(double level) = 0;
};

// The desk's player as commands see it.
class PlayerCommands final : public CommandPlayer {
public:
    explicit PlayerCommands(Player& player) : m_player(player) {}

    const PlayerState& playerState() const override;
    Subscription follow(Listener listener) override;
    void playScene(const Doc& lib, const Ptr<Scene>& scene) override;
    void playPlaylist(const Doc& lib, const Ptr<Playlist>& playlist) override;
    void playPad(const Doc& lib, const Ptr<Pad>& pad) override;
    using CommandPlayer::stop;
    void stop(const ChannelKey& key, double fadeS) override;
    void skip(const ChannelKey& key) override;
    void pause(const ChannelKey& key) override;
    void resume(const ChannelKey& key) override;
    void setVolume(const ChannelKey& key, double level) override;
    void preview(const Doc& lib, const Ptr<Track>& track) override;
    void stopPreview() override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    void setMaster(double level) override;

private:
    Player& m_player;
};

} // namespace vorn::control
