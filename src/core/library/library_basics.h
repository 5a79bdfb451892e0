#pragma once

// The basic functions on the library document: names and colours, paths,
// what uses a set of tracks, removing tracks with everything that used them,
// the reports about folders and vanished files, and what scenes are made of.
// All are pure functions; an operation that finds nothing to change returns
// the very document it was given.

#include "library/library_document.h"

#include <QSet>

#include <functional>
#include <optional>

namespace vorn {

// The eight colours new playlists, scenes, pads and categories take.
const QStringList& palette();

// True for mp3, m4a, aac, flac, ogg, oga, opus, wav and webm (any case).
bool isAudioFile(const QString& fileName);
// A palette colour for a name: h = h × 31 + code unit, unsigned 32-bit.
QString nameColour(const QString& name);
// "01 - Tavern_song.mp3" → "Tavern song".
QString cleanTitle(const QString& fileName);
// The full path of a track's file, or nothing when its root is gone.
std::optional<QString> trackPath(const LibraryDocument& doc, const Track& track);

UsageReport usageOf(const LibraryDocument& doc, const QSet<QString>& trackIds);
UsageReport folderUsage(const LibraryDocument& doc, const QString& rootId);

// Removes every reference to the tracks: from playlists, pads (and the
// bindings that fired them), track clips and categories. Leaves `tracks`
// and `roots` alone.
Doc dropTracks(const Doc& doc, const QSet<QString>& trackIds);
// The scenes without the clips `drop` picks; their lanes stay, even empty.
List<Scene> withoutClips(const List<Scene>& scenes, const std::function<bool(const Clip&)>& drop);
// Removes every binding whose args.id is one of the ids.
Doc dropBindingsFor(const Doc& doc, const QSet<QString>& ids);

// "Remove this folder and its 12 tracks? 2 playlists, 1 scene and 3 pads use
// them and would lose them."
QString removeFolderQuestion(const LibraryDocument& doc, const QString& rootId);
// "3 files no longer on disk, dropped from 1 playlist and 2 pads.", or nothing.
std::optional<QString> rescanReport(const LibraryDocument& doc);

Ptr<Lane> findLane(const LibraryDocument& doc, const QString& sceneId, const QString& laneId);
double clipLength(const LibraryDocument& doc, const Clip& clip);
double sceneLength(const LibraryDocument& doc, const Scene& scene);

struct SceneClip {
    Ptr<Lane> lane;
    Ptr<Clip> clip;
    Ptr<Playlist> playlist; // the clip's item, for a playlist clip
    Ptr<Track> track;       // the clip's item, for a track clip
    QString name;           // the item's name or title, or "missing"
    bool hasRef() const { return playlist || track; }
};
std::vector<SceneClip> sceneClips(const LibraryDocument& doc, const Scene& scene);

} // namespace vorn
