#pragma once

// What the views read of the sound between the player's published states,
// at the transport bar's frame rate: the meters (the highest sample since
// the last take) and where each channel is in what it plays. Both come from
// what the audio side writes (the peaks and the audio clock), so reading
// them republishes nothing and wakes nobody else.
//
// Threading: GUI thread.

#include "playback/channel_key.h"

#include <optional>
#include <utility>

namespace vorn {

struct ChannelTimes {
    double positionS = 0;
    double durationS = 0;
    bool operator==(const ChannelTimes&) const = default;
};

class SoundReadings {
public:
    virtual ~SoundReadings() = default;
    // Highest sample since the last take, after the channel's level; zero without sound.
    virtual float takePeak(const ChannelKey& key) = 0;
    // Left and right, after the limiter.
    virtual std::pair<float, float> takeMasterPeak() = 0;
    // Where the channel's sound is and how long it is; none while the key has no channel.
    virtual std::optional<ChannelTimes> times(const ChannelKey& key) const = 0;
};

} // namespace vorn
