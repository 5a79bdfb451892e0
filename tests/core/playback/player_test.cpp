/*
 * Drives the Player end to end on an offline audio context: requests decode fixture files, start
 * channels and publish rows, and the tests read back state, engine and mix. Two clocks are at
 * work. Timers and audio move when a test advances them, while decoding runs on workers in real
 * time, so a test waits for a task or spins the event loop before it judges a result. Documents
 * are not changed in place: a library edit returns a new Doc, which is then handed to the next
 * call. Scenes start 50 ms ahead of the clock, which shifts several expected times.
 */
#include "library/library_edits.h"
#include "audio/virtual_time.h"
#include "playback/player.h"

#include "core/library/fixture.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vorn;

namespace {

// The durations here are the library's word and need not match the files: "flac" says 3 s but
// decodes to about 2.5 s, which later expectations rely on. In "bad", one track names a missing
// file and the other a root that does not exist, so the playlist fails in two ways.
const char* kLibrary = R"({"version":1,"roots":[{"id":"r","path":")" VORN_FIXTURES R"(/audio"}],
  "tracks":{
    "flac":{"id":"flac","rootId":"r","rel":"plain.flac","name":"plain.flac","title":"Plain","artist":"","durationS":3,"cover":null},
    "mp3":{"id":"mp3","rootId":"r","rel":"tagged.mp3","name":"tagged.mp3","title":"Tagged","artist":"Bard","durationS":1,"cover":null},
    "m4a":{"id":"m4a","rootId":"r","rel":"whole.m4a","name":"whole.m4a","title":"Whole","artist":"","durationS":1,"cover":null},
    "dca":{"id":"dca","rootId":"r","rel":"dc_a.flac","name":"dc_a.flac","title":"A","artist":"","durationS":2,"cover":null},
    "dcb":{"id":"dcb","rootId":"r","rel":"dc_b.flac","name":"dc_b.flac","title":"B","artist":"","durationS":2,"cover":null},
    "dcc":{"id":"dcc","rootId":"r","rel":"dc_c.flac","name":"dc_c.flac","title":"C","artist":"","durationS":2,"cover":null},
    "gone":{"id":"gone","rootId":"r","rel":"gone.mp3","name":"gone.mp3","title":"Gone","artist":"","durationS":1,"cover":null},
    "rootless":{"id":"rootless","rootId":"nope","rel":"x.mp3","name":"x.mp3","title":"X","artist":"","durationS":1,"cover":null}},
  "playlists":[
    {"id":"p1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":["flac","mp3"],"loop":true,"crossfadeS":0,"volume":0.7},
    {"id":"bad","name":"Bad","icon":{"color":"#60a5fa"},"trackIds":["gone","rootless"],"loop":false,"crossfadeS":0,"volume":0.8}],
  "scenes":[],"board":[]})";

// Members are built from top to bottom and destroyed in reverse, so the timers and the counter
// exist before the player that refers to them and outlive it.
struct PlayerTest : ::testing::Test {
    VirtualTimerService timers;
    int contexts = 0;
    Player player{timers, [this] {
                      ++contexts;
                      return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64);
                  }};
    Doc doc = test::docFromText(kLibrary);

    Ptr<Playlist> playlist(const char* id) const { return findById(doc->playlists, QString::fromLatin1(id)); }
    // Moves timers and audio clock together. A fresh player has no context, so something must have
    // been played or ensured before this is called.
    void advanceMs(qint64 ms) { advanceVirtualTime(timers, player.context(), ms); }
};

} // namespace

TEST_F(PlayerTest, NothingUntilEnsureThenOneContext) {
    EXPECT_FALSE(player.state().ready);
    EXPECT_EQ(player.context(), nullptr);
    // Neither task is awaited. A coroutine task starts running as soon as it is called, so the one
    // context and the ready state must be there while both requests are still under way.
    auto a = player.playPlaylist(doc, playlist("p1"));
    auto b = player.playPlaylist(doc, playlist("p1"), {1.5, ChannelKey::playlist(QStringLiteral("other")), {}, {}, {}, {}});
    EXPECT_EQ(contexts, 1);
    EXPECT_TRUE(player.state().ready);
    EXPECT_EQ(player.state().output.driver, QStringLiteral("offline"));
    EXPECT_EQ(player.state().output.rateHz, 48000);
    EXPECT_TRUE(player.state().output.silentReason.isEmpty());
    EXPECT_FALSE(player.state().suspended);
    // Nothing has entered the mixer yet: no timer wakes the desk.
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(PlayerTest, APlaylistPlaysAndItsRowFollows) {
    const PlayResult r = QCoro::waitFor(player.playPlaylist(doc, playlist("p1")));
    EXPECT_EQ(r.played, 2);
    EXPECT_TRUE(r.problems.empty());
    const auto row = player.row(ChannelKey::playlist(QStringLiteral("p1")));
    ASSERT_TRUE(row);
    // loading is optional, and comparing it with plain false also demands that it holds a value;
    // pad voices leave it empty.
    EXPECT_EQ(row->loading, false);
    EXPECT_EQ(row->playlistId, QStringLiteral("p1"));
    EXPECT_FLOAT_EQ(row->volume, 0.7f);
    ASSERT_TRUE(row->nowPlaying);
    EXPECT_EQ(row->nowPlaying->trackId, QStringLiteral("flac"));
    // The row follows the tracks as the channel moves on (the first
    // publication comes with the subscription). The next item is decoded on
    // a worker, in real time, while the clock here is virtual: it moves on
    // in steps until the worker has caught up.
    int tracks = 0;
    // The count rises with each publication whose first row has a track, starting with 1 from
    // subscribing. Anything above 1 therefore needs a publication that came later.
    auto sub = player.subscribe([&](const PlayerState& s) {
        if (!s.channels->empty() && s.channels->front()->nowPlaying)
            ++tracks;
    });
    // The first file lasts about 2.5 s, so 3 s is past its end and the second track is due as soon
    // as its decoding is done.
    advanceMs(3000);
    int steps = 0;
    // The predicate also gives up after 60 steps, 6 s of virtual time, so a stuck channel ends the
    // wait; the verdict is the later check that tracks exceeds 1.
    EXPECT_TRUE(test::runUntil([&] {
        if (tracks > 1 || steps >= 60)
            return true;
        advanceMs(100);
        ++steps;
        return false;
    }));
    const auto channel = player.engine()->find(ChannelKey::playlist(QStringLiteral("p1")));
    const auto now = player.row(ChannelKey::playlist(QStringLiteral("p1")));
    // Times are read from the clock when asked, not published.
    const auto times = player.times(ChannelKey::playlist(QStringLiteral("p1")));
    ASSERT_TRUE(times);
    EXPECT_DOUBLE_EQ(times->positionS, channel->position());
    EXPECT_DOUBLE_EQ(times->durationS, channel->duration());
    EXPECT_FALSE(player.times(ChannelKey::playlist(QStringLiteral("nothing"))));
    EXPECT_EQ(now->nowPlaying->trackId, channel->currentMeta()->trackId);
    EXPECT_GT(tracks, 1);

    // Stopping keeps the row, fading, for the fade and 50 ms.
    player.stop(ChannelKey::playlist(QStringLiteral("p1")));
    EXPECT_TRUE(player.row(ChannelKey::playlist(QStringLiteral("p1")))->fading);
    // The default fade is 1 s: 1000 + 50 = 1050 ms, so the row is still there at 1049 and gone one
    // millisecond later, together with its channel.
    advanceMs(1049);
    EXPECT_TRUE(player.row(ChannelKey::playlist(QStringLiteral("p1"))));
    advanceMs(1);
    EXPECT_FALSE(player.row(ChannelKey::playlist(QStringLiteral("p1"))));
    EXPECT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("p1"))), nullptr);
}

TEST_F(PlayerTest, FailuresBecomeTroubleAndLoseTheRow) {
    // Publications are recorded as they come, because the loading row is gone again by the time
    // the task returns and state() alone could not show it.
    std::vector<bool> sawLoading;
    auto sub = player.subscribe([&](const PlayerState& s) {
        sawLoading.push_back(!s.channels->empty() && s.channels->front()->loading.value_or(false));
    });
    const PlayResult r = QCoro::waitFor(player.playPlaylist(doc, playlist("bad")));
    EXPECT_EQ(r.played, 0);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[1].message, QStringLiteral("no path")); // its root is not in the library
    EXPECT_EQ(r.problems[1].reason, ProblemReason::FileMissing);
    ASSERT_TRUE(player.state().trouble);
    EXPECT_EQ(player.state().trouble->reason, ProblemReason::FileMissing);
    // Two tracks failed but trouble holds one: the first in the list.
    EXPECT_EQ(player.state().trouble->track->id, QStringLiteral("gone"));
    EXPECT_TRUE(player.state().channels->empty());
    EXPECT_TRUE(std::find(sawLoading.begin(), sawLoading.end(), true) != sawLoading.end());
    player.clearTrouble();
    EXPECT_FALSE(player.state().trouble);

    // A full mixer: the play fails in so many words instead of playing silence.
    auto strip = player.context()->createStrip();
    // The sources are kept alive so their slots stay taken; the loop ends when createSource gives
    // back null. The vector is declared after the strip, so on leaving the test the sources go
    // before the strip they were made on.
    std::vector<std::unique_ptr<BufferSource>> hogs;
    const auto silence = std::make_shared<const AudioBuffer>(std::vector<float>(64), std::vector<float>(64));
    while (auto s = player.context()->createSource(*strip, silence))
        hogs.push_back(std::move(s));
    // These files do decode, so the failure is the mixer's: the play reports 0 tracks, the reason
    // is Unknown rather than FileMissing, and the row is withdrawn.
    const PlayResult full = QCoro::waitFor(player.playPlaylist(doc, playlist("p1")));
    EXPECT_EQ(full.played, 0);
    ASSERT_TRUE(player.state().trouble);
    EXPECT_EQ(player.state().trouble->message, QStringLiteral("Too many sounds at once"));
    EXPECT_EQ(player.state().trouble->reason, ProblemReason::Unknown);
    EXPECT_TRUE(player.state().channels->empty());
}

TEST_F(PlayerTest, TheLastClaimWins) {
    // The same playlist twice: the first gives up when its decoding ends.
    auto first = player.playPlaylist(doc, playlist("p1"));
    const PlayResult second = QCoro::waitFor(player.playPlaylist(doc, playlist("p1")));
    const PlayResult firstResult = QCoro::waitFor(std::move(first));
    EXPECT_TRUE(firstResult.superseded);
    EXPECT_EQ(second.played, 2);
    // The table can hold slots with a null channel, so the count is of filled ones; two would mean
    // that the first request had also made a channel.
    EXPECT_EQ(std::count_if(player.engine()->table().begin(), player.engine()->table().end(), [](const ChannelSlot& s) { return s.channel != nullptr; }), 1);

    // Stopped while still decoding: the row goes at once and no channel comes.
    PlaylistPlayOptions late;
    late.channel = ChannelKey::playlist(QStringLiteral("late"));
    // The playlist gets a playable track here. With its own tracks it would fail, and a row that
    // vanished through failure would look the same as one that was stopped.
    const Doc fresh = updatePlaylist(doc, QStringLiteral("bad"), {.trackIds = QStringList{QStringLiteral("m4a")}});
    auto pending = player.playPlaylist(fresh, findById(fresh->playlists, QStringLiteral("bad")), late);
    ASSERT_TRUE(player.row(ChannelKey::playlist(QStringLiteral("late"))));
    player.stop(ChannelKey::playlist(QStringLiteral("late")));
    EXPECT_FALSE(player.row(ChannelKey::playlist(QStringLiteral("late"))));
    EXPECT_TRUE(QCoro::waitFor(std::move(pending)).superseded);
    EXPECT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("late"))), nullptr);
}

TEST_F(PlayerTest, PauseAllSparesPadVoicesAndMasterKeepsTheLevelAsked) {
    QCoro::waitFor(player.playPlaylist(doc, playlist("p1")));
    // Pausing everything applies to what sounds now and leaves a flag in the state; it is no gate
    // for later starts. A channel started afterwards plays while allPaused stays true, and
    // resumeAll clears both the flag and the paused mark on the row.
    player.pauseAll();
    EXPECT_TRUE(player.state().allPaused);
    EXPECT_TRUE(player.row(ChannelKey::playlist(QStringLiteral("p1")))->paused);
    PlaylistPlayOptions other;
    other.channel = ChannelKey::playlist(QStringLiteral("other"));
    QCoro::waitFor(player.playPlaylist(doc, playlist("p1"), other));
    EXPECT_TRUE(player.engine()->find(ChannelKey::playlist(QStringLiteral("other")))->playing()); // started after: plays
    EXPECT_TRUE(player.state().allPaused);
    player.resumeAll();
    EXPECT_FALSE(player.state().allPaused);
    EXPECT_FALSE(player.row(ChannelKey::playlist(QStringLiteral("p1")))->paused);

    player.setMaster(1.3);
    // The published master is the number as asked, 1.3, while the engine limits what is heard to
    // 1.0. The 100 ms give the level time to settle before it is read.
    EXPECT_DOUBLE_EQ(player.state().master, 1.3);
    advanceMs(100);
    EXPECT_FLOAT_EQ(player.engine()->masterVolume(), 1.0f);
    // A level that is no finite number changes nothing, published or heard.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        player.setMaster(bad);
    EXPECT_DOUBLE_EQ(player.state().master, 1.3);
    advanceMs(100);
    EXPECT_FLOAT_EQ(player.engine()->masterVolume(), 1.0f);

    player.setVolume(ChannelKey::playlist(QStringLiteral("p1")), 0.25);
    EXPECT_FLOAT_EQ(player.row(ChannelKey::playlist(QStringLiteral("p1")))->volume, 0.25f);
    advanceMs(100);
    EXPECT_FLOAT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("p1")))->volume(), 0.25f);
    // A level that is no number changes nothing (NaN in one strip would silence the mix).
    player.setVolume(ChannelKey::playlist(QStringLiteral("p1")), std::nan(""));
    // Goes round the player straight to the channel, so the refusal of NaN is checked in both
    // layers.
    player.engine()->find(ChannelKey::playlist(QStringLiteral("p1")))->setVolume(std::numeric_limits<float>::quiet_NaN());
    advanceMs(100);
    EXPECT_FLOAT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("p1")))->volume(), 0.25f);
    EXPECT_FLOAT_EQ(player.row(ChannelKey::playlist(QStringLiteral("p1")))->volume, 0.25f);
}

TEST_F(PlayerTest, SyncFollowsTheLibraryWithoutABreak) {
    QCoro::waitFor(player.playPlaylist(doc, playlist("p1")));
    auto channel = player.engine()->find(ChannelKey::playlist(QStringLiteral("p1")));
    advanceMs(500);
    // A track added in front, the loop off: the sounding item keeps sounding.
    Doc edited = updatePlaylist(doc, QStringLiteral("p1"),
                                {.trackIds = QStringList{QStringLiteral("m4a"), QStringLiteral("flac"), QStringLiteral("mp3")},
                                 .loop = false, .volume = 0.1});
    // Sync carries track list, loop and crossfade into the running channel and leaves its level
    // alone. The edit also sets the volume to 0.1, so a sync that copied all fields would be
    // caught by the 0.7 below.
    QCoro::waitFor(player.syncPlaylists(edited));
    // Compares the channel itself, not its key: a rebuilt channel would be found under the same
    // key but would have cut the sound.
    EXPECT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("p1"))), channel);
    ASSERT_EQ(channel->queue().size(), 3u);
    // The item it was on stays, at its new place.
    EXPECT_EQ(channel->queue()[std::size_t(channel->index())].meta.trackId, channel->currentMeta()->trackId);
    EXPECT_FALSE(channel->loop());
    EXPECT_NEAR(channel->volume(), 0.7f, 1e-6); // a playlist's volume does not reach a sounding channel
    EXPECT_TRUE(channel->playing());

    // The sounding track removed, a crossfade set: the same channel goes on.
    const QString sounding = channel->currentMeta()->trackId;
    QStringList rest{QStringLiteral("m4a"), QStringLiteral("flac"), QStringLiteral("mp3")};
    rest.removeAll(sounding);
    edited = updatePlaylist(edited, QStringLiteral("p1"), {.trackIds = rest, .crossfadeS = 0.5});
    QCoro::waitFor(player.syncPlaylists(edited));
    EXPECT_EQ(player.engine()->find(ChannelKey::playlist(QStringLiteral("p1"))), channel);
    // The queue has dropped the current track while currentMeta still names it: what sounds and
    // what is queued part ways until the track ends.
    EXPECT_EQ(channel->queue().size(), 2u);
    EXPECT_DOUBLE_EQ(channel->crossfadeS(), 0.5);
    EXPECT_EQ(channel->currentMeta()->trackId, sounding); // plays to its end
    EXPECT_TRUE(channel->playing());
}

TEST_F(PlayerTest, PreviewTogglesAndSwitches) {
    const auto flac = doc->tracks->find(QStringLiteral("flac"));
    const auto mp3 = doc->tracks->find(QStringLiteral("mp3"));
    // What this call does depends on the state: with no preview it starts one, the same track
    // again pauses it, and once more resumes it. Another track takes over the one preview key.
    QCoro::waitFor(player.preview(doc, flac));
    auto row = player.row(ChannelKey::preview());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->loading.value_or(false));
    EXPECT_FLOAT_EQ(row->volume, 0.9f);
    EXPECT_FALSE(player.engine()->find(ChannelKey::preview())->loop());
    QCoro::waitFor(player.preview(doc, flac));
    EXPECT_TRUE(player.row(ChannelKey::preview())->paused);
    QCoro::waitFor(player.preview(doc, flac));
    EXPECT_FALSE(player.row(ChannelKey::preview())->paused);
    QCoro::waitFor(player.preview(doc, mp3));
    EXPECT_EQ(player.row(ChannelKey::preview())->trackId, QStringLiteral("mp3"));
    player.stopPreview();
    // A preview leaves faster than a playlist: 200 ms are enough here, where the default stop
    // needs 1050.
    advanceMs(200);
    EXPECT_FALSE(player.row(ChannelKey::preview()));
}

TEST_F(PlayerTest, GlitchesReachTheState) {
    QCoro::waitFor(player.ensure());
    EngineEvent glitch;
    glitch.type = EngineEvent::Type::Glitch;
    glitch.gapMs = 250;
    // The event is made by hand and sent out through the engine, so the path from engine to
    // published state is tested without staging a real stall.
    player.engine()->emitEvent(glitch);
    EXPECT_EQ(player.state().glitches, 1);
    ASSERT_TRUE(player.state().lastStall);
    EXPECT_EQ(player.state().lastStall->gapMs, 250);
    EXPECT_GT(player.state().lastStall->at, 0);

}

TEST_F(PlayerTest, AllLanesOfASceneStartOnTheSameSample) {
    Doc d = addScene(doc, QStringLiteral("Forest"));
    const QString sceneId = d->scenes->back()->id;
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("flac"), 0});
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("mp3"), 1});
    d = addLane(d, sceneId, {QStringLiteral("playlist"), QStringLiteral("p1"), 0});
    d = updateLane(d, sceneId, (*d->scenes->back()->lanes)[1]->id, {.name = QStringLiteral("Birds")});
    // Read after the last edit: a scene taken from an earlier document would still hold the second
    // lane without its name.
    const auto scene = d->scenes->back();
    QCoro::waitFor(player.playScene(d, scene));
    const auto& lanes = *scene->lanes;
    const ChannelKey a = ChannelKey::lane(sceneId, lanes[0]->id);
    const ChannelKey b = ChannelKey::lane(sceneId, lanes[1]->id);
    const ChannelKey c = ChannelKey::lane(sceneId, lanes[2]->id);
    ASSERT_TRUE(player.row(a) && player.row(b) && player.row(c));
    EXPECT_TRUE(player.row(a)->timeline);
    EXPECT_EQ(player.row(a)->name, QStringLiteral("Plain")); // unnamed: the first clip's title
    EXPECT_EQ(player.row(b)->name, QStringLiteral("Birds"));
    EXPECT_EQ(player.row(c)->playlistId, QStringLiteral("p1"));
    EXPECT_FLOAT_EQ(player.row(a)->volume, 0.6f);
    advanceMs(1000);
    // The lanes are placed 50 ms ahead of the clock, so 1 s after the request the position is 1 -
    // 0.05 = 0.95.
    EXPECT_NEAR(player.engine()->find(a)->timelinePosition(), 0.95, 1e-9);

    // A scene without lanes adds nothing.
    Doc empty = addScene(doc, QStringLiteral("Empty"));
    const auto before = player.state().channels->size();
    QCoro::waitFor(player.playScene(empty, empty->scenes->back()));
    EXPECT_EQ(player.state().channels->size(), before);
}

TEST_F(PlayerTest, EveryLaneOfASceneIsHeardFromTheSameFrame) {
    // Three lanes of constants 1/16, 1/8 and 1/4: the first frame of the mix
    // that is not silent must already hold all three.
    Doc d = addScene(doc, QStringLiteral("Layers"));
    const QString sceneId = d->scenes->back()->id;
    for (const char* t : {"dca", "dcb", "dcc"})
        d = addLane(d, sceneId, {QStringLiteral("track"), QString::fromLatin1(t), 0});
    QCoro::waitFor(player.ensure());
    std::vector<float> mix;
    const int late = player.context()->outputDelayFrames();
    QCoro::waitFor(player.playScene(d, d->scenes->back()));
    advanceVirtualTime(timers, player.context(), 500, [&](const float* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            mix.push_back(out[2 * i]);
    });
    const auto first = std::find_if(mix.begin(), mix.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, mix.end());
    const float level = 0.6f * 0.70710677f; // a lane's default level, and a mono file at -3 dB
    // All three together give 0.4243 * 0.4375, about 0.1856. Had the 1/4 lane begun a frame later,
    // the first audible frame would be about 0.0795, far outside the tolerance.
    EXPECT_NEAR(*first, level * (0.0625f + 0.125f + 0.25f), 1e-6);
    EXPECT_GT(first - mix.begin(), late); // started ahead, on its own frame, not at once
}

TEST_F(PlayerTest, ASessionLeavesNoSoundBehind) {
    Doc d = makePad(makePad(doc, QStringLiteral("dca")), QStringLiteral("flac"));
    d = addScene(d, QStringLiteral("Storm"));
    const QString sceneId = d->scenes->back()->id;
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("dcb"), 0});
    d = addLane(d, sceneId, {QStringLiteral("playlist"), QStringLiteral("p1"), 0});
    d = updateLane(d, sceneId, d->scenes->back()->lanes->front()->id, {.loop = true});
    QCoro::waitFor(player.playPlaylist(d, findById(d->playlists, QStringLiteral("p1"))));
    QCoro::waitFor(player.playScene(d, d->scenes->back()));
    for (int i = 0; i < 6; ++i) {
        QCoro::waitFor(player.playPad(d, (*d->board)[std::size_t(i % 2)]));
        advanceMs(50);
    }
    advanceMs(500);
    player.skip(ChannelKey::playlist(QStringLiteral("p1")));
    player.pauseAll();
    advanceMs(200);
    player.resumeAll();
    QCoro::waitFor(player.preview(d, d->tracks->find(QStringLiteral("mp3"))));
    advanceMs(300);
    player.stop(ChannelKey::lane(sceneId, d->scenes->back()->lanes->front()->id), 0.2);
    player.stopPreview();
    advanceMs(400);
    player.stopAll(0.5);
    // Much longer than the 0.5 s fade, so whatever is still counted below has been left behind and
    // is not merely late.
    advanceMs(3000);

    EXPECT_TRUE(player.state().channels->empty());
    EXPECT_TRUE(player.engine()->retiring().empty());
    EXPECT_EQ(player.context()->liveSources(), 0); // every buffer handed back
    EXPECT_EQ(player.context()->liveStrips(), 0);
    // The audio thread keeps counts of its own. They are checked as well, since a source let go on
    // the control side could still be held there.
    EXPECT_EQ(player.context()->renderEngine().liveSourcesOnAudioThread(), 0);
    EXPECT_EQ(player.context()->renderEngine().liveStripsOnAudioThread(), 0);
}

TEST_F(PlayerTest, PadsByTheirModes) {
    Doc d = makePad(doc, QStringLiteral("flac"));
    const QString padId = d->board->back()->id;
    // Rewrites d and returns the pad out of the new document, so playPad gets a document and a pad
    // that belong together. The pad's id stays the same, so voices started in one mode still count
    // when the next mode is tried.
    const auto pad = [&](const char* mode) {
        d = updatePad(d, padId, {.mode = padModeFromText(QString::fromLatin1(mode))});
        return findById(d->board, padId);
    };
    auto overlap = pad("overlap");
    for (int i = 0; i < 5; ++i)
        QCoro::waitFor(player.playPad(d, overlap));
    // No virtual time passes between the presses, so the five voices overlap completely; four stay
    // live and the fifth press sends the oldest into its fade.
    EXPECT_EQ(player.liveVoices(padId).size(), 4u); // the oldest is fading
    const auto voice = player.liveVoices(padId).front();
    EXPECT_TRUE(voice->oneShot());
    EXPECT_FALSE(voice->loading.has_value());
    // The duration is the decoded 2.5 s, not the 3 s the library states.
    EXPECT_NEAR(player.times(voice->key)->durationS, 2.5, 0.01);
    EXPECT_FLOAT_EQ(voice->volume, 1.0f);
    player.pauseAll(); // pad voices sound on
    EXPECT_TRUE(player.engine()->find(voice->key)->playing());
    player.resumeAll();

    auto restart = pad("restart");
    QCoro::waitFor(player.playPad(d, restart));
    // Restart sends the four remaining voices into their fade, and fading ones are not counted as
    // live, which leaves the new one.
    EXPECT_EQ(player.liveVoices(padId).size(), 1u);

    advanceMs(3000); // everything has ended
    EXPECT_TRUE(player.liveVoices(padId).empty());
    auto hold = pad("hold");
    QCoro::waitFor(player.playPad(d, hold));
    EXPECT_EQ(player.liveVoices(padId).size(), 1u);
    QCoro::waitFor(player.playPad(d, hold)); // a press while it sounds stops it
    EXPECT_TRUE(player.liveVoices(padId).empty());
    QCoro::waitFor(player.playPad(d, hold)); // the voice is fading: it no longer counts
    EXPECT_EQ(player.liveVoices(padId).size(), 1u);

    // A pad whose track left the library does nothing.
    auto orphan = std::make_shared<Pad>(*hold);
    orphan->trackId = QStringLiteral("nowhere");
    const auto rows = player.state().channels;
    QCoro::waitFor(player.playPad(d, orphan));
    EXPECT_EQ(player.state().channels, rows);
}

TEST_F(PlayerTest, WarmingFillsThePadsCache) {
    Doc d = makePad(makePad(doc, QStringLiteral("flac")), QStringLiteral("mp3"));
    // The request is kept and carried out once ensure has built the audio side. The cache may
    // still be filling when ensure returns, hence the polling below.
    QCoro::waitFor(player.warmPads(d)); // before the audio side: remembered
    EXPECT_EQ(player.padsCache(), nullptr);
    QCoro::waitFor(player.ensure());
    ASSERT_TRUE(test::runUntil([&] { return player.padsCache()->size() == 2; }));
}

TEST_F(PlayerTest, LanePeriodsFollowTheSceneAndTheirOwnClips) {
    // Lengths 40 s; lane b has a clip that ends at 55 s: it repeats every 55 s.
    Doc d = addScene(doc, QStringLiteral("Periods"));
    const QString sceneId = d->scenes->back()->id;
    d = updateScene(d, sceneId, {.lengthS = std::optional<double>(40)});
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("flac"), 0});
    // The file decodes to 2.5 s, so this clip ends at 52.5 + 2.5 = 55 s. With the library's 3 s
    // the period would come out as 55.5.
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("flac"), 52.5});
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("flac"), 30});
    const QString off = (*d->scenes->back()->lanes)[2]->id;
    d = updateLane(d, sceneId, off, {.loop = false});
    const auto scene = d->scenes->back();
    QCoro::waitFor(player.playScene(d, scene));
    const auto channelOf = [&](int i) {
        return player.engine()->find(ChannelKey::lane(sceneId, (*scene->lanes)[std::size_t(i)]->id));
    };
    EXPECT_DOUBLE_EQ(channelOf(0)->duration(), 40);
    EXPECT_DOUBLE_EQ(channelOf(1)->duration(), 55);
    EXPECT_TRUE(player.row(ChannelKey::lane(sceneId, off))->timeline);
    EXPECT_FALSE(player.row(ChannelKey::lane(sceneId, off))->repeats);
    advanceMs(40060); // T is 50 ms in; the lane without Repeat ends 20 ms after 40 s
    // The end is due at 50 ms + 40 s + 20 ms = 40,070 ms; the two looks, at 40,060 and 40,080, lie
    // on either side of it.
    EXPECT_TRUE(player.row(ChannelKey::lane(sceneId, off)));
    advanceMs(20);
    EXPECT_FALSE(player.row(ChannelKey::lane(sceneId, off)));
    advanceMs(4920); // 45 s
    EXPECT_NEAR(channelOf(0)->timelinePosition(), 45 - 40 - 0.05, 1e-6); // wrapped at 40 s, counted from T
    EXPECT_NEAR(channelOf(1)->timelinePosition(), 45 - 0.05, 1e-6);      // not yet: its period is 55 s
}

TEST_F(PlayerTest, APlaylistLaneStartsAtItsClipWithAFadeIn) {
    Doc d = addScene(doc, QStringLiteral("Music"));
    const QString sceneId = d->scenes->back()->id;
    d = addLane(d, sceneId, {QStringLiteral("playlist"), QStringLiteral("p1"), 10});
    const auto scene = d->scenes->back();
    const ChannelKey id = ChannelKey::lane(sceneId, scene->lanes->front()->id);
    std::vector<float> heard;
    QCoro::waitFor(player.ensure());
    // Installed before the scene is played, with the virtual clock standing still in between, so
    // entry n of the list covers the 20 ms that begin n * 20 ms after the request.
    player.context()->setTap([&](const TapBlock& b) {
        float peak = 0;
        for (float v : b.left)
            peak = std::max(peak, std::abs(v));
        heard.push_back(peak); // one figure per 20 ms
    });
    QCoro::waitFor(player.playScene(d, scene));
    // The lane has a level of its own, so p1's 0.7 does not apply.
    EXPECT_FLOAT_EQ(player.row(id)->volume, 0.8f); // the lane's level
    advanceMs(12000);
    player.context()->service();
    ASSERT_GE(heard.size(), 590u);
    EXPECT_EQ(heard[450], 0.0f);                 // 9 s: silent
    EXPECT_GT(heard[555], 0.0f);                 // 11.1 s: sounding
    // The music begins at 10.05 s, and the 1.5 s fade-in that play plans give a playlist lane is
    // over at 11.55 s. Entry 505 is thus about 50 ms into the fade, and entry 580, at 11.6 s, is
    // past its end.
    EXPECT_LT(heard[505], heard[580]);           // still fading in at 10.1 s
}

TEST_F(PlayerTest, WarmUpsKeepTheLastPadsAndTheNewestWins) {
    QTemporaryDir dir;
    std::string text = R"({"version":1,"roots":[{"id":"r","path":")" + dir.path().toStdString() + R"("}],"tracks":{)";
    for (int i = 1; i <= 70; ++i) {
        // Seventy copies instead of one shared file give each pad a path of its own, and paths are
        // what the cache is read back by below.
        QFile::copy(QStringLiteral(VORN_FIXTURES "/audio/whole.m4a"), dir.filePath(QStringLiteral("t%1.m4a").arg(i)));
        text += (i > 1 ? "," : "") + std::string("\"t") + std::to_string(i) + R"(":{"id":"t)" + std::to_string(i)
            + R"(","rootId":"r","rel":"t)" + std::to_string(i) + R"(.m4a","name":"n","title":"T","artist":"","durationS":1,"cover":null})";
    }
    text += R"(},"playlists":[],"scenes":[],"board":[]})";
    Doc d = test::docFromText(text);
    for (int i = 1; i <= 70; ++i)
        d = makePad(d, QStringLiteral("t%1").arg(i));
    QCoro::waitFor(player.ensure());

    // A newer warm-up stops an older one at its next pad.
    Doc two = makePad(makePad(doc, QStringLiteral("flac")), QStringLiteral("mp3"));
    auto older = player.warmPads(d);
    QCoro::waitFor(player.warmPads(two));
    // The older run is waited out before counting, as it could otherwise still add a pad later.
    // The limit of 3 is two pads from the newer run plus one the older had already begun.
    ASSERT_TRUE(test::runUntil([&] { return older.isReady(); }));
    EXPECT_LE(player.padsCache()->size(), 3);

    // Seventy short pads come to far less than the cache's bytes: all stay.
    QCoro::waitFor(player.warmPads(d));
    // Seventy new pads plus flac and mp3 from before make 72; a pad that was already cached is not
    // counted twice.
    EXPECT_EQ(player.padsCache()->size(), 72);
    EXPECT_LE(player.padsCache()->bytes(), kPadsCacheBytes);
    const QStringList cached = player.padsCache()->paths();
    EXPECT_TRUE(cached.last().endsWith(QStringLiteral("/t70.m4a")));
}

TEST_F(PlayerTest, ScenesAndLanesWhoseIdsHoldDashes) {
    // A lane of a playlist that does not repeat, though the playlist does.
    std::string text = kLibrary;
    // The 11 is the length of the text being replaced, "scenes":[] with its quotes. kLibrary must
    // contain it exactly like that: if find gives npos, replace throws.
    text.replace(text.find(R"("scenes":[])"), 11,
                 R"("scenes":[{"id":"old-inn","name":"Inn","icon":{"color":"#97b352"},"lengthS":null,"lanes":[
                   {"id":"the-wall","name":"","volume":0.5,"loop":false,"clips":[{"id":"c-1","kind":"playlist","refId":"p1","at":0}]},
                   {"id":"the-fire","name":"","volume":null,"loop":true,"clips":[{"id":"c-2","kind":"track","refId":"dca","at":0}]}]}])");
    Doc d = test::docFromText(text);
    const auto scene = d->scenes->front();
    QCoro::waitFor(player.playScene(d, scene));
    const ChannelKey wall = ChannelKey::lane(QStringLiteral("old-inn"), QStringLiteral("the-wall"));
    const ChannelKey fire = ChannelKey::lane(QStringLiteral("old-inn"), QStringLiteral("the-fire"));
    ASSERT_TRUE(player.row(wall) && player.row(fire));
    EXPECT_EQ(player.row(wall)->key.toString(), QStringLiteral("sc-old-inn-the-wall"));
    EXPECT_FALSE(player.engine()->find(wall)->loop());

    // An edit of the playlist reaches the lane, whose repeat stays its own.
    d = updatePlaylist(d, QStringLiteral("p1"), {.trackIds = QStringList{QStringLiteral("mp3"), QStringLiteral("flac")}});
    // The edit swaps the same two tracks, so the queue size stays 2 and its first entry is what
    // shows that the change arrived. p1 itself still loops, which must not leak into the lane.
    QCoro::waitFor(player.syncPlaylists(d));
    const auto wallChannel = player.engine()->find(wall);
    ASSERT_EQ(wallChannel->queue().size(), 2u);
    EXPECT_EQ(wallChannel->queue().front().meta.trackId, QStringLiteral("mp3"));
    EXPECT_FALSE(wallChannel->loop());

    player.stop(wall);
    player.stop(fire);
    advanceMs(1100);
    EXPECT_TRUE(player.state().channels->empty());
}

TEST_F(PlayerTest, AScenePlayedAndStoppedWhileItDecodesLeavesNothing) {
    Doc d = addScene(doc, QStringLiteral("Storm"));
    const QString sceneId = d->scenes->back()->id;
    d = addLane(d, sceneId, {QStringLiteral("track"), QStringLiteral("flac"), 0});
    d = addLane(d, sceneId, {QStringLiteral("playlist"), QStringLiteral("p1"), 0});
    const auto scene = d->scenes->back();
    auto pending = player.playScene(d, scene);
    // Every lane shows as loading at once, so it can be stopped at once.
    const Rows opened = player.state().channels;
    ASSERT_EQ(opened->size(), 2u);
    // Walks the list taken before the stops. Stopping a lane that is still loading removes its
    // row, so the state's current list shrinks while this one keeps both keys.
    for (const auto& r : *opened) {
        EXPECT_TRUE(r->loading.value_or(false));
        player.stop(r->key);
    }
    EXPECT_TRUE(player.state().channels->empty());
    QCoro::waitFor(std::move(pending));
    EXPECT_TRUE(player.state().channels->empty());
    // Checked after the decoding is over: a lane that ignored its stop would have left a channel
    // in the table or among the retiring ones.
    EXPECT_TRUE(player.engine()->table().empty());
    EXPECT_TRUE(player.engine()->retiring().empty());
}
