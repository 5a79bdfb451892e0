/*
 * Checks how the channel rows of a player state are sorted into sounding scenes, playlists and
 * pads, and how a scene is stopped by stopping its lanes. Both go by the parts of a row's
 * ChannelKey, not by its text, because ids may themselves contain "-" and two different lanes can
 * then read the same. The rows are made by hand, and a FakePlayer records the stops.
 */
#include "control/commands.h"

#include "support/fake_player.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::control;
using namespace vorn::test;

namespace {

QSet<QString> setOf(std::initializer_list<const char*> ids) {
    QSet<QString> out;
    for (const char* id : ids)
        out.insert(QString::fromUtf8(id));
    return out;
}

} // namespace

TEST(SoundingSets, ReadTheRowsKeys) {
    struct Case {
        const char* name;
        std::vector<RowPtr> rows;
        SoundingSets expected;
    };
    // The row carries a playlist's id, but its key is that of a lane. Only the key decides, so s2
    // sounds and p9 appears nowhere.
    const RowPtr lanePlayingPlaylist =
        rowOf(ChannelKey::lane(QStringLiteral("s2"), QStringLiteral("l1")), [](ChannelRow& r) { r.playlistId = QStringLiteral("p9"); });
    const RowPtr fading = rowOf(ChannelKey::playlist(QStringLiteral("p2")), [](ChannelRow& r) { r.fading = true; });
    const RowPtr loading = rowOf(ChannelKey::lane(QStringLiteral("s3"), QStringLiteral("l1")), [](ChannelRow& r) { r.loading = true; });
    const Case cases[] = {
        {"nothing", {}, {}},
        {"plain ids", {laneRow("s1", "l1"), laneRow("s1", "l2"), playlistRow("p1"), padRow("d1")},
         {setOf({"s1"}), setOf({"p1"}), setOf({"d1"})}},
        {"a lane that plays a playlist counts for its scene", {lanePlayingPlaylist}, {setOf({"s2"}), {}, {}}},
        {"fading and loading rows count", {fading, loading}, {setOf({"s3"}), setOf({"p2"}), {}}},
        {"the preview counts for nothing", {previewRow()}, {}},
        // Both lanes read "sc-a-b-c" as text; their keys tell them apart.
        {"ids with -", {laneRow("a-b", "c"), laneRow("a", "b-c"), playlistRow("x-y"), padRow("d-1", "v-2")},
         {setOf({"a-b", "a"}), setOf({"x-y"}), setOf({"d-1"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundingSets sets = soundingSets(c.rows);
        EXPECT_EQ(sets.scenes, c.expected.scenes);
        EXPECT_EQ(sets.playlists, c.expected.playlists);
        EXPECT_EQ(sets.pads, c.expected.pads);
    }
    EXPECT_EQ(soundingSets(Rows()), SoundingSets{});
}

// The playlist and the pad named "a" share their id with the scene and must be left alone. A lane
// that is already fading is stopped like the others.
TEST(StopScene, StopsEveryLaneOfThatSceneOnly) {
    const RowPtr fadingLane =
        rowOf(ChannelKey::lane(QStringLiteral("a"), QStringLiteral("l9")), [](ChannelRow& r) { r.fading = true; });
    const PlayerState state = stateWith({laneRow("a", "b-c"), laneRow("a-b", "c"), playlistRow("a"), fadingLane,
                                         padRow("a"), laneRow("s1", "l1")});
    FakePlayer player;
    stopScene(player, state, QStringLiteral("a"));
    EXPECT_EQ(player.takeCalls(), (QStringList{QStringLiteral("stop sc-a-b-c"), QStringLiteral("stop sc-a-l9")}));
    stopScene(player, state, QStringLiteral("a-b"));
    // This is the same text as the first stop of scene "a", though another lane is meant: (a-b, c)
    // and (a, b-c) both read "sc-a-b-c". The recorded calls cannot tell them apart, which is why
    // the keys are compared at the end.
    EXPECT_EQ(player.takeCalls(), QStringList{QStringLiteral("stop sc-a-b-c")});
    stopScene(player, state, QStringLiteral("s1"));
    EXPECT_EQ(player.takeCalls(), QStringList{QStringLiteral("stop sc-s1-l1")});
    stopScene(player, state, QStringLiteral("nope"));
    EXPECT_TRUE(player.calls.isEmpty());
    // The keys themselves, not their texts: "a"'s first lane is (a, b-c).
    const auto keys = sceneLaneKeys(state, QStringLiteral("a"));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], ChannelKey::lane(QStringLiteral("a"), QStringLiteral("b-c")));
}
