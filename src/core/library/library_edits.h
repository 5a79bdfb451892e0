#pragma once

// Every edit the views make to the library document: playlists, scenes with
// their lanes and clips, pads, control surfaces with their bindings, and
// categories. Each is a pure function; an edit that finds nothing to change,
// or whose rule refuses the change, returns the very document it was given.
// Removals take every reference to what they remove along.

#include "library/library_document.h"

#include <optional>

namespace vorn {

// --- tracks

// The track's length as its file really plays (a file cut short holds less
// than its tags say), in whole seconds as the import stores it; the same
// document when it already says so or the track is gone.
Doc setTrackLength(const Doc& doc, const QString& trackId, double seconds);

// --- playlists

struct PlaylistFields {
    std::optional<QString> name{};
    std::optional<Icon> icon{};
    std::optional<QStringList> trackIds{};
    std::optional<bool> loop{};
    std::optional<double> crossfadeS{};
    std::optional<double> volume{};
};

Doc addPlaylist(const Doc& doc, const QString& name);
Doc updatePlaylist(const Doc& doc, const QString& playlistId, const PlaylistFields& fields);
Doc deletePlaylist(const Doc& doc, const QString& playlistId);
// Appends without an index; with one, inserts before the element at the
// index clamped to 0 … length.
Doc insertTrack(const Doc& doc, const QString& playlistId, const QString& trackId,
                std::optional<qsizetype> index = std::nullopt);
// The element at `from` taken out and put back at `to` (counted in the
// shortened list); the same list for from == to or an index out of range.
QStringList moveItem(const QStringList& list, qsizetype from, qsizetype to);

// --- scenes, lanes and clips

struct SceneFields {
    std::optional<QString> name{};
    std::optional<Icon> icon{};
    std::optional<std::optional<double>> lengthS{}; // a set nothing means automatic
};

struct LaneFields {
    std::optional<QString> name{};
    std::optional<double> volume{};
    std::optional<bool> loop{};
};

// What a new lane or clip plays and where it starts (0 when not given).
struct NewClip {
    QString kind; // "track" or "playlist"
    QString refId;
    std::optional<double> at;
};

struct ClipFields {
    std::optional<QString> refId{};
    std::optional<double> at{};
};

Doc addScene(const Doc& doc, const QString& name);
Doc updateScene(const Doc& doc, const QString& sceneId, const SceneFields& fields);
Doc deleteScene(const Doc& doc, const QString& sceneId);
// Refused when the scene already plays that playlist in some lane.
Doc addLane(const Doc& doc, const QString& sceneId, const NewClip& clip);
// Track clips only, and never into a lane that holds a playlist.
Doc addClip(const Doc& doc, const QString& sceneId, const QString& laneId, const NewClip& clip);
Doc updateLane(const Doc& doc, const QString& sceneId, const QString& laneId, const LaneFields& fields);
Doc updateClip(const Doc& doc, const QString& sceneId, const QString& laneId, const QString& clipId,
               const ClipFields& fields);
Doc removeClip(const Doc& doc, const QString& sceneId, const QString& laneId, const QString& clipId);
Doc removeLane(const Doc& doc, const QString& sceneId, const QString& laneId);

// --- pads

struct PadFields {
    std::optional<QString> name{};
    std::optional<Icon> icon{};
    std::optional<double> volume{};
    std::optional<PadMode> mode{};
};

Doc makePad(const Doc& doc, const QString& trackId);
Doc updatePad(const Doc& doc, const QString& padId, const PadFields& fields);
Doc deletePad(const Doc& doc, const QString& padId);

// --- control surfaces and bindings

struct NewSurface {
    QString kind; // "hotkeys" or "midi"
    QString name;
    std::optional<QString> port;
};

struct SurfaceFields {
    std::optional<QString> name{};
    std::optional<std::optional<QString>> port{}; // a set nothing means no port
    std::optional<int> lit{};
};

Doc addSurface(const Doc& doc, const NewSurface& surface);
Doc updateSurface(const Doc& doc, const QString& surfaceId, const SurfaceFields& fields);
Doc deleteSurface(const Doc& doc, const QString& surfaceId);
// Replaces any binding of the control with a new one at the end of the list.
Doc bindControl(const Doc& doc, const QString& surfaceId, const QString& control, const QString& command,
                const json::object& args = {});
Doc unbindControl(const Doc& doc, const QString& surfaceId, const QString& control);

// --- categories

struct CategoryFields {
    std::optional<QString> name{};
    std::optional<QString> color{};
    std::optional<QStringList> trackIds{};
};

// The name is trimmed; an empty one is refused. Track ids are kept once each
// and only when the track exists; the colour defaults to nameColour(name).
Doc addCategory(const Doc& doc, const QString& name, const QStringList& trackIds = {},
                const std::optional<QString>& color = std::nullopt);
Doc updateCategory(const Doc& doc, const QString& categoryId, CategoryFields fields);
Doc deleteCategory(const Doc& doc, const QString& categoryId);
std::vector<Ptr<Category>> categoriesOf(const LibraryDocument& doc, const QString& trackId);
Doc toggleInCategory(const Doc& doc, const QString& categoryId, const QString& trackId);

} // namespace vorn
