/*
 * Drives the edit functions of the library document. Each takes a document and returns one: a new
 * document when the edit applies, or the very handle it was given when the edit is refused, so a
 * caller can detect a refusal by comparing handles. The input is left unchanged, which lets a test
 * try several edits on one fixture. Records an edit doesn't touch are shared between old and new,
 * and removals also clear the bindings and clips that pointed at what went.
 */
#include "library/library_basics.h"
#include "library/library_edits.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;
using vorn::test::fixture;

namespace {
const QString kS1 = QStringLiteral("s1");
const QString kL1 = QStringLiteral("l1");
const QString kL2 = QStringLiteral("l2");
QString q(const char* s) { return QString::fromUtf8(s); }
} // namespace

TEST(LibraryEdits, RefusedEditsReturnTheVeryDocument) {
    const Doc doc = fixture();
    // A refusal has three kinds of cause here: an id that isn't found, a name that is blank once
    // trimmed, or a broken lane rule. The lane rules are that a scene holds a given playlist in
    // one lane at most, that a playlist can't be added as a clip to an existing lane, and that a
    // playlist's lane takes no further clips.
    const std::pair<const char*, std::function<Doc(const Doc&)>> refused[] = {
        {"update a missing playlist", [](const Doc& d) { return updatePlaylist(d, q("nope"), {.name = q("x")}); }},
        {"insert a missing track", [](const Doc& d) { return insertTrack(d, q("p1"), q("nope")); }},
        {"insert into a missing playlist", [](const Doc& d) { return insertTrack(d, q("nope"), q("t1")); }},
        {"second lane of the same playlist",
         [](const Doc& d) { return addLane(d, kS1, {q("playlist"), q("p2"), 0}); }},
        {"lane in a missing scene", [](const Doc& d) { return addLane(d, q("nope"), {q("track"), q("t1"), 0}); }},
        {"playlist clip", [](const Doc& d) { return addClip(d, kS1, kL1, {q("playlist"), q("p1"), 0}); }},
        {"clip into a playlist lane", [](const Doc& d) { return addClip(d, kS1, kL2, {q("track"), q("t1"), 0}); }},
        {"clip into a missing lane", [](const Doc& d) { return addClip(d, kS1, q("nope"), {q("track"), q("t1"), 0}); }},
        {"update a missing lane", [](const Doc& d) { return updateLane(d, kS1, q("nope"), {.volume = 0.1}); }},
        {"update a missing clip", [](const Doc& d) { return updateClip(d, kS1, kL1, q("nope"), {.at = 3}); }},
        {"remove a missing clip", [](const Doc& d) { return removeClip(d, kS1, kL1, q("nope")); }},
        {"remove a missing lane", [](const Doc& d) { return removeLane(d, kS1, q("nope")); }},
        {"pad of a missing track", [](const Doc& d) { return makePad(d, q("nope")); }},
        {"delete a missing pad", [](const Doc& d) { return deletePad(d, q("nope")); }},
        {"bind on a missing surface", [](const Doc& d) { return bindControl(d, q("nope"), q("note:1"), q("x")); }},
        {"unbind an unbound control", [](const Doc& d) { return unbindControl(d, q("m1"), q("note:99")); }},
        {"empty category name", [](const Doc& d) { return addCategory(d, q("   ")); }},
        {"category rename to spaces only", [](const Doc& d) { return updateCategory(d, q("k1"), {.name = q("  ")}); }},
        {"toggle a missing track", [](const Doc& d) { return toggleInCategory(d, q("k1"), q("nope")); }},
        {"delete a missing category", [](const Doc& d) { return deleteCategory(d, q("nope")); }},
    };
    // The handles are compared, so an edit that rebuilt an identical document would fail too.
    for (const auto& [what, edit] : refused)
        EXPECT_EQ(edit(doc), doc) << what;
}

TEST(LibraryEdits, NewRecordsHaveTheirDefaults) {
    Doc doc = addPlaylist(fixture(), q("New playlist"));
    // p refers into the current document, so it is read only before doc is replaced below.
    const Playlist& p = *doc->playlists->back();
    EXPECT_EQ(p.icon, Icon::ofColor(q("#60a5fa")));
    EXPECT_TRUE(p.trackIds.isEmpty());
    EXPECT_TRUE(p.loop);
    EXPECT_EQ(p.crossfadeS, 2);
    EXPECT_EQ(p.volume, 0.8);

    doc = addScene(doc, q("New scene"));
    const Scene& s = *doc->scenes->back();
    EXPECT_EQ(s.icon, Icon::ofColor(q("#f87171")));
    // No length means the scene runs as long as its clips do.
    EXPECT_EQ(s.lengthS, std::nullopt);
    EXPECT_TRUE(s.lanes->empty());

    const QString sceneId = s.id; // s goes with the document it belongs to
    // The new lane arrives with its first clip. Its start is the third field, clamped to 0 when
    // negative and optional, as the next call shows. The kind picks the default volume: 0.6 for a
    // track, 0.8 for a playlist.
    doc = addLane(doc, sceneId, {q("track"), q("t1"), -4});
    doc = addLane(doc, sceneId, {q("playlist"), q("p2"), std::nullopt});
    const auto& lanes = *doc->scenes->back()->lanes;
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0]->volume, 0.6);
    EXPECT_EQ(lanes[1]->volume, 0.8);
    EXPECT_EQ(lanes[0]->loop, true);
    EXPECT_EQ((*lanes[0]->clips)[0]->at, 0); // never below 0
    // The same playlist in another scene is fine.
    EXPECT_NE(addLane(doc, kS1, {q("track"), q("t1"), 5}), doc);

    // A track with a cover gives its pad that image. One without, like t1 below, falls back to the
    // colour of the pad's name.
    doc = makePad(doc, q("t2"));
    EXPECT_EQ(doc->board->back()->icon, Icon::ofImage(q("data:image/webp;base64,AAAA")));
    doc = makePad(doc, q("t1"));
    const Pad& pad = *doc->board->back();
    EXPECT_EQ(pad.name, q("Tavern song"));
    EXPECT_EQ(pad.icon, Icon::ofColor(nameColour(q("Tavern song"))));
    EXPECT_EQ(pad.volume, 1);
    EXPECT_EQ(pad.mode, PadMode::Overlap);

    // The name is trimmed before its colour is worked out, so "  Calm " and "Calm" match. Unknown
    // ids and repeats are dropped while the order of first appearance holds: t2, nope, t1, t2
    // becomes t2, t1.
    doc = addCategory(doc, q("  Calm "), {q("t2"), q("nope"), q("t1"), q("t2")});
    const Category& c = *doc->categories->back();
    EXPECT_EQ(c.name, q("Calm"));
    EXPECT_EQ(c.color, nameColour(q("Calm")));
    EXPECT_EQ(c.trackIds, (QStringList{q("t2"), q("t1")}));
    // A colour passed in wins over the one derived from the name.
    doc = addCategory(doc, q("Red"), {}, q("#f87171"));
    EXPECT_EQ(doc->categories->back()->color, q("#f87171"));

    doc = addSurface(doc, {q("hotkeys"), q("Shortcuts"), std::nullopt});
    EXPECT_EQ(doc->surfaces->back()->port, std::nullopt);
    EXPECT_TRUE(doc->surfaces->back()->bindings->empty());
}

TEST(LibraryEdits, PlaylistTracksAndOrder) {
    const Doc doc = fixture();
    // Reads p2, the second playlist, which starts with t3 alone.
    const auto ids = [](const Doc& d) { return (*d->playlists)[1]->trackIds; };
    EXPECT_EQ(ids(insertTrack(doc, q("p2"), q("t1"))), (QStringList{q("t3"), q("t1")}));
    // Positions are clamped, not refused: 99 lands at the end and -3 at the front.
    EXPECT_EQ(ids(insertTrack(doc, q("p2"), q("t1"), 99)), (QStringList{q("t3"), q("t1")}));
    EXPECT_EQ(ids(insertTrack(doc, q("p2"), q("t1"), -3)), (QStringList{q("t1"), q("t3")}));
    // A playlist may hold the same track more than once, so ids in it can't serve as unique keys.
    EXPECT_EQ(ids(insertTrack(insertTrack(doc, q("p2"), q("t3")), q("p2"), q("t3"))).size(), 3);

    const QStringList list{q("a"), q("b"), q("c"), q("d")};
    // The target index counts after the item is taken out: without a the list is b, c, d, and
    // inserting at 2 gives b, c, a, d.
    EXPECT_EQ(moveItem(list, 0, 2), (QStringList{q("b"), q("c"), q("a"), q("d")}));
    EXPECT_EQ(moveItem(list, 3, 0), (QStringList{q("d"), q("a"), q("b"), q("c")}));
    // Equal indices, or one outside 0 to 3, give the list back unchanged. Unlike insertTrack,
    // nothing is clamped here.
    for (auto [from, to] : {std::pair{1, 1}, {-1, 2}, {0, 4}, {4, 0}})
        EXPECT_EQ(moveItem(list, from, to), list);

    // Editing one playlist shares everything else, tracks above all.
    const Doc next = updatePlaylist(doc, q("p1"), {.volume = 0.5});
    // The patch named only the volume. Fields left out of a patch keep their values, and so does
    // the track list below.
    EXPECT_EQ((*next->playlists)[0]->volume, 0.5);
    EXPECT_EQ((*next->playlists)[0]->trackIds, (*doc->playlists)[0]->trackIds);
    EXPECT_EQ((*next->playlists)[1], (*doc->playlists)[1]);
    EXPECT_EQ(next->tracks, doc->tracks);
    EXPECT_EQ(next->scenes, doc->scenes);
}

TEST(LibraryEdits, RemovalsTakeTheirReferences) {
    const Doc doc = fixture();
    // Deleting a playlist: its bindings and its scene clips go; the lane stays, empty.
    Doc next = deletePlaylist(doc, q("p2"));
    EXPECT_EQ(next->playlists->size(), 1u);
    const auto lane = findLane(*next, kS1, kL2);
    ASSERT_TRUE(lane);
    EXPECT_TRUE(lane->clips->empty());
    next = deletePlaylist(doc, q("p1"));
    // The fixture's surface has three bindings, and one of them named p1.
    EXPECT_EQ((*next->surfaces)[0]->bindings->size(), 2u);

    next = deletePad(doc, q("d2"));
    EXPECT_EQ(next->board->size(), 1u);
    EXPECT_EQ((*(*next->surfaces)[0]->bindings)[0]->id, q("b2"));

    // The added binding names the scene through its id argument, and that is how the deletion
    // finds it: 3 + 1 - 1 = 3. Matching on commands alone would miss it or take too many.
    next = deleteScene(bindControl(doc, q("m1"), q("note:40"), q("scene.toggle"), json::object{{"id", "s1"}}), kS1);
    EXPECT_TRUE(next->scenes->empty());
    EXPECT_EQ((*next->surfaces)[0]->bindings->size(), 3u);

    next = removeClip(doc, kS1, kL1, q("c1"));
    EXPECT_EQ(findLane(*next, kS1, kL1)->clips->size(), 1u);
    next = removeLane(doc, kS1, kL1);
    EXPECT_EQ((*next->scenes)[0]->lanes->size(), 1u);
    next = deleteSurface(doc, q("m1"));
    EXPECT_TRUE(next->surfaces->empty());
    next = deleteCategory(doc, q("k1"));
    EXPECT_TRUE(next->categories->empty());
    EXPECT_EQ(next->tracks, doc->tracks); // its tracks stay
}

TEST(LibraryEdits, ScenesClipsAndLanes) {
    const Doc doc = fixture();
    Doc next = addClip(doc, kS1, kL1, {q("track"), q("t1"), 7.5});
    EXPECT_EQ(findLane(*next, kS1, kL1)->clips->back()->at, 7.5);
    // The edited lane is new; the other lane and other scenes' lists are shared.
    EXPECT_EQ(findLane(*next, kS1, kL2), findLane(*doc, kS1, kL2));

    // Moving a clip clamps its start to 0, just as adding one does.
    next = updateClip(doc, kS1, kL1, q("c2"), {.at = -2});
    EXPECT_EQ((*findLane(*next, kS1, kL1)->clips)[1]->at, 0);
    // An empty patch leaves the start at 30, so an absent value isn't read as 0.
    next = updateClip(doc, kS1, kL1, q("c2"), {});
    EXPECT_EQ((*findLane(*next, kS1, kL1)->clips)[1]->at, 30);

    next = updateLane(doc, kS1, kL1, {.name = q("Birds"), .loop = false});
    EXPECT_EQ(findLane(*next, kS1, kL1)->name, q("Birds"));
    EXPECT_EQ(findLane(*next, kS1, kL1)->loop, false);
    EXPECT_EQ(findLane(*next, kS1, kL1)->volume, 0.6);

    // The length is an optional inside an optional. The outer one says whether to change it, the
    // inner one holds the new value, so an empty inner value clears the length while an omitted
    // field leaves it alone.
    next = updateScene(doc, kS1, {.lengthS = std::optional<double>(40)});
    EXPECT_EQ((*next->scenes)[0]->lengthS, 40);
    next = updateScene(next, kS1, {.lengthS = std::optional<double>()});
    EXPECT_EQ((*next->scenes)[0]->lengthS, std::nullopt);
}

TEST(LibraryEdits, SurfacesAndCategories) {
    const Doc doc = fixture();
    // note:36 is already bound by b1. A control has one binding per surface, so the new one
    // replaces it and the count stays at 3.
    Doc next = bindControl(doc, q("m1"), q("note:36"), q("scene.toggle"), json::object{{"id", "s1"}});
    const auto& bindings = *(*next->surfaces)[0]->bindings;
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings.back()->control, q("note:36")); // rebound: moved to the end, with a new id
    EXPECT_NE(bindings.back()->id, q("b1"));
    EXPECT_EQ(bindings.back()->command, q("scene.toggle"));
    next = unbindControl(next, q("m1"), q("note:36"));
    EXPECT_EQ((*next->surfaces)[0]->bindings->size(), 2u);
    // As with a scene's length, an empty inner optional clears the port instead of skipping it.
    next = updateSurface(doc, q("m1"), {.port = std::optional<QString>(), .lit = 90});
    EXPECT_EQ((*next->surfaces)[0]->port, std::nullopt);
    EXPECT_EQ((*next->surfaces)[0]->lit, 90);

    next = toggleInCategory(doc, q("k1"), q("t2"));
    EXPECT_EQ((*next->categories)[0]->trackIds, QStringList{q("t3")});
    // Toggling a track back in appends it at the end, so the order within the category can change.
    next = toggleInCategory(next, q("k1"), q("t2"));
    EXPECT_EQ((*next->categories)[0]->trackIds, (QStringList{q("t3"), q("t2")}));
    next = updateCategory(doc, q("k1"), {.name = q(" Sky "), .color = q("#c084fc")});
    EXPECT_EQ((*next->categories)[0]->name, q("Sky"));
    EXPECT_EQ((*next->categories)[0]->color, q("#c084fc"));
    // A blank name is ignored by itself, and the colour in the same patch still applies. When the
    // blank name is the whole patch, the edit is refused.
    next = updateCategory(doc, q("k1"), {.name = q("  "), .color = q("#c084fc")});
    EXPECT_EQ((*next->categories)[0]->name, q("Weather"));
    EXPECT_EQ(categoriesOf(*doc, q("t3")).size(), 1u);
    EXPECT_TRUE(categoriesOf(*doc, q("t1")).empty());
}
