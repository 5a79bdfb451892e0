#pragma once

// What a play will do, read from the library before anything sounds: the
// channel it takes, the row the desk shows while it loads, its items with
// their files, levels and times. Pure functions of the document and the
// request: no audio, no waiting, so a scene is read once, whole, before any
// of it decodes.

#include "playback/player_state.h"

#include <optional>
#include <vector>

namespace vorn {

struct PlaylistPlayOptions {
    double fadeInS = 1.5;
    std::optional<ChannelKey> channel; // "pl-" and the playlist's id by default
    std::optional<float> volume;
    std::optional<bool> loop;
    std::optional<double> at;
    std::optional<QString> name;
};

struct TrackPlayOptions {
    ChannelKey channel;
    float volume = 0.6f;
    bool loop = true;
    double fadeInS = 1.5;
    std::optional<Icon> icon;
};

struct LanePlayOptions {
    ChannelKey channel;
    std::optional<double> at; // audio-clock start; none means now
    double length = 0;        // the timeline's length at least
    QString name = QStringLiteral("Lane");
};

// One sound of a plan: its track, its file (none when the track's folder is
// gone from the library), what the desk shows of it, and its place on a
// timeline.
struct PlannedItem {
    Ptr<Track> track;
    std::optional<QString> path;
    ItemMeta meta;
    double at = 0;
};

struct ChannelPlan {
    ChannelRow row;         // as published while the play loads
    ChannelOptions channel; // key, name, level, loop, crossfade
    bool timeline = false;  // items placed in time rather than queued
    double length = 0;      // of the timeline, at least
    double fadeInS = 0;
    // The start on the audio clock; none means now. In a scene's plan, the
    // seconds after the scene's common start.
    std::optional<double> at;
    std::vector<PlannedItem> items;
};

struct PadPlan {
    ChannelRow row; // the voice's row, its key made when it fires
    Ptr<Track> track;
    std::optional<QString> path;
    PadMode mode = PadMode::Overlap;
    float level = 1;
};

// The lane's name, else the first named item of its clips, else empty.
QString laneOwnName(const LibraryDocument& doc, const Lane& lane);
// laneOwnName, else "Lane".
QString laneDisplayName(const LibraryDocument& doc, const Lane& lane);

// The playlist's tracks that are in the library, in order, queued.
ChannelPlan planPlaylist(const LibraryDocument& doc, const Playlist& playlist, const PlaylistPlayOptions& options = {});
// One track on the given channel.
ChannelPlan planTrack(const LibraryDocument& doc, const Track& track, const TrackPlayOptions& options);
// The library preview: level 0.9, once, no fade-in.
ChannelPlan planPreview(const LibraryDocument& doc, const Track& track);
// A lane of track clips on a timeline.
ChannelPlan planLane(const LibraryDocument& doc, const Lane& lane, const LanePlayOptions& options);
// The level a lane of a scene plays at, 0..1: its own volume, else for a
// lane that plays a playlist that playlist's level (the default playlist
// level when the playlist is gone), else the lane default of 0.6.
float laneLevel(const LibraryDocument& doc, const Lane& lane);
// Every lane of the scene that can sound, in order: a lane holding a playlist
// as that playlist (passed over when it is gone), a lane of track clips as a
// timeline as long as the scene at least. Times count from the scene's start.
std::vector<ChannelPlan> planScene(const LibraryDocument& doc, const Scene& scene);
// None when the pad's track is no longer in the library.
std::optional<PadPlan> planPad(const LibraryDocument& doc, const Pad& pad);

} // namespace vorn
