/*
 * Exercises the helpers that answer questions about a library document: colours and titles derived
 * from names, file paths, usage counts, scene lengths and the sentences shown to the user. One
 * test covers dropTracks, which edits by building a new document and sharing the untouched records
 * with the old one. Comparing two record handles therefore tests identity, not equal content. The
 * expected names, ids and totals come from the shared fixture, so a change there can move many of
 * them at once.
 */
#include "library/library_basics.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

using namespace vorn;
using vorn::test::fixture;

// With a single character the hash is that character's code, so "a" gives 97 and 97 % 8 = 1.
// Changing the hash or the palette order would recolour existing names.
TEST(LibraryBasics, NameColour) {
    const std::pair<QString, const char*> cases[] = {
        {QString(), "#e4c345"},
        {QStringLiteral("a"), "#97b352"},
        {QStringLiteral("New playlist"), "#60a5fa"},
        {QStringLiteral("New scene"), "#f87171"},
    };
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(nameColour(name), QLatin1String(colour)) << name.toStdString();
    // A code point above U+FFFF counts once, by its first UTF-16 unit:
    // h = 0xD83C (the high surrogate of 🎲), and 0xD83C % 8 = 4.
    EXPECT_EQ(nameColour(QString::fromUtf8("\xF0\x9F\x8E\xB2")), palette().at(4));
    // Unsigned 32-bit wrap-around: long names still land in the palette.
    EXPECT_TRUE(palette().contains(nameColour(QString(5000, QLatin1Char('z')))));
}

// A leading number goes only when a separator follows it, which is why "1984" survives once its
// extension is off. The number must also stand at the very start: the spaces before "12" keep it
// in the title, and trimming comes too late to matter. Runs of underscores shrink to one space,
// yet the double space in "12 -  spaced" stays. ".hidden" is all extension, so nothing is left.
TEST(LibraryBasics, CleanTitleAndAudioFiles) {
    const std::pair<const char*, const char*> titles[] = {
        {"01 - Tavern_song.mp3", "Tavern song"}, {"07.Rain.mp3", "Rain"}, {"03_Fire.ogg", "Fire"},
        {"1984.mp3", "1984"},                    {"no extension", "no extension"}, {"a__b___c.flac", "a b c"},
        {"  12 -  spaced .wav", "12 -  spaced"}, {".hidden", ""},
    };
    for (const auto& [name, title] : titles)
        EXPECT_EQ(cleanTitle(QString::fromUtf8(name)), QString::fromUtf8(title)) << name;

    // The text after the last dot decides, in any case. A name without a dot is judged whole, so
    // "webm" passes.
    for (const char* yes : {"a.mp3", "B.FLAC", "x.tar.opus", "webm", "song.M4a"})
        EXPECT_TRUE(isAudioFile(QLatin1String(yes))) << yes;
    for (const char* no : {"a.mp4", "cover.jpg", "mp3.txt", "", "a."})
        EXPECT_FALSE(isAudioFile(QLatin1String(no))) << no;
}

// The result is optional: t5 yields no path, so callers must check before using it.
TEST(LibraryBasics, TrackPathUsesTheRootsSeparator) {
    const Doc doc = fixture();
    EXPECT_EQ(trackPath(*doc, *doc->tracks->find(QStringLiteral("t1"))), QStringLiteral("/music/a/01 - Tavern_song.mp3"));
    EXPECT_EQ(trackPath(*doc, *doc->tracks->find(QStringLiteral("t4"))), QStringLiteral("C:\\Sounds\\fx\\door.wav"));
    EXPECT_EQ(trackPath(*doc, *doc->tracks->find(QStringLiteral("t5"))), std::nullopt);
}

TEST(LibraryBasics, ReportsCountAndJoin) {
    const Doc doc = fixture();
    // The fields are tracks, playlist names, scene names and pads, in that order. Tavern holds t1
    // twice and t2 once but is named once.
    const UsageReport usage = usageOf(*doc, {QStringLiteral("t1"), QStringLiteral("t2")});
    EXPECT_EQ(usage, (UsageReport{2, {QStringLiteral("Tavern")}, {QStringLiteral("Forest")}, 1}));
    // Playlist clips don't make a scene a user of the playlist's tracks.
    EXPECT_EQ(usageOf(*doc, {QStringLiteral("t3")}).scenes, QStringList{QStringLiteral("Forest")});
    EXPECT_EQ(usageOf(*doc, {QStringLiteral("t4")}).scenes, QStringList{});

    // Counts cover the root's tracks taken together, so a playlist using several of them counts
    // once. Parts with a zero count are left out, as r2 shows.
    EXPECT_EQ(removeFolderQuestion(*doc, QStringLiteral("r1")),
              QStringLiteral("Remove this folder and its 3 tracks? 2 playlists, 1 scene and 1 pad use them and would "
                             "lose them."));
    EXPECT_EQ(removeFolderQuestion(*doc, QStringLiteral("r2")),
              QStringLiteral("Remove this folder and its 1 track? 1 pad use them and would lose them."));
    EXPECT_EQ(removeFolderQuestion(*doc, QStringLiteral("none")), QStringLiteral("Remove this folder?"));
    // Tracks that nothing uses are still counted, but the warning sentence is left off.
    const Doc unused = test::docFromText(R"({"version":1,"roots":[{"id":"r1","path":"/m"}],"playlists":[],"scenes":[],
        "board":[],"tracks":{"a":{"rootId":"r1"},"b":{"rootId":"r1"}}})");
    EXPECT_EQ(removeFolderQuestion(*unused, QStringLiteral("r1")), QStringLiteral("Remove this folder and its 2 tracks?"));

    auto reported = [](qint64 removed, std::optional<UsageReport> dropped) {
        LibraryDocument d;
        d.removed = removed;
        d.dropped = std::move(dropped);
        return rescanReport(d);
    };
    // The removed count decides first: at zero there is no message, even though a usage report is
    // present.
    EXPECT_EQ(reported(0, UsageReport{}), std::nullopt);
    EXPECT_EQ(reported(1, std::nullopt), QStringLiteral("1 file no longer on disk."));
    EXPECT_EQ(reported(3, UsageReport{3, {QStringLiteral("A")}, {}, 2}),
              QStringLiteral("3 files no longer on disk, dropped from 1 playlist and 2 pads."));
    EXPECT_EQ(reported(2, UsageReport{2, {QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("S")}, 1}),
              QStringLiteral("2 files no longer on disk, dropped from 2 playlists, 1 scene and 1 pad."));
}

TEST(LibraryBasics, DropTracksTakesEveryReferenceAndSharesTheRest) {
    const Doc doc = fixture();
    const Doc next = dropTracks(doc, {QStringLiteral("t1"), QStringLiteral("t2")});
    // Both occurrences gone from the playlist; the other playlist is the same record.
    EXPECT_TRUE((*next->playlists)[0]->trackIds.isEmpty());
    // Handles are compared here, so an equal copy of the playlist would fail.
    EXPECT_EQ((*next->playlists)[1], (*doc->playlists)[1]);
    // The track clip is gone, its lane stays; the playlist lane is untouched.
    const auto& lanes = *(*next->scenes)[0]->lanes;
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0]->clips->size(), 1u);
    EXPECT_EQ(lanes[1], (*(*doc->scenes)[0]->lanes)[1]);
    // The pad of t2 went, and with it the binding that fired it; other bindings stay.
    ASSERT_EQ(next->board->size(), 1u);
    EXPECT_EQ((*next->board)[0]->id, QStringLiteral("d1"));
    const auto& bindings = *(*next->surfaces)[0]->bindings;
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0]->id, QStringLiteral("b2"));
    EXPECT_EQ((*next->categories)[0]->trackIds, QStringList{QStringLiteral("t3")});
    // Tracks and roots are the caller's to remove.
    EXPECT_EQ(next->tracks, doc->tracks);
    EXPECT_EQ(next->roots, doc->roots);
    // Nothing to drop: the very same document.
    EXPECT_EQ(dropTracks(doc, {QStringLiteral("nope")}), doc);
    EXPECT_EQ(dropBindingsFor(doc, {QStringLiteral("nope")}), doc);
}

TEST(LibraryBasics, SceneLengthsAndClips) {
    const Doc doc = fixture();
    const Scene& forest = *(*doc->scenes)[0];
    // Rain (60 s) at 0 ends last; Wind has no duration and Storm holds only Wind.
    EXPECT_EQ(clipLength(*doc, *(*(*forest.lanes)[0]->clips)[0]), 60);
    EXPECT_EQ(clipLength(*doc, *(*(*forest.lanes)[1]->clips)[0]), 0);
    EXPECT_EQ(sceneLength(*doc, forest), 60);
    // A copy, so the fixture's scene stays as it was. A set length overrides the clips, while 0
    // counts as unset and falls back to the computed 60.
    Scene fixed = forest;
    fixed.lengthS = 90;
    EXPECT_EQ(sceneLength(*doc, fixed), 90);
    fixed.lengthS = 0;
    EXPECT_EQ(sceneLength(*doc, fixed), 60);
    EXPECT_EQ(sceneLength(*doc, Scene{}), 0);

    Clip tavern{QStringLiteral("x"), QStringLiteral("playlist"), QStringLiteral("p1"), 0, {}};
    // Repeats count each time: with the 60 s track once, t1 adds 2 x 120, giving 300.
    EXPECT_EQ(clipLength(*doc, tavern), 300); // t1 twice and t2
    tavern.refId = QStringLiteral("missing");
    EXPECT_EQ(clipLength(*doc, tavern), 0);

    // Clips come out lane by lane: two from the first lane, then Storm from the second.
    const auto clips = sceneClips(*doc, forest);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].name, QStringLiteral("Rain"));
    EXPECT_EQ(clips[2].name, QStringLiteral("Storm"));
    EXPECT_EQ(findLane(*doc, QStringLiteral("s1"), QStringLiteral("l2")), (*forest.lanes)[1]);
    EXPECT_EQ(findLane(*doc, QStringLiteral("s1"), QStringLiteral("nope")), nullptr);
}
