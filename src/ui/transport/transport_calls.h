#pragma once

// What the transport bar asks of the player: the calls of its controls and
// the meters it polls. The window hands it the player's; tests hand it one
// that records.
//
// Threading: GUI thread.

#include "playback/channel_key.h"

#include <utility>

namespace vorn {

class Player;

class TransportCalls {
public:
    virtual ~TransportCalls() = default;
    virtual void setVolume(const ChannelKey& key, double level) = 0;
    virtual void pause(const ChannelKey& key) = 0;
    virtual void resume(const ChannelKey& key) = 0;
    virtual void skip(const ChannelKey& key) = 0;
    virtual void stop(const ChannelKey& key, double fadeS) = 0;
    virtual void setMaster(double level) = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void stopAll() = 0;
    // Highest sample since the last take (zero without sound).
    virtual float takePeak(const ChannelKey& key) = 0;
    virtual std::pair<float, float> takeMasterPeak() = 0;
};

// The player's own calls.
class PlayerCalls final : public TransportCalls {
public:
    explicit PlayerCalls(Player& player) : m_player(player) {}
    void setVolume(const ChannelKey& key, double level) override;
    void pause(const ChannelKey& key) override;
    void resume(const ChannelKey& key) override;
    void skip(const ChannelKey& key) override;
    void stop(const ChannelKey& key, double fadeS) override;
    void setMaster(double level) override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    float takePeak(const ChannelKey& key) override;
    std::pair<float, float> takeMasterPeak() override;

private:
    Player& m_player;
};

} // namespace vorn
