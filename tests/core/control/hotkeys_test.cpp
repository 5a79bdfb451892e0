/*
 * Checks how typed shortcuts and key presses are brought to one normal form, and how the hotkeys
 * adapter registers those forms with a bridge and passes presses on. The text functions are tested
 * with tables of input and result. The adapter runs once behind a control hub, to follow a press
 * as far as the player, and otherwise on its own, to see exactly which bridge calls a configure
 * makes. The bridge is a fake that keeps the callbacks it was given, so a test can press a key
 * itself.
 */
#include "control/control_hub.h"
#include "control/hotkeys.h"

#include "core/library/fixture.h"
#include "support/fake_player.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QHash>

using namespace vorn;
using namespace vorn::control;

namespace {

// Gives an optional, so that table rows can hold either a text or std::nullopt and compare
// directly with the results.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(Accelerators, TypedTextsReadInNormalForm) {
    struct Case {
        const char* typed;
        std::optional<QString> normal;
    };
    // Modifiers come out in the order Ctrl, Alt, Shift, Super, with aliases merged and repeats
    // dropped: "Super+Shift+Alt+Ctrl+a" gives "Ctrl+Alt+Shift+Super+A". Empty parts between plus
    // signs are skipped, which is why " Ctrl + + + K " still reads. Exactly one key must remain,
    // so modifiers alone or two keys give nothing. An unknown key name is no error here: it is
    // passed on and may be refused at registration.
    const Case cases[] = {
        {"ctrl+shift+1", text("Ctrl+Shift+1")},
        {"Shift + Ctrl + 1", text("Ctrl+Shift+1")},
        {"CmdOrCtrl+Shift+1", text("Ctrl+Shift+1")},
        {"commandorcontrol+control+k", text("Ctrl+K")},
        {"Ctrl+Ctrl+K", text("Ctrl+K")},
        {"alt+arrowup", text("Alt+Up")},
        {"meta+f12", text("Super+F12")},
        {"option+cmd+super+pageup", text("Alt+Super+PageUp")},
        {"Super+Shift+Alt+Ctrl+a", text("Ctrl+Alt+Shift+Super+A")},
        {"F5", text("F5")},
        {"f24", text("F24")},
        {"f25", text("f25")},    // no such key: stands as typed
        {"F05", text("F05")},
        {"Esc", text("Esc")},    // the service decides
        {"space", text("Space")},
        {"Ctrl+minus", text("Ctrl+-")},
        {"bracketleft", text("[")},
        {"ctrl+-", text("Ctrl+-")},
        {"KeyA", text("A")},
        {"keyA", text("A")},
        {"keya", text("keya")},  // its fourth character is not a capital
        {"digit7", text("7")},
        {"ctrl+numpad3", text("Ctrl+Numpad3")},
        {"ctrl+numpadadd", text("Ctrl+NumpadAdd")}, // keypad names in any case
        {"NUMPADENTER", text("NumpadEnter")},
        {"numpadfoo", text("Numpadfoo")},
        {"é", text("É")},
        {" Ctrl + + + K ", text("Ctrl+K")},
        {"Ctrl+Shift", std::nullopt},
        {"Ctrl+A+B", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"+++", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeAccelerator(QString::fromUtf8(c.typed)), c.normal) << c.typed;
}

TEST(Accelerators, KeyPressesGiveTheirAccelerator) {
    struct Case {
        // The flags after the code stand for Ctrl, Alt, Shift and Super in that order; those left
        // out are false.
        KeyPress press;
        std::optional<QString> accelerator;
    };
    // The key is named by its code and not by the character it types, so Shift with Digit1 stays
    // "Shift+1". A press of a modifier key alone gives nothing, even when its own flag is set, and
    // neither does a code without a name here.
    const Case cases[] = {
        {{QStringLiteral("Digit1"), true, false, true, false}, text("Ctrl+Shift+1")},
        {{QStringLiteral("Digit1"), false, false, true, false}, text("Shift+1")}, // never "!"
        {{QStringLiteral("KeyQ"), false, true, false, true}, text("Alt+Super+Q")},
        {{QStringLiteral("ArrowLeft")}, text("Left")},
        {{QStringLiteral("Backquote")}, text("`")},
        {{QStringLiteral("Numpad3"), true}, text("Ctrl+Numpad3")},
        {{QStringLiteral("NumpadEnter")}, text("NumpadEnter")},
        {{QStringLiteral("F13")}, text("F13")},
        {{QStringLiteral("ShiftLeft"), false, false, true}, std::nullopt},
        {{QStringLiteral("ControlRight"), true}, std::nullopt},
        {{QStringLiteral("MetaLeft"), false, false, false, true}, std::nullopt},
        {{QStringLiteral("CapsLock")}, std::nullopt},
        {{QStringLiteral("IntlBackslash")}, std::nullopt},
        {{QString()}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceleratorOf(c.press), c.accelerator) << c.press.code.toStdString();

    // Modifiers must match exactly, so an extra Shift fails. The second argument must already be
    // in normal form: "ctrl+k" is not normalized on the way and does not match.
    EXPECT_TRUE(matchesAccelerator({QStringLiteral("KeyK"), true}, QStringLiteral("Ctrl+K")));
    EXPECT_FALSE(matchesAccelerator({QStringLiteral("KeyK"), true, false, true}, QStringLiteral("Ctrl+K")));
    EXPECT_FALSE(matchesAccelerator({QStringLiteral("KeyK"), true}, QStringLiteral("ctrl+k")));
}

TEST(Accelerators, NormalFormsTakeApartAndKeyNamesTurnBackToCodes) {
    // Only normal forms are taken apart. Modifiers out of order or a missing key give nothing, so
    // typed text has to pass through normalizeAccelerator first.
    const auto parts = partsOf(QStringLiteral("Ctrl+Alt+Shift+Super+NumpadAdd"));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->ctrl && parts->alt && parts->shift && parts->super);
    EXPECT_EQ(parts->key, QStringLiteral("NumpadAdd"));
    EXPECT_FALSE(partsOf(QStringLiteral("Shift+Ctrl+1"))); // not in order
    EXPECT_FALSE(partsOf(QStringLiteral("Ctrl+")));

    // Goes from code to name and back, for example ArrowDown to Down to ArrowDown, so a stored
    // name still leads to its key.
    for (const char* code : {"KeyA", "Digit0", "F24", "Space", "ArrowDown", "Minus", "Backslash", "NumpadEnter"}) {
        const auto name = keyNameOf(QString::fromLatin1(code));
        ASSERT_TRUE(name) << code;
        EXPECT_EQ(codeOfKeyName(*name), text(code));
    }
    // Normalizing lets "Esc" through as an unknown name, but no code belongs to it.
    EXPECT_EQ(codeOfKeyName(QStringLiteral("Esc")), std::nullopt);
}

TEST(Accelerators, WaylandSessionsKeepShortcutsToTheWindow) {
    struct Case {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        ShortcutReach reach;
    };
    // One sign of Wayland is enough: a platform name that starts with wayland, a Wayland display,
    // or a session type of wayland in any case. The second sign catches xcb under XWayland even
    // when the session type is empty. With none of them the reach is global, also for offscreen.
    const Case cases[] = {
        {"xcb", "", "x11", ShortcutReach::Global},
        {"xcb", "", "", ShortcutReach::Global},
        {"xcb", "wayland-0", "wayland", ShortcutReach::WindowFocus}, // under XWayland
        {"xcb", "", "Wayland", ShortcutReach::WindowFocus},
        {"xcb", "wayland-1", "", ShortcutReach::WindowFocus},
        {"wayland", "wayland-0", "wayland", ShortcutReach::WindowFocus},
        {"wayland-egl", "", "", ShortcutReach::WindowFocus},
        {"windows", "", "", ShortcutReach::Global},
        {"offscreen", "", "tty", ShortcutReach::Global},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutReachOf({QString::fromLatin1(c.platform), QString::fromLatin1(c.waylandDisplay),
                                   QString::fromLatin1(c.sessionType)}),
                  c.reach)
            << c.platform << " " << c.waylandDisplay << " " << c.sessionType;
}

namespace {

// A bridge that records what it is asked and refuses what it is told to.
struct FakeBridge final : HotkeysBridge {
    // Holds the requests in order, refused ones included, so tests can check both what was asked
    // and what was not.
    QStringList calls;
    // Maps an accelerator in normal form to the reason given when it is refused.
    QHash<QString, QString> refuse;
    // The accelerators held now, with the callbacks to run when they are pressed.
    QHash<QString, std::function<void()>> live;

    // Returns the reason on refusal and nothing on success. A refused accelerator is logged but
    // does not enter live, so pressing it fails the test.
    std::optional<QString> registerAccelerator(const QString& a, std::function<void()> onPress) override {
        calls << QStringLiteral("register ") + a;
        if (refuse.contains(a))
            return refuse.value(a);
        live.insert(a, std::move(onPress));
        return std::nullopt;
    }
    void unregisterAccelerator(const QString& a) override {
        calls << QStringLiteral("unregister ") + a;
        live.remove(a);
    }
    void unregisterAll() override {
        calls << QStringLiteral("unregisterAll");
        live.clear();
    }
    void press(const char* a) {
        // The callback is copied out of the table, so it stays valid if running it changes live.
        const auto cb = live.value(QString::fromLatin1(a));
        // ASSERT leaves only this function; the calling test goes on, marked as failed.
        ASSERT_TRUE(cb) << a;
        cb();
    }
};

// Puts the given JSON array into a small library in place of %1. Scene s1 is there so that a
// scene.toggle binding has something to start.
Doc surfacesDoc(const char* surfaces) {
    return test::docFromText(QStringLiteral(R"({"version":1,"roots":[],"tracks":{},"playlists":[],
      "scenes":[{"id":"s1","name":"Forest","lanes":[]}],"board":[],"surfaces":%1})")
                                 .arg(QString::fromUtf8(surfaces))
                                 .toUtf8()
                                 .constData());
}

// The problem's kind stays empty, and since problems are compared whole, the adapter must leave it
// empty too.
control::Problem bindingProblem(const char* surface, const char* control, const char* message) {
    return control::Problem{text(surface), text(control), std::nullopt, QString::fromUtf8(message)};
}

} // namespace

TEST(HotkeysAdapter, RegistersNormalFormsAndPressesRunTheStoredControl) {
    // Declared before the hub and so destroyed after it, because the adapter inside the hub works
    // on this object.
    FakeBridge bridge;
    // Keyed by the normal form, although binding b3 is stored as "ctrl+f4": the bridge sees normal
    // forms only.
    bridge.refuse.insert(QStringLiteral("Ctrl+F4"), QStringLiteral("already in use by another program"));
    test::FakeDesk desk;
    desk.lib = surfacesDoc(R"([
      {"id":"k1","kind":"hotkeys","name":"Keys","bindings":[
        {"id":"b1","control":"ctrl+shift+1","command":"scene.toggle","args":{"id":"s1"}},
        {"id":"b2","control":"Ctrl+Shift","command":"transport.stop","args":{}},
        {"id":"b3","control":"ctrl+f4","command":"transport.stop","args":{}},
        {"id":"b4","control":"Esc","command":"transport.stop","args":{}}]},
      {"id":"m1","kind":"midi","name":"Pads","bindings":[
        {"id":"b5","control":"note:36","command":"transport.stop","args":{}}]}])");
    HubAdapters adapters;
    adapters.hotkeys = std::make_unique<HotkeysAdapter>(bridge);
    const auto hub = createControlHub(desk.commands, std::move(adapters));
    // The library is set before the start, so the bindings are there when the adapter is opened
    // and configured.
    QCoro::waitFor(hub->setLib(desk.lib));
    QCoro::waitFor(hub->start());

    // "Ctrl+Shift" has no key and does not reach the bridge, and the midi surface's note is not
    // taken for a shortcut. "Esc" is sent on, since only the bridge can refuse it.
    EXPECT_EQ(bridge.calls, (QStringList{QStringLiteral("register Ctrl+Shift+1"), QStringLiteral("register Ctrl+F4"),
                                         QStringLiteral("register Esc")}));
    // Problems carry the control as stored, "ctrl+f4" and not "Ctrl+F4", so they can be matched to
    // their binding.
    EXPECT_EQ(hub->state().problems,
              (std::vector<control::Problem>{bindingProblem("k1", "Ctrl+Shift", "not a shortcut"),
                                    bindingProblem("k1", "ctrl+f4", "already in use by another program")}));

    // The press runs the callback kept by the bridge, which reaches the hub through the adapter's
    // hook. Scene s1 is not playing, so scene.toggle starts it.
    bridge.press("Ctrl+Shift+1");
    EXPECT_EQ(desk.player.takeCalls(), QStringList{QStringLiteral("playScene s1")});
    ASSERT_TRUE(hub->state().lastPress);
    EXPECT_EQ(hub->state().lastPress->surfaceId, QStringLiteral("k1"));
    EXPECT_EQ(hub->state().lastPress->control, QStringLiteral("ctrl+shift+1")); // as stored
    EXPECT_EQ(hub->state().lastPress->value, std::nullopt);

    bridge.calls.clear();
    QCoro::waitFor(hub->stop());
    // Stopping releases the keys with one call, not one for each accelerator.
    EXPECT_EQ(bridge.calls, QStringList{QStringLiteral("unregisterAll")});
    EXPECT_TRUE(bridge.live.isEmpty());
}

TEST(HotkeysAdapter, AConfigureTouchesOnlyWhatChanged) {
    FakeBridge bridge;
    HotkeysAdapter adapter(bridge);
    QStringList presses;
    // Stands in for the hub: only the press hook is given, and it notes the surface and the
    // control as stored.
    QCoro::waitFor(adapter.open(AdapterHooks{
        [&](const QString& s, const QString& c, std::optional<double>) { presses << s + QStringLiteral(" ") + c; },
        {}, {}, {}}));
    const auto surfacesOf = [](const char* surfaces) {
        const Doc doc = surfacesDoc(surfaces);
        // Copies the shared pointers, so the surfaces outlive the local document.
        return std::vector<Ptr<Surface>>(doc->surfaces->begin(), doc->surfaces->end());
    };
    const auto first = QCoro::waitFor(adapter.configure(surfacesOf(R"([
      {"id":"k1","kind":"hotkeys","name":"Keys","bindings":[
        {"id":"b1","control":"F1","command":"transport.stop","args":{}},
        {"id":"b2","control":"F2","command":"transport.stop","args":{}},
        {"id":"b3","control":"F3","command":"transport.stop","args":{}}]}])")));
    ASSERT_TRUE(std::holds_alternative<std::vector<control::Problem>>(first));
    EXPECT_EQ(bridge.calls.size(), 3);

    // F2 becomes F4; F3 moves to another surface and is bound twice there, the
    // last binding winning as it does in the window.
    bridge.calls.clear();
    (void)QCoro::waitFor(adapter.configure(surfacesOf(R"([
      {"id":"k1","kind":"hotkeys","name":"Keys","bindings":[
        {"id":"b1","control":"F1","command":"transport.stop","args":{}},
        {"id":"b2","control":"f4","command":"transport.stop","args":{}}]},
      {"id":"k2","kind":"hotkeys","name":"More","bindings":[
        {"id":"b3","control":"F3","command":"transport.stop","args":{}},
        {"id":"b4","control":" f3","command":"transport.stop","args":{}}]}])")));
    // F1 is unchanged, and F3 stays registered although it changes surface: only where its press
    // leads is different. There is no gap in which another program could take it.
    EXPECT_EQ(bridge.calls, (QStringList{QStringLiteral("unregister F2"), QStringLiteral("register F4")}));
    bridge.press("F3");
    bridge.press("F4");
    // The double space is right: the winning binding is stored as " f3" with its leading blank.
    EXPECT_EQ(presses, (QStringList{QStringLiteral("k2  f3"), QStringLiteral("k1 f4")}));

    // A refused key is tried again at the next configure.
    bridge.refuse.insert(QStringLiteral("F5"), QStringLiteral("already in use by another program"));
    const char* withF5 = R"([{"id":"k1","kind":"hotkeys","name":"Keys","bindings":[
        {"id":"b1","control":"F5","command":"transport.stop","args":{}}]}])";
    const auto refused = QCoro::waitFor(adapter.configure(surfacesOf(withF5)));
    EXPECT_EQ(std::get<std::vector<control::Problem>>(refused),
              std::vector<control::Problem>{bindingProblem("k1", "F5", "already in use by another program")});
    bridge.refuse.clear();
    bridge.calls.clear();
    // The surfaces are the same as in the refused configure. F5 is asked for again because a
    // refused key does not count as held.
    const auto taken = QCoro::waitFor(adapter.configure(surfacesOf(withF5)));
    EXPECT_TRUE(std::get<std::vector<control::Problem>>(taken).empty());
    EXPECT_EQ(bridge.calls, QStringList{QStringLiteral("register F5")});
    EXPECT_EQ(adapter.registered(), QStringList{QStringLiteral("F5")});
}

TEST(HotkeysAdapter, SurfacesWithBindingsGetTheNoticeAndBadControlsAreNotShortcuts) {
    FakeBridge bridge;
    // The second argument is the notice reported for surfaces that have bindings.
    HotkeysAdapter adapter(bridge, waylandShortcutsText());
    QString huge(10000, u'x');
    QString fifty;
    for (int i = 0; i < 50; ++i)
        fifty += QStringLiteral("Ctrl+");
    std::vector<Ptr<Surface>> surfaces;
    auto empty = std::make_shared<Surface>();
    empty->id = QStringLiteral("k0");
    empty->kind = QStringLiteral("hotkeys");
    surfaces.push_back(empty);
    auto bad = std::make_shared<Surface>();
    bad->id = QStringLiteral("k1");
    bad->kind = QStringLiteral("hotkeys");
    std::vector<Ptr<Binding>> bindings;
    // Of these seven, the first three contain no key and become problems. The other four are
    // registered: fifty times Ctrl with K shrinks to "Ctrl+K", ü is raised to Ü, and the huge text
    // and the two control characters pass as unknown key names.
    for (const QString& control : {QStringLiteral("+"), QString(), fifty, fifty + QStringLiteral("K"), huge,
                                   QStringLiteral("\x01\x02"), QStringLiteral("Ctrl+ü")}) {
        auto b = std::make_shared<Binding>();
        b->control = control;
        b->command = QStringLiteral("transport.stop");
        bindings.push_back(b);
    }
    for (int i = 0; i < 500; ++i) {
        auto b = std::make_shared<Binding>();
        // The remainder runs from 0 to 23, so 500 bindings share the 24 accelerators Ctrl+F1 to
        // Ctrl+F24.
        b->control = QStringLiteral("Ctrl+F%1").arg(1 + i % 24);
        bindings.push_back(b);
    }
    bad->bindings = std::make_shared<const std::vector<Ptr<Binding>>>(std::move(bindings));
    surfaces.push_back(bad);

    const auto result = QCoro::waitFor(adapter.configure(surfaces));
    const auto& problems = std::get<std::vector<control::Problem>>(result);
    // One notice and three bad controls. The notice comes first and names k1 only, since k0 has no
    // bindings, and the repeated accelerators are not reported.
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0], (control::Problem{text("k1"), std::nullopt, std::nullopt, waylandShortcutsText()}));
    EXPECT_EQ(problems[1].message, QStringLiteral("not a shortcut"));
    EXPECT_EQ(problems[2].message, QStringLiteral("not a shortcut"));
    EXPECT_EQ(problems[3].message, QStringLiteral("not a shortcut"));
    EXPECT_EQ(problems[3].control, fifty);
    EXPECT_TRUE(adapter.registered().contains(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(adapter.registered().contains(QStringLiteral("Ctrl+Ü")));
    // Four from the odd controls and 24 function keys; bindings that share an accelerator count
    // once.
    EXPECT_EQ(adapter.registered().size(), 4 + 24);
}
