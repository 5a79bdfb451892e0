/*
 * Edits an immutable library document by building changed copies. An edit copies the affected
 * item, puts the copy into a new list and that list into a new document, while untouched items
 * stay shared with the old one. Edits inside a scene pass through withLanes, those inside a lane
 * through withLane first, and both end in withList. An edit that hands back the list it was given
 * therefore ends with the caller's own document. No state is kept between calls, so a caller has
 * to carry on with the returned document.
 */
#include "library/library_edits.h"

#include "library/library_basics.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kTrack = QStringLiteral("track");
const QString kPlaylist = QStringLiteral("playlist");

// Lists are shared pointers, so the test compares addresses and not contents: a freshly built list
// with equal items still counts as a change and yields a new document.
template <typename T, typename Member> Doc withList(const Doc& doc, Member member, const List<T>& next) {
    if (next == (*doc).*member)
        return doc;
    return withDoc(doc, [&](LibraryDocument& d) { d.*member = next; });
}

// The scene's lanes changed by fn; the same document when nothing changed.
template <typename Fn> Doc withLanes(const Doc& doc, const QString& sceneId, Fn&& fn) {
    // The return type is spelled out because one branch returns the original pointer and the other
    // the editable copy. Returning `s` itself keeps an unchanged scene the same object.
    const auto scenes = updatedById(doc->scenes, sceneId, [&](const Ptr<Scene>& s) -> Ptr<Scene> {
        const List<Lane> lanes = fn(s);
        if (lanes == s->lanes)
            return s;
        auto copy = edit(s);
        copy->lanes = lanes;
        return copy;
    });
    return withList(doc, &LibraryDocument::scenes, scenes);
}

// The lane changed by fn; the same document when the lane is missing or unchanged.
template <typename Fn> Doc withLane(const Doc& doc, const QString& sceneId, const QString& laneId, Fn&& fn) {
    // fn has to return the very lane pointer it received when it refuses a change; a copy with
    // equal contents would replace the lane.
    return withLanes(doc, sceneId, [&](const Ptr<Scene>& s) {
        return updatedById(s->lanes, laneId, [&](const Ptr<Lane>& lane) { return fn(lane); });
    });
}

// Takes out only the bindings that refer to the id. The delete functions call it first and then
// remove the item itself from the document it returns.
Doc removeBindingsAndItem(const Doc& doc, const QString& id) { return dropBindingsFor(doc, QSet<QString>{id}); }

} // namespace

// --- tracks

Doc setTrackLength(const Doc& doc, const QString& trackId, double seconds) {
    const auto track = doc->tracks->find(trackId);
    // NaN, infinity, zero and negative lengths stop here, so they never overwrite the stored
    // length.
    if (!track || !std::isfinite(seconds) || seconds <= 0)
        return doc;
    // Halves round up: 183.5 becomes 184 and 183.4 becomes 183. The comparison below uses the
    // rounded value, so 183.6 for a track stored as 184 changes nothing.
    const double rounded = std::floor(seconds + 0.5);
    if (track->durationS == rounded)
        return doc;
    auto changed = edit(track);
    changed->durationS = rounded;
    // The table is replaced as a whole: this vector holds pointers, the found track's entry is
    // swapped for its copy, and the old table stays intact for documents that still hold it.
    std::vector<Ptr<Track>> tracks = doc->tracks->all();
    for (auto& t : tracks)
        if (t == track)
            t = changed;
    return withDoc(doc, [&](LibraryDocument& d) { d.tracks = std::make_shared<const TrackTable>(std::move(tracks)); });
}

// --- playlists

Doc addPlaylist(const Doc& doc, const QString& name) {
    Playlist p;
    p.id = newId();
    p.name = name;
    p.icon = Icon::ofColor(nameColour(name));
    p.loop = true;
    p.crossfadeS = 2;
    p.volume = 0.8;
    return withList(doc, &LibraryDocument::playlists,
                    appended(doc->playlists, Ptr<Playlist>(std::make_shared<Playlist>(std::move(p)))));
}

Doc updatePlaylist(const Doc& doc, const QString& playlistId, const PlaylistFields& f) {
    return withList(doc, &LibraryDocument::playlists,
                    updatedById(doc->playlists, playlistId, [&](const Ptr<Playlist>& p) {
                        auto copy = edit(p);
                        if (f.name) copy->name = *f.name;
                        if (f.icon) copy->icon = *f.icon;
                        if (f.trackIds) copy->trackIds = *f.trackIds;
                        if (f.loop) copy->loop = *f.loop;
                        if (f.crossfadeS) copy->crossfadeS = *f.crossfadeS;
                        if (f.volume) copy->volume = *f.volume;
                        return copy;
                    }));
}

Doc deletePlaylist(const Doc& doc, const QString& playlistId) {
    // Each step works on the result of the one before: bindings, then the playlist, then the clips
    // that play it. Starting a later step from `doc` would undo the earlier removals.
    Doc next = removeBindingsAndItem(doc, playlistId);
    next = withList(next, &LibraryDocument::playlists,
                    without(next->playlists, [&](const Ptr<Playlist>& p) { return p->id == playlistId; }));
    const auto scenes = withoutClips(next->scenes, [&](const Clip& c) {
        // The kind is compared along with the id, so a track clip stays even if its refId has the
        // same text.
        return c.kind == kPlaylist && c.refId == playlistId;
    });
    return withList(next, &LibraryDocument::scenes, scenes);
}

Doc insertTrack(const Doc& doc, const QString& playlistId, const QString& trackId, std::optional<qsizetype> index) {
    // Only the track's existence is checked. A track already in the playlist is inserted again, so
    // one id can occur several times.
    if (!doc->tracks->contains(trackId))
        return doc;
    return withList(doc, &LibraryDocument::playlists,
                    updatedById(doc->playlists, playlistId, [&](const Ptr<Playlist>& p) {
                        auto copy = edit(p);
                        if (index)
                            copy->trackIds.insert(std::clamp<qsizetype>(*index, 0, copy->trackIds.size()), trackId);
                        else
                            copy->trackIds.push_back(trackId);
                        return copy;
                    }));
}

QStringList moveItem(const QStringList& list, qsizetype from, qsizetype to) {
    // `to` must name an existing position, so list.size() is refused. Moving 0 to 2 in A B C D
    // gives B C A D.
    if (from == to || from < 0 || to < 0 || from >= list.size() || to >= list.size())
        return list;
    QStringList copy = list;
    copy.move(from, to);
    return copy;
}

// --- scenes, lanes and clips

Doc addScene(const Doc& doc, const QString& name) {
    Scene s;
    s.id = newId();
    s.name = name;
    s.icon = Icon::ofColor(nameColour(name));
    return withList(doc, &LibraryDocument::scenes,
                    appended(doc->scenes, Ptr<Scene>(std::make_shared<Scene>(std::move(s)))));
}

Doc updateScene(const Doc& doc, const QString& sceneId, const SceneFields& f) {
    return withList(doc, &LibraryDocument::scenes, updatedById(doc->scenes, sceneId, [&](const Ptr<Scene>& s) {
                        auto copy = edit(s);
                        if (f.name) copy->name = *f.name;
                        if (f.icon) copy->icon = *f.icon;
                        // The test looks at the outer optional and the assignment copies the inner
                        // one, so a set but empty length clears the stored value while an unset
                        // field keeps it.
                        if (f.lengthS) copy->lengthS = *f.lengthS;
                        return copy;
                    }));
}

Doc deleteScene(const Doc& doc, const QString& sceneId) {
    const Doc next = removeBindingsAndItem(doc, sceneId);
    return withList(next, &LibraryDocument::scenes,
                    without(next->scenes, [&](const Ptr<Scene>& s) { return s->id == sceneId; }));
}

Doc addLane(const Doc& doc, const QString& sceneId, const NewClip& clip) {
    return withLanes(doc, sceneId, [&](const Ptr<Scene>& s) {
        // Only playlists are limited to one lane per scene; the same track can have several.
        // Returning s->lanes itself makes withLanes keep the scene, so the refusal reaches the
        // caller as the same document.
        if (clip.kind == kPlaylist) {
            for (const auto& lane : *s->lanes)
                for (const auto& c : *lane->clips)
                    if (c->kind == kPlaylist && c->refId == clip.refId)
                        return s->lanes;
        }
        Lane lane;
        lane.id = newId();
        lane.volume = clip.kind == kTrack ? 0.6 : 0.8;
        lane.loop = true;
        // The lane is created with its first clip already in it. A missing or negative start
        // becomes 0: -2.5 is stored as 0, while 12.5 stays 12.5.
        lane.clips = std::make_shared<const std::vector<Ptr<Clip>>>(std::vector<Ptr<Clip>>{
            std::make_shared<const Clip>(Clip{newId(), clip.kind, clip.refId, std::max(0.0, clip.at.value_or(0.0)), {}})});
        return appended(s->lanes, Ptr<Lane>(std::make_shared<Lane>(std::move(lane))));
    });
}

Doc addClip(const Doc& doc, const QString& sceneId, const QString& laneId, const NewClip& clip) {
    if (clip.kind != kTrack)
        return doc;
    return withLane(doc, sceneId, laneId, [&](const Ptr<Lane>& lane) -> Ptr<Lane> {
        // One playlist clip closes the lane to further clips. An empty lane passes, as any_of over
        // no clips is false.
        const bool holdsPlaylist = std::any_of(lane->clips->begin(), lane->clips->end(),
                                               [](const Ptr<Clip>& c) { return c->kind == kPlaylist; });
        if (holdsPlaylist)
            return lane;
        auto copy = edit(lane);
        copy->clips = appended(lane->clips, Ptr<Clip>(std::make_shared<const Clip>(
                                                Clip{newId(), clip.kind, clip.refId, std::max(0.0, clip.at.value_or(0.0)), {}})));
        return copy;
    });
}

Doc updateLane(const Doc& doc, const QString& sceneId, const QString& laneId, const LaneFields& f) {
    return withLane(doc, sceneId, laneId, [&](const Ptr<Lane>& lane) -> Ptr<Lane> {
        auto copy = edit(lane);
        if (f.name) copy->name = *f.name;
        if (f.volume) copy->volume = *f.volume;
        if (f.loop) copy->loop = *f.loop;
        return copy;
    });
}

Doc updateClip(const Doc& doc, const QString& sceneId, const QString& laneId, const QString& clipId,
               const ClipFields& f) {
    return withLane(doc, sceneId, laneId, [&](const Ptr<Lane>& lane) -> Ptr<Lane> {
        const auto clips = updatedById(lane->clips, clipId, [&](const Ptr<Clip>& c) {
            auto copy = edit(c);
            if (f.refId) copy->refId = *f.refId;
            // Runs even when no start is given: the clip's own start is then the fallback and
            // passes through the same lower bound. A requested -4 is stored as 0.
            copy->at = std::max(0.0, f.at.value_or(c->at));
            return copy;
        });
        if (clips == lane->clips)
            return lane;
        auto copy = edit(lane);
        copy->clips = clips;
        return copy;
    });
}

Doc removeClip(const Doc& doc, const QString& sceneId, const QString& laneId, const QString& clipId) {
    return withLane(doc, sceneId, laneId, [&](const Ptr<Lane>& lane) -> Ptr<Lane> {
        // Removing the last clip leaves the lane in the scene with an empty list; removeLane is
        // what takes a lane away.
        const auto clips = without(lane->clips, [&](const Ptr<Clip>& c) { return c->id == clipId; });
        if (clips == lane->clips)
            return lane;
        auto copy = edit(lane);
        copy->clips = clips;
        return copy;
    });
}

Doc removeLane(const Doc& doc, const QString& sceneId, const QString& laneId) {
    return withLanes(doc, sceneId, [&](const Ptr<Scene>& s) {
        return without(s->lanes, [&](const Ptr<Lane>& lane) { return lane->id == laneId; });
    });
}

// --- pads

Doc makePad(const Doc& doc, const QString& trackId) {
    const auto track = doc->tracks->find(trackId);
    if (!track)
        return doc;
    Pad p;
    p.id = newId();
    // Name and icon are copied from the track at this moment, and updatePad later changes the pad
    // alone. Without a cover, the icon takes the colour derived from the title.
    p.name = track->title;
    p.icon = track->cover ? Icon::ofImage(*track->cover) : Icon::ofColor(nameColour(track->title));
    p.trackId = trackId;
    p.volume = 1;
    p.mode = PadMode::Overlap;
    return withList(doc, &LibraryDocument::board, appended(doc->board, Ptr<Pad>(std::make_shared<Pad>(std::move(p)))));
}

Doc updatePad(const Doc& doc, const QString& padId, const PadFields& f) {
    return withList(doc, &LibraryDocument::board, updatedById(doc->board, padId, [&](const Ptr<Pad>& p) {
                        auto copy = edit(p);
                        if (f.name) copy->name = *f.name;
                        if (f.icon) copy->icon = *f.icon;
                        if (f.volume) copy->volume = *f.volume;
                        if (f.mode) copy->mode = *f.mode;
                        return copy;
                    }));
}

Doc deletePad(const Doc& doc, const QString& padId) {
    // The board below is filtered from `next`, so that both removals end up in one document.
    const Doc next = removeBindingsAndItem(doc, padId);
    return withList(next, &LibraryDocument::board,
                    without(next->board, [&](const Ptr<Pad>& p) { return p->id == padId; }));
}

// --- control surfaces and bindings

Doc addSurface(const Doc& doc, const NewSurface& surface) {
    Surface s;
    s.id = newId();
    s.kind = surface.kind;
    s.name = surface.name;
    s.port = surface.port;
    return withList(doc, &LibraryDocument::surfaces,
                    appended(doc->surfaces, Ptr<Surface>(std::make_shared<Surface>(std::move(s)))));
}

Doc updateSurface(const Doc& doc, const QString& surfaceId, const SurfaceFields& f) {
    return withList(doc, &LibraryDocument::surfaces, updatedById(doc->surfaces, surfaceId, [&](const Ptr<Surface>& s) {
                        auto copy = edit(s);
                        if (f.name) copy->name = *f.name;
                        if (f.port) copy->port = *f.port;
                        if (f.lit) copy->lit = *f.lit;
                        return copy;
                    }));
}

Doc deleteSurface(const Doc& doc, const QString& surfaceId) {
    // Bindings are stored inside their surface and disappear with it, so no separate pass over
    // them is made.
    return withList(doc, &LibraryDocument::surfaces,
                    without(doc->surfaces, [&](const Ptr<Surface>& s) { return s->id == surfaceId; }));
}

Doc bindControl(const Doc& doc, const QString& surfaceId, const QString& control, const QString& command,
                const json::object& args) {
    return withList(doc, &LibraryDocument::surfaces, updatedById(doc->surfaces, surfaceId, [&](const Ptr<Surface>& s) {
                        auto copy = edit(s);
                        // Filtering before appending leaves one binding for this control. The new
                        // binding gets a fresh id, so an id remembered from before a rebind no
                        // longer matches.
                        const auto kept = without(s->bindings, [&](const Ptr<Binding>& b) { return b->control == control; });
                        copy->bindings = appended(kept, Ptr<Binding>(std::make_shared<const Binding>(
                                                            Binding{newId(), control, command, args, {}})));
                        return copy;
                    }));
}

Doc unbindControl(const Doc& doc, const QString& surfaceId, const QString& control) {
    return withList(doc, &LibraryDocument::surfaces,
                    updatedById(doc->surfaces, surfaceId, [&](const Ptr<Surface>& s) -> Ptr<Surface> {
                        const auto kept = without(s->bindings, [&](const Ptr<Binding>& b) { return b->control == control; });
                        // With no binding to remove, returning `s` uncopied keeps the document as
                        // it was.
                        if (kept == s->bindings)
                            return s;
                        auto copy = edit(s);
                        copy->bindings = kept;
                        return copy;
                    }));
}

// --- categories

Doc addCategory(const Doc& doc, const QString& name, const QStringList& trackIds, const std::optional<QString>& color) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return doc;
    Category c;
    c.id = newId();
    c.name = trimmed;
    c.color = color.value_or(nameColour(trimmed));
    QSet<QString> seen;
    for (const auto& id : trackIds) {
        // Order of first appearance is kept. For a, b, a, x with x unknown, the result is a, b:
        // the second a is already in `seen` and x fails the lookup.
        if (!seen.contains(id) && doc->tracks->contains(id))
            c.trackIds.push_back(id);
        seen.insert(id);
    }
    return withList(doc, &LibraryDocument::categories,
                    appended(doc->categories, Ptr<Category>(std::make_shared<Category>(std::move(c)))));
}

Doc updateCategory(const Doc& doc, const QString& categoryId, CategoryFields f) {
    // `f` is taken by value so the name can be cleaned here. A blank name is dropped without
    // refusing the whole edit, so a colour or track list sent with it still applies.
    if (f.name) {
        f.name = f.name->trimmed();
        if (f.name->isEmpty())
            f.name.reset();
    }
    // With nothing left to write, this exit prevents a copy that would count as a change.
    if (!f.name && !f.color && !f.trackIds)
        return doc;
    return withList(doc, &LibraryDocument::categories,
                    updatedById(doc->categories, categoryId, [&](const Ptr<Category>& c) {
                        auto copy = edit(c);
                        if (f.name) copy->name = *f.name;
                        if (f.color) copy->color = *f.color;
                        if (f.trackIds) copy->trackIds = *f.trackIds;
                        return copy;
                    }));
}

Doc deleteCategory(const Doc& doc, const QString& categoryId) {
    return withList(doc, &LibraryDocument::categories,
                    without(doc->categories, [&](const Ptr<Category>& c) { return c->id == categoryId; }));
}

std::vector<Ptr<Category>> categoriesOf(const LibraryDocument& doc, const QString& trackId) {
    std::vector<Ptr<Category>> out;
    // The result follows the order of the document's list, and its pointers share ownership of the
    // categories.
    for (const auto& c : *doc.categories)
        if (c->trackIds.contains(trackId))
            out.push_back(c);
    return out;
}

Doc toggleInCategory(const Doc& doc, const QString& categoryId, const QString& trackId) {
    if (!doc->tracks->contains(trackId))
        return doc;
    return withList(doc, &LibraryDocument::categories,
                    updatedById(doc->categories, categoryId, [&](const Ptr<Category>& c) {
                        auto copy = edit(c);
                        // removeAll clears repeated ids in one go. Adding appends, so toggling
                        // twice can change the order: a, b, c without a is b, c, and then b, c, a.
                        if (copy->trackIds.contains(trackId))
                            copy->trackIds.removeAll(trackId);
                        else
                            copy->trackIds.push_back(trackId);
                        return copy;
                    }));
}

} // namespace vorn
