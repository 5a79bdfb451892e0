/*
 * Drives a ControlHub through fake adapters and a recording player, on virtual time, and compares
 * the strings both record with what the hub should have asked for. The fixture builds the hub; a
 * test then gives it a library, starts it, and either presses controls, which end up as player
 * calls, or publishes player state, which ends up as rendered displays and messages to remotes.
 * Hub tasks that wait on a fake adapter advance only when timers fire, so a test must pump them
 * with finish() or timers.advance(). The last test leaves the fixture and joins a real Player
 * through createControlHub.
 */
#include "control/control_hub.h"
#include "control/remote_messages.h"
#include "host/product.h"
#include "playback/player.h"

#include "core/control/fake_adapter.h"
#include "support/fake_player.h"
#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QRegularExpression>

using namespace vorn;
using namespace vorn::control;
using namespace vorn::test;

namespace {

// A scene, a playlist and a pad; shortcuts k1 and a MIDI controller whose id
// the test picks.
std::string libraryText(const char* midiId = "m1", const char* sceneName = "Forest", const char* extraPad = "") {
    // The id, name and extra pad are spliced into the JSON unescaped, so they must be valid where
    // they land. extraPad follows the first pad directly and has to bring its own leading comma.
    // Changing midiId alters only the MIDI surface, while k1 and its binding stay the same.
    return std::string(R"({"version":1,"roots":[],"tracks":{},
      "playlists":[{"id":"p1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":[],"loop":true}],
      "scenes":[{"id":"s1","name":")") + sceneName + R"(","icon":{"color":"#97b352"},"lengthS":null,"lanes":[]}],
      "board":[{"id":"d1","name":"Door","icon":{"image":"data:image/webp;base64,AAAA"},"trackId":"t","mode":"overlap"})" +
           extraPad + R"(],
      "surfaces":[
        {"id":"k1","kind":"hotkeys","name":"Shortcuts","port":null,"bindings":[
          {"id":"b0","control":"Ctrl+1","command":"scene.toggle","args":{"id":"s1"}}]},
        {"id":")" + midiId + R"(","kind":"midi","name":"MIDI controller","port":"Pads","bindings":[
          {"id":"b1","control":"note:36","command":"scene.toggle","args":{"id":"s1"}},
          {"id":"b2","control":"note:37","command":"playlist.toggle","args":{"id":"p1"}},
          {"id":"b3","control":"cc:1","command":"pad.fire","args":{"id":"d1"}},
          {"id":"b4","control":"cc:2","command":"pad.fire","args":{"id":"d1"}},
          {"id":"b5","control":"cc:7","command":"master.set","args":{}}]}]})";
}

// Keeps order and duplicates, so a comparison checks how many messages went out as well as their
// kinds.
QStringList typesOf(const QStringList& texts) {
    QStringList types;
    for (const auto& t : texts)
        types << toQString(parseJson(t.toStdString())->as_object().at("type").as_string());
    return types;
}

// Member order matters: commands refers to the player and lib, and the hub refers to commands and,
// through its adapters, to timers. The hub is declared last so that it is destroyed first.
struct HubTest : ::testing::Test {
    VirtualTimerService timers;
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    Doc lib = docFromText(libraryText());
    // Reads the fixture's lib at each call. No test reassigns it, so this source keeps returning
    // the first document even after the hub was given another.
    DeskCommands commands{*player, [this] { return lib; }};
    // Plain views of adapters the hub owns. They are replaced by each make(), so a test must not
    // keep a copy of them across it.
    FakeAdapter* hotkeys = nullptr;
    FakeAdapter* midi = nullptr;
    FakeAdapter* remote = nullptr;
    // Time of day for press records, moved by hand and independent of the virtual timers.
    qint64 wall = 1'700'000'000'000;
    std::unique_ptr<ControlHub> hub;

    HubTest() { make(); }
    // Stops the hub while timers, player and adapters still exist, so that no coroutine is left
    // waiting on them. A second stop after a test's own must therefore also finish.
    ~HubTest() override {
        if (hub)
            finish(hub->stop());
    }

    // Builds a fresh hub with fresh adapters. The old hub is stopped first, because replacing it
    // destroys the adapters its tasks may still be using.
    void make(HubOptions options = {}) {
        if (hub)
            finish(hub->stop());
        std::vector<std::unique_ptr<Adapter>> adapters;
        auto add = [&](const char* kind) {
            auto a = std::make_unique<FakeAdapter>(QString::fromLatin1(kind), timers);
            // Taken before the move, since the unique_ptr is empty afterwards.
            FakeAdapter* raw = a.get();
            adapters.push_back(std::move(a));
            return raw;
        };
        // The hub opens adapters in the order of this list; the test that stops during a start
        // counts on shortcuts, MIDI, remotes.
        hotkeys = add("hotkeys");
        midi = add("midi");
        remote = add("remote");
        // Replaces any clock the caller put into the options.
        options.wallClock = [this] { return wall; };
        hub = std::make_unique<ControlHub>(commands, std::move(adapters), std::move(options));
    }
    // Moves virtual time on until the task is done.
    void finish(QCoro::Task<void> task) {
        // Ends when fireNext() returns false, so a task that waits for something no timer brings
        // fails the expectation below instead of looping forever.
        while (!task.isReady() && timers.fireNext()) {
        }
        EXPECT_TRUE(task.isReady());
    }
    // The library goes in before the start, so the adapters are configured once, after opening,
    // and not a second time for the document.
    void startWith(const Doc& doc) {
        finish(hub->setLib(doc));
        finish(hub->start());
    }
    // Clears only the histories. Registered surfaces, open flags, busy counts and texts sent to
    // single clients stay as they are.
    void forgetRecords() {
        for (auto* a : {hotkeys, midi, remote}) {
            a->log.clear();
            a->rendered.clear();
            a->sent.clear();
        }
    }
};

} // namespace

// The value of a press decides what a command does with it: a trigger such as pad.fire runs on a
// rising edge, while master.set takes each number. press() returns whether something ran.
TEST_F(HubTest, FadersFireOnTheWayUpAndRangeFollowsEveryValue) {
    startWith(lib);
    const QString m1 = QStringLiteral("m1");
    // cc:1 on "pad.fire": once through the middle upwards, again only after falling below it.
    const std::pair<double, bool> fader[] = {{0.2, false}, {0.6, true}, {0.9, false}, {0.5, false},
                                             {0.3, false}, {0.5, true}, {1.0, false}};
    // 0.5 is tried from both sides. Coming down from 0.9 it does not fire, coming up from 0.3 it
    // does, so the middle itself counts as up.
    for (const auto& [value, fires] : fader)
        EXPECT_EQ(hub->press(m1, QStringLiteral("cc:1"), value), fires) << value;
    // Each control keeps its own last value: cc:2 fires although cc:1 was just left at 1.0.
    EXPECT_TRUE(hub->press(m1, QStringLiteral("cc:2"), 127 / 127.0)); // a first value counts as rising from 0
    // Three calls: cc:1 at 0.6 and at the second 0.5, then cc:2. Taking them empties the record
    // for the next step.
    EXPECT_EQ(player->takeCalls(), QStringList(3, QStringLiteral("playPad d1")));

    // The drop from 0.9 to 0 must run too; edge detection here would lose it.
    for (const double value : {0.1, 0.9, 0.0})
        EXPECT_TRUE(hub->press(m1, QStringLiteral("cc:7"), value));
    EXPECT_EQ(player->takeCalls(),
              (QStringList{QStringLiteral("setMaster 0.1"), QStringLiteral("setMaster 0.9"), QStringLiteral("setMaster 0")}));

    // NaN is no usable level. The press is refused, and the call list below shows that no
    // setMaster reached the player.
    EXPECT_FALSE(hub->press(m1, QStringLiteral("cc:7"), std::nan("")));
    EXPECT_TRUE(hub->press(m1, QStringLiteral("note:36"))); // a key or a pad: no value
    // Adapters report presses through their hook.
    midi->hooks.onPress(m1, QStringLiteral("note:37"), std::nullopt);
    EXPECT_EQ(player->takeCalls(), (QStringList{QStringLiteral("playScene s1"), QStringLiteral("playPlaylist p1")}));
}

// A press is recorded even when it runs nothing, whether the surface is unknown, the control is
// unbound or its name differs only in case.
TEST_F(HubTest, EveryPressIsPublishedWithItsTime) {
    EXPECT_FALSE(hub->press(QStringLiteral("m1"), QStringLiteral("note:36"))); // no library yet
    startWith(lib);
    const struct {
        const char* surface;
        const char* control;
        std::optional<double> value;
    } presses[] = {{"nope", "note:36", std::nullopt}, {"m1", "note:99", 0.25}, {"m1", "Note:36", std::nullopt}};
    for (const auto& p : presses) {
        // A new time for each press, so a record left over from the one before cannot pass.
        wall += 1000;
        EXPECT_FALSE(hub->press(QString::fromUtf8(p.surface), QString::fromUtf8(p.control), p.value));
        const auto& last = hub->state().lastPress;
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, (LastPress{QString::fromUtf8(p.surface), QString::fromUtf8(p.control), p.value, wall}));
    }
    EXPECT_TRUE(player->calls.isEmpty());
}

// A returned failure and a thrown exception must leave the hub in the same state: one problem for
// the kind, the other adapters working.
TEST_F(HubTest, AnAdapterThatFailsToOpenStaysOutUntilTheNextStart) {
    for (const auto trouble : {FakeAdapter::Trouble::Fails, FakeAdapter::Trouble::Throws}) {
        SCOPED_TRACE(int(trouble));
        // The trouble has to be set after make(), which creates a new midi adapter, and before the
        // start that opens it.
        make();
        midi->openTrouble = trouble;
        startWith(lib);
        const QString message = trouble == FakeAdapter::Trouble::Fails ? QStringLiteral("cannot open")
                                                                        : QStringLiteral("no port service");
        // The fields are surface, control, kind and message. An opening problem concerns the whole
        // adapter, so only the kind is named.
        EXPECT_EQ(hub->state().problems,
                  (std::vector<control::Problem>{{std::nullopt, std::nullopt, QStringLiteral("midi"), message}}));
        // The new document reaches the adapters that opened. The midi log still holds a single
        // "open": it was neither configured nor opened again.
        finish(hub->setLib(docFromText(libraryText("m2"))));
        EXPECT_EQ(midi->log, QStringList{QStringLiteral("open")});
        EXPECT_EQ(hotkeys->log.last(), QStringLiteral("configure k1"));
        EXPECT_EQ(typesOf(remote->sent), (QStringList{QStringLiteral("catalogue"), QStringLiteral("catalogue")}));
        EXPECT_TRUE(hub->press(QStringLiteral("k1"), QStringLiteral("Ctrl+1")));
        // The opening problem outlives the new document and is not listed twice.
        EXPECT_EQ(hub->state().problems.size(), 1u);

        // Stopping keeps the library, so the next start opens midi again and configures it with
        // m2, the newest document, not the one of the first start.
        finish(hub->stop());
        midi->openTrouble = FakeAdapter::Trouble::None;
        finish(hub->start());
        EXPECT_TRUE(hub->state().problems.empty());
        EXPECT_EQ(midi->log.last(), QStringLiteral("configure m2"));
    }
}

// A failing adapter is listed by kind with the failure's text, while problems an adapter returns
// are passed on as they are, in adapter order.
TEST_F(HubTest, ConfigureProblemsAreListedAndRebuilt) {
    hotkeys->configureTrouble = FakeAdapter::Trouble::Throws;
    midi->problems = {{QStringLiteral("m1"), QStringLiteral("note:36"), std::nullopt, QStringLiteral("port gone")}};
    startWith(lib);
    EXPECT_EQ(hub->state().problems,
              (std::vector<control::Problem>{{std::nullopt, std::nullopt, QStringLiteral("hotkeys"), QStringLiteral("configure threw")},
                                    midi->problems[0]}));
    // A failed configuration is tried again with the next document.
    hotkeys->configureTrouble = FakeAdapter::Trouble::Fails;
    // The list must be built anew for each document; if it were appended to, the old "port gone"
    // would still be there.
    midi->problems.clear();
    finish(hub->setLib(docFromText(libraryText("m2"))));
    EXPECT_EQ(hub->state().problems,
              (std::vector<control::Problem>{{std::nullopt, std::nullopt, QStringLiteral("hotkeys"), QStringLiteral("configure failed")}}));
    hotkeys->configureTrouble = FakeAdapter::Trouble::None;
    finish(hub->setLib(lib));
    EXPECT_TRUE(hub->state().problems.empty());
    // The fake logs a step before it fails, so the two failed attempts count along with the
    // successful one.
    EXPECT_EQ(hotkeys->log.count(QStringLiteral("configure k1")), 3);
}

// Exceptions from render, send, close and ports must not escape the hub or keep it from doing the
// rest of its work.
TEST_F(HubTest, AdaptersThatThrowElsewhereAreIgnored) {
    for (auto* a : {hotkeys, midi, remote})
        a->throwElsewhere = true;
    startWith(lib);
    // Lights the scene's control, which makes the hub call both render and send, and both throw.
    player->setRows({laneRow("s1", "l1")});
    EXPECT_TRUE(hub->press(QStringLiteral("m1"), QStringLiteral("note:37")));
    hub->sendTo(1, errorMessage(QStringLiteral("x")));
    // A failed port query gives an empty list instead of an exception.
    EXPECT_EQ(QCoro::waitFor(hub->ports()), MidiPorts{});
    finish(hub->stop());
    EXPECT_FALSE(hub->running());
    // The fake clears isOpen before it throws, so this shows that close was really called.
    EXPECT_FALSE(midi->isOpen);
}

TEST_F(HubTest, RemotesGetTheWholeCatalogueAfterALibraryChangeAndThenOnlyChanges) {
    startWith(lib);
    EXPECT_EQ(typesOf(remote->sent), QStringList{QStringLiteral("catalogue")});
    finish(hub->setLib(docFromText(libraryText("m1", "Deep forest"))));
    ASSERT_EQ(typesOf(remote->sent), (QStringList{QStringLiteral("catalogue"), QStringLiteral("catalogue")}));
    EXPECT_TRUE(remote->sent.last().contains(QStringLiteral("\"label\":\"Deep forest\"")));

    remote->sent.clear();
    // Two lanes of one scene make one item in the message below, not two. Stop all becomes active
    // with them, since something is sounding now.
    player->setRows({laneRow("s1", "l1"), laneRow("s1", "l2")});
    EXPECT_EQ(remote->sent,
              QStringList{QStringLiteral(
                  R"({"type":"state","items":[{"key":"scene.toggle:s1","active":true,"value":null,"label":"Deep forest","icon":{"color":"#97b352"}},)"
                  R"({"key":"transport.stop","active":true,"value":null,"label":"Stop all","icon":null}]})")});
    // New row records that sound the same (the ticker's positions): nothing goes out.
    player->setRows({laneRow("s1", "l1"), laneRow("s1", "l2")});
    EXPECT_EQ(remote->sent.size(), 1);
    // Only allPaused differs from what was published before, so one more message goes out and it
    // begins with the pause item.
    player->setState(stateWith({laneRow("s1", "l1"), laneRow("s1", "l2")}, 1, true));
    ASSERT_EQ(remote->sent.size(), 2);
    EXPECT_TRUE(remote->sent.last().startsWith(QStringLiteral(R"({"type":"state","items":[{"key":"transport.pause","active":true,)")));
    remote->sent.clear();
    // Adding a pad changes the keys: the whole catalogue again.
    finish(hub->setLib(docFromText(libraryText("m1", "Deep forest", R"(,{"id":"d2","name":"Bell","icon":{"color":"#e4c345"},"trackId":"t","mode":"overlap"})"))));
    EXPECT_EQ(typesOf(remote->sent), QStringList{QStringLiteral("catalogue")});
    // The client count comes only from the adapter's hook; catalogues sent earlier do not change
    // it.
    EXPECT_EQ(hub->state().clients, 0);
    remote->hooks.onClients(2);
    EXPECT_EQ(hub->state().clients, 2);
}

// The hub remembers what each binding last showed and renders again only on a difference. Adapters
// cannot rely on a repeat, except after a restart or a new configuration.
TEST_F(HubTest, FeedbackGoesOnlyWhereTheDisplayChanged) {
    startWith(lib);
    EXPECT_EQ(midi->rendered, (QStringList{QStringLiteral("m1 note:36 Forest"), QStringLiteral("m1 note:37 Tavern"),
                                           QStringLiteral("m1 cc:1 Door"), QStringLiteral("m1 cc:2 Door"),
                                           QStringLiteral("m1 cc:7 Master 1")}));
    EXPECT_EQ(hotkeys->rendered, QStringList{QStringLiteral("k1 Ctrl+1 Forest")});
    forgetRecords();
    player->setRows({laneRow("s1", "l1")});
    EXPECT_EQ(midi->rendered, QStringList{QStringLiteral("m1 note:36 Forest lit")});
    EXPECT_EQ(hotkeys->rendered, QStringList{QStringLiteral("k1 Ctrl+1 Forest lit")});
    player->setState(stateWith({laneRow("s1", "l2")}, 0.5));
    // The record was not cleared, so the note:36 line is from the step before. Only cc:7 is new:
    // s1 still sounds, now through lane l2, and its display stays the same.
    EXPECT_EQ(midi->rendered, (QStringList{QStringLiteral("m1 note:36 Forest lit"), QStringLiteral("m1 cc:7 Master 0.5")}));

    // After stop and start every binding is rendered again.
    forgetRecords();
    // The remembered displays must go with the stop, because a newly opened device shows nothing
    // yet.
    finish(hub->stop());
    finish(hub->start());
    EXPECT_EQ(midi->rendered.size(), 5);
    EXPECT_EQ(hotkeys->rendered.size(), 1);

    // Bad input: a second binding of one control and a second surface with one id lose to the first.
    forgetRecords();
    // Malformed parts are mixed with one good binding, to show that they neither stop the others
    // nor throw.
    const Doc doubled = docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],"board":[],
      "scenes":[{"id":"s1","name":"Forest","icon":{"color":"#97b352"},"lanes":[]}],
      "surfaces":[
        {"id":"m1","kind":"midi","bindings":[
          {"id":"b1","control":"note:36","command":"scene.toggle","args":{"id":"s1"}},
          {"id":"b2","control":"note:36","command":"transport.stop","args":{}},
          {"control":"note:38","command":5,"args":[]},
          {"id":"b4"},
          "not a binding"]},
        {"id":"m1","kind":"midi","bindings":[{"id":"b5","control":"note:40","command":"transport.stop","args":{}}]},
        {"id":"x1","kind":"keyboard","bindings":[{"id":"b6","control":"note:36","command":"transport.stop"}]},
        {"kind":"midi","bindings":"none"}]})");
    finish(hub->setLib(doubled));
    // b2 loses note:36 to b1. A binding with an unusable command is still rendered, as "none", and
    // b4 without a control appears under an empty name. The plain string leaves no trace.
    EXPECT_EQ(midi->rendered, (QStringList{QStringLiteral("m1 note:36 Forest lit"), QStringLiteral("m1 note:38 none"),
                                           QStringLiteral("m1  none")}));
    EXPECT_TRUE(hotkeys->rendered.isEmpty());
    // The adapter is handed all three midi surfaces, the duplicate and the one with an empty id
    // included; the first one wins only inside the hub. The "keyboard" surface matches no adapter.
    EXPECT_EQ(midi->log.last(), QStringLiteral("configure m1 m1 "));
    EXPECT_TRUE(hub->press(QStringLiteral("m1"), QStringLiteral("note:36")));
    // The scene is still sounding through l2, so the toggle stops that lane instead of starting
    // the scene.
    EXPECT_EQ(player->takeCalls(), QStringList{QStringLiteral("stop sc-s1-l2")});
    EXPECT_FALSE(hub->press(QStringLiteral("m1"), QStringLiteral("note:40")));
    EXPECT_FALSE(hub->press(QStringLiteral("m1"), QStringLiteral("note:38")));
    player->setRows({});
    EXPECT_EQ(midi->rendered.last(), QStringLiteral("m1 note:36 Forest"));
}

// Every step takes 10 ms here, which leaves room for calls to arrive while another is under way.
// Documents overtaken before their turn are skipped.
TEST_F(HubTest, OverlappingSetLibCallsEndWithTheLastDocumentAndNeverInterleave) {
    for (auto* a : {hotkeys, midi, remote})
        a->waitMs = 10;
    const Doc a = docFromText(libraryText("mA")), b = docFromText(libraryText("mB")),
              c = docFromText(libraryText("mC"));
    Doc d = docFromText(libraryText("mD", "Last"));
    finish(hub->setLib(a));
    auto starting = hub->start(); // opens for 30 ms, then configures "mA" for 20 ms
    // The three openings end at 30 ms, so at 35 ms the shortcuts are halfway through configuring
    // "mA". The step already begun is allowed to finish.
    timers.advance(35);
    auto second = hub->setLib(b);
    timers.advance(1);
    auto third = hub->setLib(c);
    auto fourth = hub->setLib(d);
    // A press in between is judged against the newest document.
    EXPECT_TRUE(hub->press(QStringLiteral("mD"), QStringLiteral("note:36")));
    EXPECT_FALSE(hub->press(QStringLiteral("mA"), QStringLiteral("note:36")));
    // The calls have been running since they were made; finishing them one by one only supplies
    // the time they need.
    for (auto* t : {&starting, &second, &third, &fourth})
        finish(std::move(*t));
    // mB and mC never reach the adapter: by the time mA is done, mD is the newest.
    EXPECT_EQ(midi->log, (QStringList{QStringLiteral("open"), QStringLiteral("configure mA"), QStringLiteral("configure mD")}));
    EXPECT_EQ(midi->registered, QStringList{QStringLiteral("mD")});
    // More than 1 would mean that two steps of one adapter had overlapped.
    for (auto* adapter : {hotkeys, midi, remote})
        EXPECT_EQ(adapter->mostBusy, 1);
    EXPECT_EQ(hotkeys->log.count(QStringLiteral("configure k1")), 2);
    EXPECT_TRUE(remote->sent.last().contains(QStringLiteral("\"label\":\"Last\"")));
    EXPECT_EQ(typesOf(remote->sent).last(), QStringLiteral("catalogue"));
}

// A stop wins over a start or a configuration under way: the current step ends, the remaining ones
// are dropped, and what was opened is closed.
TEST_F(HubTest, AStopDuringStartLeavesNothingOpen) {
    for (auto* a : {hotkeys, midi, remote})
        a->waitMs = 10;
    finish(hub->setLib(lib));
    auto starting = hub->start();
    timers.advance(15); // shortcuts open, MIDI opening
    auto stopping = hub->stop();
    finish(std::move(starting));
    finish(std::move(stopping));
    EXPECT_EQ(hotkeys->log, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
    // MIDI was still opening when the stop came. Its opening has to complete before the close, or
    // the port would open after the hub had stopped.
    EXPECT_EQ(midi->log, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
    EXPECT_TRUE(remote->log.isEmpty());
    for (auto* a : {hotkeys, midi, remote}) {
        EXPECT_FALSE(a->isOpen);
        EXPECT_TRUE(a->registered.isEmpty());
        // At most 1, since the remote was never opened and stays at 0.
        EXPECT_LE(a->mostBusy, 1);
    }

    // A stop while configuring: what was configured is closed, nothing configures after.
    finish(hub->start());
    forgetRecords();
    auto applying = hub->setLib(docFromText(libraryText("m2")));
    // Halfway through the shortcuts' 10 ms, before midi has been given m2.
    timers.advance(5);
    stopping = hub->stop();
    auto restarting = hub->start(); // and a start right after: it waits for the stop
    auto stoppingAgain = hub->stop();
    for (auto* t : {&applying, &stopping, &restarting, &stoppingAgain})
        finish(std::move(*t));
    // The restart leaves no "open" in either log, because the second stop overtakes it before it
    // does anything.
    EXPECT_EQ(hotkeys->log, (QStringList{QStringLiteral("configure k1"), QStringLiteral("close")}));
    EXPECT_EQ(midi->log, QStringList{QStringLiteral("close")});
    for (auto* a : {hotkeys, midi, remote}) {
        EXPECT_FALSE(a->isOpen);
        EXPECT_TRUE(a->registered.isEmpty());
    }
    EXPECT_FALSE(hub->running());
    EXPECT_TRUE(hub->state().problems.empty());
}

TEST_F(HubTest, RemoteMessagesGoThroughTheHandler) {
    // Set before the start, after which the hub's state is expected to hold it.
    remote->remoteInfo = RemoteInfo{8787};
    midi->portList = {{QStringLiteral("Pads")}, {QStringLiteral("Pads out")}};
    startWith(lib);
    EXPECT_EQ(hub->state().remote, RemoteInfo{8787});
    EXPECT_EQ(QCoro::waitFor(hub->ports()), midi->portList);

    hub->message(3, QStringLiteral("{\"type\":\"hello\"}")); // no handler yet: dropped
    EXPECT_TRUE(remote->sentTo.isEmpty());
    QStringList seen;
    // This handler answers each text with one reply and asks the hub to run the text as a command,
    // so the test sees replies and command results apart.
    hub->setRemoteHandler([&](const QString& text, const LibraryDocument&, const PlayerState&, const AirHandle* air,
                              const QString& version) {
        seen << text + QLatin1Char(' ') + version + (air ? QStringLiteral(" air") : QString());
        RemoteReply reply;
        reply.replies.push_back(errorMessage(QStringLiteral("first")));
        reply.run = parseCommandKey(text);
        reply.value = text == u"master.set" ? std::optional<double>(0.4) : std::nullopt;
        return reply;
    });
    hub->message(3, QStringLiteral("master.set"));
    hub->message(4, QStringLiteral("scene.toggle:gone"));
    // The trailing space is the empty version, as the options name none; no " air" follows because
    // there is no broadcast facility.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("master.set "), QStringLiteral("scene.toggle:gone ")}));
    EXPECT_EQ(player->takeCalls(), QStringList{QStringLiteral("setMaster 0.4")});
    // Two "first" replies, then an error for client 4 alone, whose command found nothing to run.
    // The handler's own replies go out before the command's error.
    ASSERT_EQ(remote->sentTo.size(), 3);
    EXPECT_EQ(remote->sentTo[0], qMakePair(quint64(3), QStringLiteral(R"({"type":"error","message":"first"})")));
    EXPECT_EQ(remote->sentTo[2],
              qMakePair(quint64(4), QStringLiteral(R"({"type":"error","message":"nothing to run for {\"command\":\"scene.toggle\",\"args\":{\"id\":\"gone\"}}"})")));

    finish(hub->setLib(nullptr)); // no library: no reply at all
    hub->message(3, QStringLiteral("master.set"));
    EXPECT_EQ(remote->sentTo.size(), 3);
}

// The air option connects a broadcast facility both ways: its state shows up in the
// broadcast.toggle item, and that command calls its toggle function.
TEST_F(HubTest, OnAirFollowsTheFacility) {
    std::function<void(const QString&)> tell;
    int toggles = 0;
    HubOptions options;
    options.air.emplace(OnAir{[&](std::function<void(const QString&)> listener) {
                                  tell = listener;
                                  // Reports the state at once, while the hub is still subscribing,
                                  // so the hub must cope with a call this early.
                                  tell(QStringLiteral("off"));
                                  return Subscription([&tell] { tell = nullptr; });
                              },
                              [&toggles] { ++toggles; }});
    // Options are taken when a hub is built, so the fixture's first hub has to be replaced.
    make(std::move(options));
    startWith(lib);
    remote->sent.clear();
    tell(QStringLiteral("live"));
    EXPECT_EQ(remote->sent, QStringList{QStringLiteral(
                                R"({"type":"state","items":[{"key":"broadcast.toggle","active":true,"value":null,"label":"On air","icon":null}]})")});
    hub->setRemoteHandler([](const QString&, const LibraryDocument&, const PlayerState&, const AirHandle*, const QString&) {
        return RemoteReply{{}, parseCommandKey(u"broadcast.toggle"), {}};
    });
    hub->message(1, QStringLiteral("run"));
    EXPECT_EQ(toggles, 1);
    // The stop belongs inside the test: ending the subscription writes to the local tell, which is
    // gone by the time the fixture's destructor runs.
    finish(hub->stop());
    EXPECT_FALSE(tell); // the subscription ended
}

TEST(CreateControlHub, JoinsTheDesksPlayerAndAdaptersInOrder) {
    VirtualTimerService timers;
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); });
    HubAdapters adapters;
    std::vector<FakeAdapter*> fakes;
    // The slots are filled in the reverse of the opening order, so the order seen below must come
    // from createControlHub and not from this loop.
    for (auto* slot : {&adapters.remote, &adapters.midi, &adapters.hotkeys}) {
        auto fake = std::make_unique<FakeAdapter>(slot == &adapters.remote ? QStringLiteral("remote")
                                                  : slot == &adapters.midi ? QStringLiteral("midi")
                                                                           : QStringLiteral("hotkeys"),
                                                  timers);
        fake->waitMs = 10;
        fakes.push_back(fake.get());
        *slot = std::move(fake);
    }
    FakeAdapter* remote = fakes[0];
    FakeAdapter* midi = fakes[1];
    FakeAdapter* hotkeys = fakes[2];
    PlayerCommands playerCommands(player);
    DeskCommands commands(playerCommands, {});
    const auto hub = createControlHub(commands, std::move(adapters));
    // The greeting's version is the build's: three numbers.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(hub->version()).hasMatch())
        << hub->version().toStdString();
    // Nothing is open yet, so this finishes without a virtual timer. Once adapters are open their
    // waits need the timers pumped, as below.
    QCoro::waitFor(hub->setLib(docFromText(libraryText())));
    auto starting = hub->start();
    // Opened one after another: shortcuts, MIDI, remotes.
    for (const int opened : {1, 2, 3}) {
        // Each opening takes 10 ms and begins when the one before ends, so after 20 ms shortcuts
        // and MIDI are open and remotes are not.
        timers.advance(10);
        EXPECT_EQ(hotkeys->isOpen, opened >= 1);
        EXPECT_EQ(midi->isOpen, opened >= 2);
        EXPECT_EQ(remote->isOpen, opened >= 3);
    }
    while (!starting.isReady() && timers.fireNext()) {
    }
    EXPECT_TRUE(hub->press(QStringLiteral("m1"), QStringLiteral("cc:7"), 0.25));
    // The press went through the real player, whose own state change then brings the level back to
    // the remote.
    EXPECT_DOUBLE_EQ(player.state().master, 0.25);
    // The remote saw the master's new level.
    EXPECT_TRUE(remote->sent.last().contains(QStringLiteral("\"value\":0.25")));
    // Pumped by hand, as there is no fixture here to stop the hub before the timers go.
    auto stopping = hub->stop();
    while (!stopping.isReady() && timers.fireNext()) {
    }
}
