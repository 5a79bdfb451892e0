/*
 * Turns library objects into plans that hold everything a play needs, with levels settled, names
 * chosen and file paths looked up, so that the player can decode and start without going back to
 * the document. planScene hands each lane to planLane or planPlaylist, and planPreview is
 * planTrack with fixed options. The planners for playlists, tracks and lanes build their items
 * with itemOf and their row with loadingRow. What the library no longer has is mostly passed over
 * in silence, but a track whose file cannot be located stays in the plan with an empty path, which
 * the player reports.
 */
#include "playback/play_plan.h"

#include "library/library_basics.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The path may be empty. The item is kept all the same, so the player can name the track in its
// trouble instead of losing it here.
PlannedItem itemOf(const LibraryDocument& doc, const Ptr<Track>& track, QString clipId = {}, double at = 0) {
    return {track, trackPath(doc, *track), ItemMeta{track->title, track->artist, track->id, std::move(clipId)}, at};
}

// The loading mark stays until the channel sounds. Meanwhile Player::release reads it to tell a
// play still on its way from one that is over.
ChannelRow loadingRow(const ChannelKey& key, const QString& name, float level) {
    ChannelRow r;
    r.key = key;
    r.name = name;
    r.volume = level;
    r.loading = true;
    return r;
}

} // namespace

QString laneOwnName(const LibraryDocument& doc, const Lane& lane) {
    if (!lane.name.isEmpty())
        return lane.name;
    // A clip whose item is gone or nameless is passed over, so clips of a missing track and then
    // "Rain" name the lane "Rain".
    for (const auto& clip : *lane.clips) {
        QString name;
        if (clip->kind == QLatin1String("playlist")) {
            if (const auto p = findById(doc.playlists, clip->refId))
                name = p->name;
        } else if (const auto t = doc.tracks->find(clip->refId)) {
            name = t->title;
        }
        if (!name.isEmpty())
            return name;
    }
    return {};
}

QString laneDisplayName(const LibraryDocument& doc, const Lane& lane) {
    QString name = laneOwnName(doc, lane);
    return name.isEmpty() ? QStringLiteral("Lane") : name;
}

// Each option that is set wins over the playlist's own value. That is how planScene plays a
// playlist under a lane's key, level and name, while the row still carries the playlist's id, by
// which Player::syncPlaylists finds it.
ChannelPlan planPlaylist(const LibraryDocument& doc, const Playlist& playlist, const PlaylistPlayOptions& o) {
    ChannelPlan plan;
    const ChannelKey key = o.channel.value_or(ChannelKey::playlist(playlist.id));
    const float level = o.volume.value_or(float(playlist.level()));
    const QString name = o.name.value_or(playlist.name);
    plan.row = loadingRow(key, name, level);
    plan.row.playlistId = playlist.id;
    plan.row.icon = playlist.icon;
    plan.channel = {key, name, level, o.loop.value_or(playlist.loop), playlist.crossfade()};
    plan.fadeInS = o.fadeInS;
    plan.at = o.at;
    for (const QString& trackId : playlist.trackIds)
        if (const auto track = doc.tracks->find(trackId))
            plan.items.push_back(itemOf(doc, track)); // ids not in the library pass without a word
    return plan;
}

ChannelPlan planTrack(const LibraryDocument& doc, const Track& track, const TrackPlayOptions& o) {
    ChannelPlan plan;
    plan.row = loadingRow(o.channel, track.title, o.volume);
    plan.row.trackId = track.id;
    // The caller's icon comes first, then the track's cover, then none.
    plan.row.icon = o.icon ? o.icon : (track.cover ? std::optional<Icon>(Icon::ofImage(*track.cover)) : std::nullopt);
    plan.channel = {o.channel, track.title, o.volume, o.loop, 0};
    plan.fadeInS = o.fadeInS;
    // A track outside the library is copied, so the plan owns what it holds and does not depend on
    // the caller's reference.
    if (const auto known = doc.tracks->find(track.id))
        plan.items.push_back(itemOf(doc, known));
    else
        plan.items.push_back(itemOf(doc, std::make_shared<const Track>(track)));
    return plan;
}

ChannelPlan planPreview(const LibraryDocument& doc, const Track& track) {
    return planTrack(doc, track, TrackPlayOptions{ChannelKey::preview(), 0.9f, false, 0, std::nullopt});
}

namespace {

// Points into the lane's own clip list, so it is good only while that list lives. Null means a
// lane without a playlist clip.
const Ptr<Clip>* playlistClipOf(const Lane& lane) {
    const auto it = std::find_if(lane.clips->begin(), lane.clips->end(),
                                 [](const Ptr<Clip>& c) { return c->kind == QLatin1String("playlist"); });
    return it == lane.clips->end() ? nullptr : &*it;
}

float clampedLevel(double level, double otherwise) {
    // The finite check has to come first: comparisons with NaN are false, so clamp would let it
    // through. 1.4 gives 1, and NaN gives the fallback.
    return float(std::clamp(std::isfinite(level) ? level : otherwise, 0.0, 1.0));
}

} // namespace

float laneLevel(const LibraryDocument& doc, const Lane& lane) {
    constexpr double kLaneDefault = 0.6;
    if (lane.volume)
        return clampedLevel(*lane.volume, kLaneDefault);
    if (const auto* clip = playlistClipOf(lane)) {
        const auto playlist = findById(doc.playlists, (*clip)->refId);
        return clampedLevel(playlist ? playlist->level() : Playlist{}.level(), kLaneDefault);
    }
    return float(kLaneDefault);
}

ChannelPlan planLane(const LibraryDocument& doc, const Lane& lane, const LanePlayOptions& o) {
    ChannelPlan plan;
    const float level = laneLevel(doc, lane);
    const bool loop = lane.loop.value_or(false);
    plan.row = loadingRow(o.channel, o.name, level);
    plan.row.timeline = true;
    plan.row.repeats = loop;
    plan.channel = {o.channel, o.name, level, loop, 0};
    plan.timeline = true;
    plan.length = o.length;
    plan.at = o.at;
    // Each item keeps its clip's id and start, so two clips of one track stay apart. A clip that
    // refers to no known track is left out.
    for (const auto& clip : *lane.clips)
        if (const auto track = doc.tracks->find(clip->refId))
            plan.items.push_back(itemOf(doc, track, clip->id, clip->at));
    return plan;
}

std::vector<ChannelPlan> planScene(const LibraryDocument& doc, const Scene& scene) {
    std::vector<ChannelPlan> plans;
    // Measured once and given to every timeline lane, so a lane with little on it still lasts as
    // long as the scene.
    const double length = sceneLength(doc, scene);
    for (const auto& lane : *scene.lanes) {
        const ChannelKey key = ChannelKey::lane(scene.id, lane->id);
        const QString name = laneDisplayName(doc, *lane);
        // The first playlist clip decides for the whole lane; its other clips do not enter the
        // plan.
        const Ptr<Clip>* playlistClip = playlistClipOf(*lane);
        if (!playlistClip) {
            plans.push_back(planLane(doc, *lane, LanePlayOptions{key, 0.0, length, name}));
            continue;
        }
        const auto playlist = findById(doc.playlists, (*playlistClip)->refId);
        if (!playlist)
            continue; // the lane plays nothing
        PlaylistPlayOptions options;
        options.channel = key;
        options.volume = laneLevel(doc, *lane);
        // Left unset, this falls back to the playlist's own loop, whereas planLane takes an unset
        // loop as false.
        options.loop = lane->loop;
        options.at = (*playlistClip)->at;
        options.name = name;
        plans.push_back(planPlaylist(doc, *playlist, options));
    }
    return plans;
}

// A plan can come back without a path; the caller has to look before it decodes.
std::optional<PadPlan> planPad(const LibraryDocument& doc, const Pad& pad) {
    const auto track = doc.tracks->find(pad.trackId);
    if (!track)
        return std::nullopt;
    PadPlan plan;
    plan.track = track;
    plan.path = trackPath(doc, *track);
    plan.mode = pad.mode;
    plan.level = float(pad.level());
    // Not marked as loading, since a voice's row is put in the table only once the voice sounds.
    ChannelRow& r = plan.row;
    r.name = pad.name;
    r.icon = pad.icon;
    r.volume = plan.level;
    r.nowPlaying = ItemMeta{pad.name, {}, {}, {}};
    r.key = ChannelKey::padVoice(pad.id, {}); // the voice's own id is given as it starts
    r.index = 0;
    return plan;
}

} // namespace vorn
