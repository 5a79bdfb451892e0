#pragma once

// What a channel is for: a playlist, one lane of a scene, one voice of a pad,
// or the library preview. The player, the engine's table and the control
// surfaces address channels by it. Its text form ("pl-…", "sc-…-…",
// "pad-…-…", "preview") is made only where a channel leaves the core
// (published rows, the remote protocol) and is never taken apart again, so
// ids of any characters work.

#include <QHashFunctions>
#include <QString>

#include <cstddef>

namespace vorn {

struct ChannelKey {
    // None: a channel made outside the table (tests, a one-off).
    enum class Kind : unsigned char { None, Playlist, Lane, PadVoice, Preview };
    Kind kind = Kind::None;
    QString first;  // the playlist's, the scene's or the pad's id
    QString second; // the lane's id, or the voice's own

    static ChannelKey playlist(QString playlistId) { return {Kind::Playlist, std::move(playlistId), {}}; }
    static ChannelKey lane(QString sceneId, QString laneId) { return {Kind::Lane, std::move(sceneId), std::move(laneId)}; }
    static ChannelKey padVoice(QString padId, QString voiceId) {
        return {Kind::PadVoice, std::move(padId), std::move(voiceId)};
    }
    static ChannelKey preview() { return {Kind::Preview, {}, {}}; }

    bool isNone() const { return kind == Kind::None; }
    // The scene of a lane, the pad of a voice; empty for other kinds.
    QString sceneId() const { return kind == Kind::Lane ? first : QString(); }
    QString padId() const { return kind == Kind::PadVoice ? first : QString(); }

    // "pl-<playlist>", "sc-<scene>-<lane>", "pad-<pad>-<voice>", "preview"; empty for None.
    QString toString() const;

    bool operator==(const ChannelKey&) const = default;
};

inline std::size_t qHash(const ChannelKey& key, std::size_t seed = 0) noexcept {
    return qHashMulti(seed, int(key.kind), key.first, key.second);
}

} // namespace vorn
