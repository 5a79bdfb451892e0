/*
 * Turns one small JSON library into play plans and checks what each request resolves to, with no
 * sound involved. The text becomes a Doc, the planners read playlists, tracks, lanes and pads out
 * of it, and a table compares the finished plans with the expected key, name, level, repeat,
 * timing and items. The library mixes usable references with dangling ones, so the same table
 * shows which entries are dropped and which stay without a path. Pads go through their own
 * planner, which can give no plan at all.
 */
#include "playback/play_plan.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Ids with "-" in them, a track whose folder is gone, a playlist id that is
// not in the library, a lane naming a playlist that is gone.
const char* kLibrary = R"({"version":1,"roots":[{"id":"r-1","path":"/music"}],
  "tracks":{
    "t-1":{"id":"t-1","rootId":"r-1","rel":"rain.ogg","name":"rain.ogg","title":"Rain","artist":"Sky","durationS":60,"cover":"data:image/webp;base64,AAAA"},
    "t-2":{"id":"t-2","rootId":"r-1","rel":"wind.ogg","name":"wind.ogg","title":"Wind","artist":"","durationS":40,"cover":null},
    "t-3":{"id":"t-3","rootId":"gone","rel":"x.ogg","name":"x.ogg","title":"X","artist":"","durationS":5,"cover":null}},
  "playlists":[
    {"id":"p-1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":["t-1","nope","t-3","t-2"],"loop":true,"crossfadeS":2},
    {"id":"p-2","name":"","icon":{"color":"#f87171"},"trackIds":["t-2"],"loop":false,"crossfadeS":0,"volume":0.5}],
  "scenes":[
    {"id":"old-inn","name":"Old inn","icon":{"color":"#97b352"},"lengthS":null,"lanes":[
      {"id":"the-wall","name":"","volume":null,"loop":true,"clips":[
        {"id":"c-1","kind":"track","refId":"t-1","at":0},
        {"id":"c-2","kind":"track","refId":"nope","at":3},
        {"id":"c-3","kind":"track","refId":"t-2","at":30}]},
      {"id":"l-2","name":"Music","volume":0.9,"loop":false,"clips":[{"id":"c-4","kind":"playlist","refId":"p-2","at":10}]},
      {"id":"l-3","name":"","volume":null,"loop":null,"clips":[{"id":"c-5","kind":"playlist","refId":"p-9","at":0}]},
      {"id":"l-4","name":"","volume":null,"loop":null,"clips":[{"id":"c-6","kind":"playlist","refId":"p-2","at":0}]}]}],
  "board":[
    {"id":"pad-1","name":"Door","icon":{"color":"#fbbf24"},"trackId":"t-2","mode":"hold"},
    {"id":"pad-2","name":"Lost","icon":{"color":"#fbbf24"},"trackId":"nope","volume":0.5}]})";

// Flattens a plan into strings so that one list comparison covers title, placement and missing
// path together: a track at 0 whose folder is gone gives "X@0!", a clip at 30 gives "Wind@30".
QStringList titles(const ChannelPlan& plan) {
    QStringList out;
    for (const auto& item : plan.items)
        out << QStringLiteral("%1@%2%3").arg(item.meta.title).arg(item.at).arg(item.path ? QString() : QStringLiteral("!"));
    return out;
}

} // namespace

TEST(PlayPlan, EveryKindOfRequestReadsTheLibraryOnce) {
    const Doc doc = test::docFromText(kLibrary);
    const auto& p1 = *findById(doc->playlists, QStringLiteral("p-1"));
    const auto& scene = *doc->scenes->front();

    struct Case {
        const char* what;
        ChannelPlan plan;
        const char* id;
        const char* name;
        float level;
        bool loop;
        double crossfade;
        bool timeline;
        double fadeIn;
        // Empty when the request names no start, which is not the same as 0.0: a playlist on its
        // own has none, while a lane carries a number even at the very start.
        std::optional<double> at;
        QStringList items; // title@at, "!" when the file has no path
    };
    // Sets each override to something a plain play of p-1 would not give, so a value leaking
    // through from the playlist would show. Crossfade is not overridden and stays at the
    // playlist's 2.
    PlaylistPlayOptions asked;
    asked.channel = ChannelKey::lane(QStringLiteral("a-b"), QStringLiteral("c-d"));
    asked.volume = 0.3f;
    asked.loop = false;
    asked.at = 12.5;
    asked.name = QStringLiteral("Asked");
    // An explicit 0 must survive as 0 and not fall back to the 1.5 s that a plain playlist gets.
    asked.fadeInS = 0;
    const std::vector<ChannelPlan> lanes = planScene(*doc, scene);
    ASSERT_EQ(lanes.size(), 3u); // the lane of a playlist that is gone plays nothing
    // Levels show the order of fallback. Lane l-2 has its own 0.9, which beats its playlist's 0.5;
    // l-4 has none and takes that 0.5; the-wall holds clips, has none and gets 0.6; p-1 has none
    // and gets 0.8. Names work alike: the-wall is unnamed and takes its first clip's title, while
    // l-4 and its playlist are both unnamed and end as "Lane".
    const Case cases[] = {
        {"playlist", planPlaylist(*doc, p1), "pl-p-1", "Tavern", 0.8f, true, 2, false, 1.5, std::nullopt,
         {QStringLiteral("Rain@0"), QStringLiteral("X@0!"), QStringLiteral("Wind@0")}},
        {"playlist, options", planPlaylist(*doc, p1, asked), "sc-a-b-c-d", "Asked", 0.3f, false, 2, false, 0, 12.5,
         {QStringLiteral("Rain@0"), QStringLiteral("X@0!"), QStringLiteral("Wind@0")}},
        {"preview", planPreview(*doc, *doc->tracks->find(QStringLiteral("t-1"))), "preview", "Rain", 0.9f, false, 0, false,
         0, std::nullopt, {QStringLiteral("Rain@0")}},
        {"lane of clips", lanes[0], "sc-old-inn-the-wall", "Rain", 0.6f, true, 0, true, 0, 0.0,
         {QStringLiteral("Rain@0"), QStringLiteral("Wind@30")}},
        {"lane of a playlist", lanes[1], "sc-old-inn-l-2", "Music", 0.9f, false, 0, false, 1.5, 10.0,
         {QStringLiteral("Wind@0")}},
        {"lane without level or repeat", lanes[2], "sc-old-inn-l-4", "Lane", 0.5f, false, 0, false, 1.5, 0.0,
         {QStringLiteral("Wind@0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.plan.row.key, c.plan.channel.key);
        EXPECT_EQ(c.plan.row.key.toString(), QString::fromLatin1(c.id));
        EXPECT_EQ(c.plan.row.loading, std::optional<bool>(true));
        EXPECT_EQ(c.plan.row.name, QString::fromLatin1(c.name));
        EXPECT_EQ(c.plan.channel.name, QString::fromLatin1(c.name));
        EXPECT_FLOAT_EQ(c.plan.row.volume, c.level);
        EXPECT_FLOAT_EQ(c.plan.channel.volume, c.level);
        EXPECT_EQ(c.plan.channel.loop, c.loop);
        EXPECT_DOUBLE_EQ(c.plan.channel.crossfadeS, c.crossfade);
        EXPECT_EQ(c.plan.timeline, c.timeline);
        EXPECT_EQ(c.plan.row.timeline, c.timeline);
        EXPECT_DOUBLE_EQ(c.plan.fadeInS, c.fadeIn);
        EXPECT_EQ(c.plan.at, c.at);
        // The unknown id "nope" leaves no item, whereas t-3 exists without a usable root and
        // stays, marked "!".
        EXPECT_EQ(titles(c.plan), c.items);
    }
    // What the rows show besides.
    EXPECT_EQ(cases[0].plan.row.playlistId, QStringLiteral("p-1"));
    EXPECT_EQ(cases[0].plan.row.icon, std::optional<Icon>(Icon::ofColor(QStringLiteral("#60a5fa"))));
    EXPECT_EQ(cases[0].plan.items[0].path, std::optional<QString>(QStringLiteral("/music/rain.ogg")));
    EXPECT_EQ(cases[0].plan.items[0].meta, (ItemMeta{QStringLiteral("Rain"), QStringLiteral("Sky"), QStringLiteral("t-1"), {}}));
    EXPECT_EQ(cases[2].plan.row.trackId, QStringLiteral("t-1"));
    EXPECT_EQ(cases[2].plan.row.icon, std::optional<Icon>(Icon::ofImage(QStringLiteral("data:image/webp;base64,AAAA"))));
    EXPECT_TRUE(lanes[0].row.repeats);
    // Index 1 is c-3, not c-2: the clip with an unknown track is dropped and the rest close up.
    EXPECT_EQ(lanes[0].items[1].meta.clipId, QStringLiteral("c-3"));
    EXPECT_DOUBLE_EQ(lanes[0].length, 70); // the scene's length: Wind at 30 s for 40 s
    EXPECT_EQ(lanes[1].row.playlistId, QStringLiteral("p-2"));
    // The scene id comes back whole although it holds a dash. Splitting the text
    // sc-old-inn-the-wall at its dashes could not tell where the scene ends and the lane begins.
    EXPECT_EQ(lanes[0].row.key.sceneId(), QStringLiteral("old-inn"));
}

TEST(PlayPlan, PadsByTheirTrack) {
    const Doc doc = test::docFromText(kLibrary);
    const auto door = planPad(*doc, *doc->board->front());
    ASSERT_TRUE(door);
    EXPECT_EQ(door->mode, PadMode::Hold);
    EXPECT_FLOAT_EQ(door->level, 1.0f); // no level: full
    EXPECT_EQ(door->path, std::optional<QString>(QStringLiteral("/music/wind.ogg")));
    EXPECT_TRUE(door->row.oneShot());
    EXPECT_FALSE(door->row.loading.has_value());
    EXPECT_EQ(door->row.nowPlaying->title, QStringLiteral("Door"));
    EXPECT_FALSE(planPad(*doc, *doc->board->back())); // its track left the library
    // The pad's id has a "pad-" of its own, so the key's text carries it twice.
    EXPECT_EQ(ChannelKey::padVoice(QStringLiteral("pad-1"), QStringLiteral("x1")).toString(), QStringLiteral("pad-pad-1-x1"));
}
