/*
 * Follows a command binding through its whole life: the table of commands it may name, its text
 * key in both directions, running it, and what is shown for it in a display, a description and the
 * catalogue. Bindings are built from small JSON texts, and most tests walk a table of cases under
 * SCOPED_TRACE, so a failure names its case. Running is judged by the call texts a FakePlayer
 * records, so both the choice of call and its order count. The library comes from fixture() and
 * the sounding state from stateWith(), and the expected ids and labels depend on both.
 */
#include "control/catalogue.h"
#include "control/remote_messages.h"

#include "support/fake_player.h"
#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using namespace vorn::control;
using namespace vorn::test;

namespace {

// Builds a binding straight from its parts. The command is not looked up, so unknown ones such as
// "scene.dance" can be made, but argsJson must be valid JSON holding an object, because the parse
// result is dereferenced without a check.
Binding bindingOf(const char* command, const char* argsJson = "{}") {
    Binding b;
    b.command = QString::fromUtf8(command);
    b.args = parseJson(std::string_view(argsJson))->as_object();
    return b;
}

// Comparing the arguments as one compact text covers their names, values and number format
// together, and shows an extra argument as a difference too.
std::string argsText(const Binding& b) { return compactJson(b.args); }

// JSON has no way to write NaN, so it can reach a command only as the control's own value, not
// through the binding's arguments.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Joining the names into one text lets a single comparison cover their number, spelling and order.
TEST(CommandTable, ThirteenCommandsInOrder) {
    QStringList names;
    for (const auto& def : commandTable())
        names << def.command;
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("scene.toggle scene.play scene.stop playlist.toggle playlist.play playlist.stop "
                             "playlist.skip pad.fire transport.pause transport.stop master.nudge master.set "
                             "broadcast.toggle"));
    // The pointer is checked before its kind is read, since findCommand gives null for a name it
    // does not know. The last check of this test shows that a different capital letter is enough
    // for that.
    const CommandDef* nudge = findCommand(u"master.nudge");
    ASSERT_TRUE(nudge);
    EXPECT_EQ(kindName(nudge->kind), QStringLiteral("step"));
    EXPECT_EQ(findCommand(u"playlist.skip")->label, QStringLiteral("Next track of a playlist"));
    EXPECT_EQ(targetName(findCommand(u"pad.fire")->target), QStringLiteral("pad"));
    EXPECT_FALSE(findCommand(u"Scene.toggle"));
}

// A key is split at its first colon: "scene.toggle:a:b" gives the id "a:b". A nudge needs a finite
// decimal number other than zero, with spaces around it allowed, so "1e400", which overflows a
// double, gives no binding. Commands that take nothing from the key drop what follows the colon:
// "master.set:0.4" parses with empty arguments.
TEST(CommandKeys, ParseTable) {
    struct Case {
        QString key;
        const char* command; // nullptr: none
        // A nullptr here means that the id is compared with longId instead of the arguments' text.
        const char* args;
    };
    // Used twice: as a delta it is refused because it is no number, while as a scene id it must
    // come back whole, so ids of this length may not be cut.
    const QString longId(10240, QLatin1Char('k'));
    const Case cases[] = {
        {QString(), nullptr, ""},
        {QStringLiteral(":"), nullptr, ""},
        {QStringLiteral("master.nudge"), nullptr, ""},
        {QStringLiteral("master.nudge:0"), nullptr, ""},
        {QStringLiteral("master.nudge:-0"), nullptr, ""},
        {QStringLiteral("master.nudge:abc"), nullptr, ""},
        {QStringLiteral("master.nudge:0x10"), nullptr, ""},
        {QStringLiteral("master.nudge:Infinity"), nullptr, ""},
        {QStringLiteral("master.nudge:NaN"), nullptr, ""},
        {QStringLiteral("master.nudge:1e400"), nullptr, ""},
        {QStringLiteral("master.nudge:1e"), nullptr, ""},
        {QStringLiteral("master.nudge:٣"), nullptr, ""}, // a digit, but not a decimal one
        {QStringLiteral("master.nudge:") + longId, nullptr, ""},
        {QStringLiteral(" master.nudge: 0.1 "), nullptr, ""}, // the command is " master.nudge"
        {QStringLiteral("master.nudge: 0.1 "), "master.nudge", R"({"delta":0.1})"},
        {QStringLiteral("master.nudge:0.1"), "master.nudge", R"({"delta":0.1})"},
        {QStringLiteral("master.nudge:-0.05"), "master.nudge", R"({"delta":-0.05})"},
        {QStringLiteral("master.nudge:+.5"), "master.nudge", R"({"delta":0.5})"},
        {QStringLiteral("master.nudge:1e+21"), "master.nudge", R"({"delta":1e+21})"},
        {QStringLiteral("scene.toggle"), nullptr, ""},
        {QStringLiteral("scene.toggle:"), nullptr, ""},
        {QStringLiteral("scene.toggle:a:b"), "scene.toggle", R"({"id":"a:b"})"},
        {QStringLiteral("Scene.toggle:x"), nullptr, ""},
        {QStringLiteral("pad.fire:é-1"), "pad.fire", R"({"id":"é-1"})"},
        {QStringLiteral("transport.stop:anything"), "transport.stop", "{}"},
        {QStringLiteral("master.set:0.4"), "master.set", "{}"},
        {QStringLiteral("scene.toggle:") + longId, "scene.toggle", nullptr},
    };
    for (const auto& c : cases) {
        // Two of the keys run to more than ten thousand characters, so the trace shows just the
        // first 40.
        SCOPED_TRACE(c.key.left(40).toStdString());
        const auto parsed = parseCommandKey(c.key);
        if (!c.command) {
            EXPECT_FALSE(parsed);
            continue;
        }
        // Fatal on purpose: the lines below dereference the result.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->command, QString::fromUtf8(c.command));
        if (c.args)
            EXPECT_EQ(argsText(*parsed), c.args);
        else
            EXPECT_EQ(argId(*parsed), longId);
    }
    // The overload for a JSON value accepts a text and parses it like any other key. A number or
    // null gives no binding rather than being turned into text.
    EXPECT_FALSE(parseCommandKey(json::value(5)));
    EXPECT_FALSE(parseCommandKey(json::value(nullptr)));
    EXPECT_TRUE(parseCommandKey(json::value("transport.stop")));
}

// The way back, from binding to key. An argument of the wrong type or out of range is left out,
// and the bare command remains: a delta given as the text "0.1" yields "master.nudge", which the
// parser above refuses.
TEST(CommandKeys, KeysAndRoundTrips) {
    const std::pair<Binding, const char*> cases[] = {
        {bindingOf("pad.fire", R"({"id":"x7d2kq1m"})"), "pad.fire:x7d2kq1m"},
        {bindingOf("scene.toggle", R"({"id":"a-b:c"})"), "scene.toggle:a-b:c"},
        {bindingOf("master.nudge", R"({"delta":0.05})"), "master.nudge:0.05"},
        {bindingOf("master.nudge", R"({"delta":-0.05})"), "master.nudge:-0.05"},
        {bindingOf("master.nudge", R"({"delta":1e21})"), "master.nudge:1e+21"},
        {bindingOf("master.nudge", R"({"delta":2})"), "master.nudge:2"},
        {bindingOf("master.nudge", R"({"delta":"0.1"})"), "master.nudge"},
        {bindingOf("master.nudge", R"({"delta":1e400})"), "master.nudge"},
        {bindingOf("pad.fire", R"({"id":5})"), "pad.fire"},
        {bindingOf("transport.stop"), "transport.stop"},
    };
    for (const auto& [binding, key] : cases)
        EXPECT_EQ(commandKey(binding), QString::fromUtf8(key));
    // The key must carry enough digits to restore the very same double, hence the exact comparison
    // below. 1.0 / 3 is the hard case: it has no short decimal form, and rounding it to a few
    // places would change the value.
    for (const double delta : {0.05, -0.05, 1e21, 1.0 / 3}) {
        Binding b = bindingOf("master.nudge");
        b.args["delta"] = delta;
        const auto back = parseCommandKey(commandKey(b));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->args.at("delta").as_double(), delta);
    }
}

namespace {

// One run of a binding: what goes in (binding, state, value, withAir) and what must come out (ran,
// calls).
struct RunCase {
    const char* name;
    Binding binding;
    PlayerState state;
    // The value the control itself sends, such as a fader's level. Empty means it sent none, and
    // master.set then looks in the binding's arguments.
    std::optional<double> value;
    // Whether the run is given an AirHandle. Without one, broadcast.toggle has nothing to switch
    // and reports that it did not run.
    bool withAir;
    // The expected return value. A true result does not mean that anything changed: a nudge
    // without a delta still runs and sets the master to the 0.5 it already had.
    bool ran;
    QStringList calls;
};

QStringList calls(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* c : list)
        out << QString::fromUtf8(c);
    return out;
}

} // namespace

// Toggles decide by the state passed in, not by asking the player: a sounding scene gets one stop
// for each of its lanes, a silent one a single playScene. Levels are held within 0 and 1: 0.98 +
// 0.05 = 1.03 becomes 1, and 0.02 - 0.05 = -0.03 becomes 0. For master.set the control's value
// goes before the binding's, even when it is NaN: the run then fails and does not fall back to the
// 0.4 in the arguments.
TEST(RunBinding, AgainstTheStateGiven) {
    const Doc lib = fixture(); // scene s1 (lanes l1, l2), playlists p1 and p2, pads d1 and d2
    const PlayerState silent = stateWith({});
    // Both lanes of s1 sound, so stopping or toggling that scene must give two stops, in the order
    // of these rows. The row of p2 makes that playlist sound in its own right.
    const PlayerState forest = stateWith({laneRow("s1", "l1"), laneRow("s1", "l2"), playlistRow("p2")});
    // Its second lane plays the playlist p1: that counts for the scene, not for p1.
    const PlayerState laneOfP1 = stateWith({rowOf(ChannelKey::lane(QStringLiteral("s1"), QStringLiteral("l2")),
                                                  [](ChannelRow& r) { r.playlistId = QStringLiteral("p1"); })});
    const RunCase cases[] = {
        {"toggle a silent scene", bindingOf("scene.toggle", R"({"id":"s1"})"), silent, {}, false, true, calls({"playScene s1"})},
        {"toggle a sounding scene", bindingOf("scene.toggle", R"({"id":"s1"})"), forest, {}, false, true,
         calls({"stop sc-s1-l1", "stop sc-s1-l2"})},
        {"play a sounding scene", bindingOf("scene.play", R"({"id":"s1"})"), forest, {}, false, true, calls({"playScene s1"})},
        {"stop a scene", bindingOf("scene.stop", R"({"id":"s1"})"), forest, {}, false, true, calls({"stop sc-s1-l1", "stop sc-s1-l2"})},
        {"a scene that is gone", bindingOf("scene.toggle", R"({"id":"nope"})"), silent, {}, false, false, {}},
        {"an id that is no text", bindingOf("scene.toggle", R"({"id":1})"), silent, {}, false, false, {}},
        {"toggle a sounding playlist", bindingOf("playlist.toggle", R"({"id":"p2"})"), forest, {}, false, true, calls({"stop pl-p2"})},
        {"a scene's lane is not the playlist's own", bindingOf("playlist.toggle", R"({"id":"p1"})"), laneOfP1, {}, false,
         true, calls({"playPlaylist p1"})},
        {"play a playlist", bindingOf("playlist.play", R"({"id":"p2"})"), forest, {}, false, true, calls({"playPlaylist p2"})},
        {"stop a playlist", bindingOf("playlist.stop", R"({"id":"p1"})"), silent, {}, false, true, calls({"stop pl-p1"})},
        {"skip", bindingOf("playlist.skip", R"({"id":"p1"})"), silent, {}, false, true, calls({"skip pl-p1"})},
        {"fire a pad", bindingOf("pad.fire", R"({"id":"d1"})"), silent, {}, false, true, calls({"playPad d1"})},
        {"a pad id is not a scene id", bindingOf("scene.toggle", R"({"id":"d1"})"), silent, {}, false, false, {}},
        {"pause", bindingOf("transport.pause"), silent, {}, false, true, calls({"pauseAll"})},
        {"resume", bindingOf("transport.pause"), stateWith({}, 1, true), {}, false, true, calls({"resumeAll"})},
        {"stop all", bindingOf("transport.stop"), silent, {}, false, true, calls({"stopAll"})},
        {"nudge up to the top", bindingOf("master.nudge", R"({"delta":0.05})"), stateWith({}, 0.98), {}, false, true,
         calls({"setMaster 1"})},
        {"nudge down to the bottom", bindingOf("master.nudge", R"({"delta":-0.05})"), stateWith({}, 0.02), {}, false,
         true, calls({"setMaster 0"})},
        {"nudge without a delta", bindingOf("master.nudge"), stateWith({}, 0.5), {}, false, true, calls({"setMaster 0.5"})},
        {"a delta that is no number", bindingOf("master.nudge", R"({"delta":"up"})"), silent, {}, false, false, {}},
        {"a delta beyond any number", bindingOf("master.nudge", R"({"delta":1e400})"), silent, {}, false, false, {}},
        {"set above full", bindingOf("master.set"), silent, 1.7, false, true, calls({"setMaster 1"})},
        {"set below silence", bindingOf("master.set"), silent, -3, false, true, calls({"setMaster 0"})},
        {"set without a level", bindingOf("master.set"), silent, {}, false, false, {}},
        {"set from the binding", bindingOf("master.set", R"({"value":0.4})"), silent, {}, false, true, calls({"setMaster 0.4"})},
        {"the control's value comes first", bindingOf("master.set", R"({"value":0.4})"), silent, 0.6, false, true,
         calls({"setMaster 0.6"})},
        {"set to NaN", bindingOf("master.set", R"({"value":0.4})"), silent, kNaN, false, false, {}},
        {"set to a text", bindingOf("master.set", R"({"value":"loud"})"), silent, {}, false, false, {}},
        {"set beyond any number", bindingOf("master.set", R"({"value":-1e400})"), silent, {}, false, false, {}},
        {"on air without a broadcaster", bindingOf("broadcast.toggle"), silent, {}, false, false, {}},
        {"on air", bindingOf("broadcast.toggle"), silent, {}, true, true, calls({"toggle"})},
        {"an unknown command", bindingOf("scene.dance", R"({"id":"s1"})"), silent, {}, false, false, {}},
        {"no command", Binding{}, silent, {}, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that its list holds the calls of this run alone.
        FakePlayer player;
        // The handle writes into the player's own list, which lets the broadcast case be checked
        // like the others. The player is declared first because the lambda keeps a reference to
        // it.
        AirHandle air{QStringLiteral("off"), [&player] { player.calls << QStringLiteral("toggle"); }};
        const RunContext context{lib, player, c.state, c.value, c.withAir ? &air : nullptr};
        EXPECT_EQ(runBinding(c.binding, context), c.ran);
        // Checked for refused bindings as well: their expected list is empty, so a run that
        // returns false must leave the player untouched.
        EXPECT_EQ(player.calls, c.calls);
    }
}

// The active flag tells whether the target sounds, whichever command is bound to it: scene.stop on
// the sounding s1 is active. For transport.pause it means paused, for transport.stop that
// something can be stopped. The master controls show the level and are not active.
TEST(DisplayOf, WhatABoundControlShows) {
    const Doc lib = fixture();
    // One lane of s1 and the pad d2 sound, the master stands at 0.4 and the whole is paused.
    const PlayerState state = stateWith({laneRow("s1", "l1"), padRow("d2")}, 0.4, true);
    // The callback is empty, and calling an empty std::function throws, so showing the state must
    // not trigger the toggle.
    const AirHandle live{QStringLiteral("live"), {}};
    struct Case {
        Binding binding;
        const AirHandle* air;
        const char* label; // nullptr: no display
        bool active;
        std::optional<double> value;
        // Only whether there is an icon is compared, not which one.
        bool icon;
    };
    // The sign of the delta picks the nudge's label. Only a positive one reads "Master up", so a
    // nudge without a delta reads "Master down".
    const Case cases[] = {
        {bindingOf("scene.stop", R"({"id":"s1"})"), nullptr, "Forest", true, {}, true},
        {bindingOf("playlist.skip", R"({"id":"p1"})"), nullptr, "Tavern", false, {}, true},
        {bindingOf("pad.fire", R"({"id":"d2"})"), nullptr, "Rain", true, {}, true},
        {bindingOf("pad.fire", R"({"id":"gone"})"), nullptr, nullptr, false, {}, false},
        {bindingOf("nothing.here"), nullptr, nullptr, false, {}, false},
        {bindingOf("transport.pause"), nullptr, "Pause all", true, {}, false},
        {bindingOf("transport.stop"), nullptr, "Stop all", true, {}, false},
        {bindingOf("broadcast.toggle"), nullptr, "On air", false, {}, false},
        {bindingOf("broadcast.toggle"), &live, "On air", true, {}, false},
        {bindingOf("master.nudge", R"({"delta":0.05})"), nullptr, "Master up", false, 0.4, false},
        {bindingOf("master.nudge", R"({"delta":-0.05})"), nullptr, "Master down", false, 0.4, false},
        {bindingOf("master.nudge"), nullptr, "Master down", false, 0.4, false},
        {bindingOf("master.set"), nullptr, "Master", false, 0.4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding.command.toStdString() + " " + argsText(c.binding));
        const auto display = displayOf(c.binding, *lib, state, c.air);
        if (!c.label) {
            EXPECT_FALSE(display);
            continue;
        }
        ASSERT_TRUE(display);
        EXPECT_EQ(display->label, QString::fromUtf8(c.label));
        EXPECT_EQ(display->active, c.active);
        EXPECT_EQ(display->value, c.value);
        EXPECT_EQ(display->icon.has_value(), c.icon);
    }
    // These two need other states than the table's. With no rows there is nothing to stop; a
    // preview alone is enough to make "Stop all" active, although it belongs to no scene, playlist
    // or pad.
    EXPECT_FALSE(displayOf(bindingOf("transport.stop"), *lib, stateWith({}), nullptr)->active);
    EXPECT_TRUE(displayOf(bindingOf("transport.stop"), *lib, stateWith({previewRow()}), nullptr)->active);
}

TEST(DisplayOf, SameDisplayComparesIconsByContent) {
    // Copying a QString shares its storage, so the icon's text is built anew below. Otherwise a
    // comparison of mere addresses would pass as well.
    const auto a = ControlDisplay{QStringLiteral("Rain"), Icon::ofImage(QStringLiteral("data:image/webp;base64,AAAA")), true, {}};
    auto b = a;
    b.icon->image = QStringLiteral("data:image/webp;base64,") + QStringLiteral("AAAA"); // equal text, other storage
    EXPECT_TRUE(sameDisplay(a, b));
    EXPECT_TRUE(sameDisplay(std::nullopt, std::nullopt));
    EXPECT_FALSE(sameDisplay(a, std::nullopt));
    // Each change touches a single part of an otherwise equal copy, so a part that sameDisplay
    // overlooks makes its own case fail. The changed image differs only in its last character,
    // which a comparison by length or prefix would miss.
    for (const auto& change : std::vector<std::function<void(ControlDisplay&)>>{
             [](ControlDisplay& d) { d.active = false; },
             [](ControlDisplay& d) { d.value = 0.5; },
             [](ControlDisplay& d) { d.label = QStringLiteral("Storm"); },
             [](ControlDisplay& d) { d.icon = Icon::ofColor(QStringLiteral("#e4c345")); },
             [](ControlDisplay& d) { d.icon->image = QStringLiteral("data:image/webp;base64,AAAB"); },
             [](ControlDisplay& d) { d.icon.reset(); },
         }) {
        auto c = a;
        change(c);
        EXPECT_FALSE(sameDisplay(a, c));
    }
}

// A toggle or a pad reads as the bare name of its target, while play, stop and skip put their verb
// before it. When the target is not found, or no id is given, the command's own label is used with
// "(gone)" after it. An unknown command reads "Nothing".
TEST(DescribeBinding, Texts) {
    const Doc lib = fixture();
    const std::pair<Binding, const char*> cases[] = {
        {bindingOf("scene.toggle", R"({"id":"s1"})"), "Forest"},
        {bindingOf("scene.play", R"({"id":"s1"})"), "Play Forest"},
        {bindingOf("scene.stop", R"({"id":"s1"})"), "Stop Forest"},
        {bindingOf("playlist.skip", R"({"id":"p1"})"), "Skip Tavern"},
        {bindingOf("playlist.toggle", R"({"id":"p2"})"), "Storm"},
        {bindingOf("pad.fire", R"({"id":"d1"})"), "Door"},
        {bindingOf("scene.toggle", R"({"id":"gone"})"), "Play or stop a scene (gone)"},
        {bindingOf("pad.fire"), "Fire a pad (gone)"},
        {bindingOf("master.nudge", R"({"delta":0.05})"), "Master up"},
        {bindingOf("master.nudge", R"({"delta":-0.05})"), "Master down"},
        {bindingOf("master.set"), "Master volume"},
        {bindingOf("broadcast.toggle"), "On air"},
        {bindingOf("transport.pause"), "Pause all"},
        {bindingOf("transport.stop"), "Stop all"},
        {bindingOf("transport.rewind"), "Nothing"},
    };
    for (const auto& [binding, text] : cases)
        EXPECT_EQ(describeBinding(*lib, binding), QString::fromUtf8(text));
    // A scene with an empty name is still there, so it must not read as gone: the verb stays, with
    // its space and nothing after it. The edit works on copies of the scenes, since the library
    // holds them through shared pointers.
    const Doc unnamed = withDoc(lib, [](LibraryDocument& d) {
        d.scenes = mapped(d.scenes, [](const Ptr<Scene>& s) {
            auto copy = edit(s);
            copy->name = QString();
            return Ptr<Scene>(std::move(copy));
        });
    });
    EXPECT_EQ(describeBinding(*unnamed, bindingOf("scene.play", R"({"id":"s1"})")), QStringLiteral("Play "));
}

// Comparing the whole message fixes the order of the items and of their fields, and that absent
// icons and values are written as null rather than left out. Just the two master items carry a
// value, here the 0.5 of the state. No air handle is given, so "On air" is inactive.
TEST(Catalogue, AnEmptyLibraryHasTheFiveTransportItems) {
    const auto items = catalogueWithState(*emptyLibrary(), stateWith({}, 0.5), nullptr);
    EXPECT_EQ(messageText(catalogueMessage(items)).toStdString(),
              R"({"type":"catalogue","items":[)"
              R"({"key":"transport.pause","command":"transport.pause","args":{},"label":"Pause all","group":"Transport","icon":null,"active":false,"value":null},)"
              R"({"key":"transport.stop","command":"transport.stop","args":{},"label":"Stop all","group":"Transport","icon":null,"active":false,"value":null},)"
              R"({"key":"master.nudge:0.05","command":"master.nudge","args":{"delta":0.05},"label":"Master up","group":"Transport","icon":null,"active":false,"value":0.5},)"
              R"({"key":"master.nudge:-0.05","command":"master.nudge","args":{"delta":-0.05},"label":"Master down","group":"Transport","icon":null,"active":false,"value":0.5},)"
              R"({"key":"broadcast.toggle","command":"broadcast.toggle","args":{},"label":"On air","group":"Transport","icon":null,"active":false,"value":null}]})");
}

TEST(Catalogue, LibraryItemsStateAndChanges) {
    const Doc lib = fixture();
    // Only the second lane of s1 sounds, which is enough to make the whole scene active below.
    const auto items = catalogueWithState(*lib, stateWith({laneRow("s1", "l2"), padRow("d2")}), nullptr);
    QStringList keys;
    for (const auto& item : items)
        keys << item.key;
    // Scenes come first, then playlists, pads and the transport items. The indices used further on
    // rest on this order: 3 is the pad d1, 4 the pad d2 and 7 the nudge upwards.
    EXPECT_EQ(keys.join(QLatin1Char(' ')),
              QStringLiteral("scene.toggle:s1 playlist.toggle:p1 playlist.toggle:p2 pad.fire:d1 pad.fire:d2 "
                             "transport.pause transport.stop master.nudge:0.05 master.nudge:-0.05 broadcast.toggle"));
    EXPECT_EQ(compactJson(catalogueItemJson(items[4])),
              R"({"key":"pad.fire:d2","command":"pad.fire","args":{"id":"d2"},"label":"Rain","group":"Pads",)"
              R"("icon":{"image":"data:image/webp;base64,AAAA"},"active":true,"value":null})");
    EXPECT_TRUE(items[0].active);
    EXPECT_FALSE(items[1].active);

    // A pad without an icon record shows null.
    const Doc bare = withDoc(lib, [](LibraryDocument& d) {
        d.board = mapped(d.board, [](const Ptr<Pad>& p) {
            auto copy = edit(p);
            copy->icon = Icon{};
            return Ptr<Pad>(std::move(copy));
        });
    });
    EXPECT_FALSE(catalogueItems(*bare)[3].icon);

    // Only what differs, in current order; items without a twin are left out.
    auto now = items;
    // Three items differ, each in another field, and a fourth is added under a new key. Items are
    // paired by key, so the added one has no counterpart in the old list and the result holds
    // three changes, not four.
    now[0].active = false;
    now[3].label = QStringLiteral("Door!");
    now[7].value = 0.3;
    now.push_back(now[0]);
    now.back().key = QStringLiteral("scene.toggle:new");
    const auto changed = changedItems(items, now);
    ASSERT_EQ(changed.size(), 3u);
    // A change carries the key and all of the displayed fields, also those that stayed the same,
    // such as the label here. Command, arguments and group are left out.
    EXPECT_EQ(compactJson(changedItemJson(changed[0])),
              R"({"key":"scene.toggle:s1","active":false,"value":null,"label":"Forest","icon":{"color":"#97b352"}})");
    EXPECT_EQ(changed[1].label, QStringLiteral("Door!"));
    EXPECT_EQ(changed[2].value, 0.3);
    // A list compared with itself gives nothing to send.
    EXPECT_TRUE(changedItems(items, items).empty());
}
