/*
 * Drives the control surfaces section of the settings page through its widgets and compares what
 * the cards show with what the store holds. SettingsDesk opens the settings over a library with
 * one hotkeys and one midi surface, and joins FakeHub, through which a test publishes presses,
 * problems and remote state. Edits travel from a card's widgets into the stored document and its
 * undo history, while hub state travels from put() to the cards and the section's texts. Time is
 * the test's own: learning reads the fixture's clock, and undo steps close on the desk's timers.
 */
#include "settings/control_surfaces.h"
#include "settings/settings_page.h"
#include "settings/surface_card.h"
#include "settings/theme_section.h"

#include "desk/current_library.h"
#include "library/library_edits.h"
#include "support/accessibility_check.h"
#include "ui/desk_fixture.h"
#include "widgets/confirm_button.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace vorn;

namespace {

// The hub as the settings see it: a state the test publishes, and ports.
class FakeHub final : public Observable<control::HubState> {
public:
    // The inputs come first, then an empty second list. Launchpad, the port stored by
    // withSurfaces, is left out, so the midi card starts with a port that is not found.
    control::MidiPorts ports{{QStringLiteral("Pad Ctrl"), QStringLiteral("Keys")}, {}};
    int portReads = 0;
    // Tests read the widgets straight after put() without running events, so the state has to
    // reach the cards within the call. The patch changes the fields it names and the rest of the
    // state stays.
    void put(const std::function<void(control::HubState&)>& patch) { publish(patch); }
    HubView view() {
        // The coroutine awaits nothing and a QCoro task starts at once, so the ports are ready
        // when the call returns and the captured this is read only during the call.
        return HubView{this, [this]() -> QCoro::Task<control::MidiPorts> {
                           ++portReads;
                           co_return ports;
                       }};
    }
};

// The desk with its settings open and the fake hub joined.
struct SettingsDesk {
    test::Desk desk;
    FakeHub hub;
    // What the section takes for now. Learning compares press stamps with it: a click at 1000
    // refuses a press stamped 999 and takes one stamped 1002.
    qint64 clock = 1000;
    // The calls to the suspender in order, true when the shortcuts are lifted and false when they
    // come back, so a test sees a missing or doubled call too.
    std::vector<bool> suspensions;

    // The library, hub, clock and suspender are set before the window shows, and the events are
    // run once, so a test starts with both cards in place.
    SettingsDesk() {
        desk.store->setLib(withSurfaces(desk.lib()));
        surfaces()->setHubView(hub.view());
        surfaces()->setClock([this] { return clock; });
        surfaces()->setShortcutSuspender([this](bool on) { suspensions.push_back(on); });
        desk.show();
        desk.window->setPage(MainWindow::Page::Settings);
        QCoreApplication::processEvents();
    }
    // Each helper returns a new document, hence the reassigning of d. The order fixes the indexes
    // used throughout: 0 is the hotkeys surface without a port, 1 the midi one. The scene gives
    // the command pickers a Forest to choose.
    static Doc withSurfaces(const Doc& doc) {
        Doc d = addScene(doc, QStringLiteral("Forest"));
        d = addSurface(d, {QStringLiteral("hotkeys"), QStringLiteral("Shortcuts"), std::nullopt});
        d = addSurface(d, {QStringLiteral("midi"), QStringLiteral("Pads"), QStringLiteral("Launchpad")});
        return d;
    }
    ControlSurfacesSettings* surfaces() const { return desk.window->settingsPage()->surfaces(); }
    // Looked up on every call, since a removal shifts the indexes: after card 0 goes, card(0) is
    // the former card 1. An index past the end throws.
    SurfaceCard* card(int i) const { return surfaces()->cards().at(std::size_t(i)); }
    // Reads the stored document, not the card, so a test can check both sides of an edit. An edit
    // puts a new document in the store, so ask again after one and copy an id that must outlast
    // it.
    const Surface& surface(int i) const { return *desk.lib()->surfaces->at(std::size_t(i)); }
    // A text that is not offered gives -1 and fails here, but ASSERT_GE returns only from this
    // helper, so the test itself runs on with the old choice.
    void pick(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
};

} // namespace

// Follows one midi card from its first look through edits of port and velocity to problems sent by
// the hub, with the hotkeys card beside it to show what must not appear there.
TEST(ControlSurfaces, CardsShowEachSurfaceWithItsPortsBindingsAndProblems) {
    SettingsDesk s;
    ASSERT_EQ(s.surfaces()->cards().size(), 2u);
    EXPECT_TRUE(s.surfaces()->closedText()->isHidden());
    // No remote is in the hub's state yet. The address appears only once one is published below.
    EXPECT_EQ(s.surfaces()->remotesText()->text(), QStringLiteral("Remotes need the desktop app."));

    // The unplugged port comes first, marked; the picker offers the inputs.
    SurfaceCard* pads = s.card(1);
    QStringList choices;
    for (int i = 0; i < pads->portPicker()->count(); ++i)
        choices << pads->portPicker()->itemText(i);
    EXPECT_EQ(choices, (QStringList{QStringLiteral("No port"), QStringLiteral("Launchpad (not found)"),
                                    QStringLiteral("Pad Ctrl"), QStringLiteral("Keys")}));
    // The stored port stays chosen although the hub does not list it, so an unplugged device does
    // not lose its setting.
    EXPECT_EQ(pads->portPicker()->currentText(), QStringLiteral("Launchpad (not found)"));
    // withSurfaces gives no lit velocity, and the field shows 127 for it.
    EXPECT_EQ(pads->litField()->text(), QStringLiteral("127"));
    // isVisibleTo also counts hidden parents between the picker and its card, which isHidden would
    // miss.
    EXPECT_FALSE(s.card(0)->portPicker()->isVisibleTo(s.card(0)));
    EXPECT_TRUE(pads->captureButton()->isHidden());
    EXPECT_FALSE(pads->learnButton()->isHidden());

    // A port chosen is stored; the lit velocity typed is one step.
    pads->portPicker()->activated(pads->portPicker()->findText(QStringLiteral("Pad Ctrl")));
    // The test emits activated itself, because that signal stands for a user's choice and
    // setCurrentIndex would not send it.
    EXPECT_EQ(s.surface(1).port, std::optional<QString>(QStringLiteral("Pad Ctrl")));
    // Counted after the port was stored. The same number at the end means that the velocity edits
    // joined the open step, which stays open because no timer is advanced here.
    const std::size_t steps = s.desk.window->history().undoSteps();
    pads->litField()->setFocus();
    pads->litField()->selectAll();
    QTest::keyClicks(pads->litField(), QStringLiteral("64"));
    // Stored as it is typed, without Return: first 6, then 64.
    EXPECT_EQ(s.surface(1).lit, std::optional<int>(64));
    QTest::keyClick(pads->litField(), Qt::Key_Backspace); // 6
    QTest::keyClick(pads->litField(), Qt::Key_Backspace); // empty: not taken
    QTest::keyClicks(pads->litField(), QStringLiteral("0")); // not a velocity
    // The first Backspace leaves 6, which is stored. The empty field and the 0 after it are not,
    // so 6 remains.
    EXPECT_EQ(s.surface(1).lit, std::optional<int>(6));
    pads->litField()->selectAll();
    QTest::keyClicks(pads->litField(), QStringLiteral("1280")); // the field stops at 127
    // The keys pass through 1 and 12, both velocities and both stored. 128 and 1280 are above 127,
    // so 12 is the last value kept.
    EXPECT_EQ(s.surface(1).lit, std::optional<int>(12));
    pads->litField()->selectAll();
    QTest::keyClicks(pads->litField(), QStringLiteral("127"));
    EXPECT_EQ(s.surface(1).lit, std::optional<int>(127));
    EXPECT_EQ(pads->litField()->text(), QStringLiteral("127"));
    EXPECT_EQ(s.desk.window->history().undoSteps(), steps); // one record, within the second

    // Problems where they belong.
    const QString padsId = s.surface(1).id;
    // The first problem names a surface and goes to that card. The second names no surface but an
    // adapter, so it goes to the section's own list with the adapter's name in front.
    s.hub.put([&](control::HubState& h) {
        h.problems = {{padsId, std::nullopt, std::nullopt, QStringLiteral("no MIDI input named Pad Ctrl")},
                      {std::nullopt, std::nullopt, QStringLiteral("remote"), QStringLiteral("no free port")}};
        h.remote = control::RemoteInfo{8787};
        h.clients = 1;
    });
    EXPECT_EQ(pads->problemText()->text(), QStringLiteral("no MIDI input named Pad Ctrl"));
    EXPECT_TRUE(s.card(0)->problemText()->isHidden());
    EXPECT_EQ(s.surfaces()->adapterProblemTexts(), QStringList{QStringLiteral("remote: no free port")});
    EXPECT_EQ(s.surfaces()->remotesText()->text(),
              QStringLiteral("A Stream Deck plugin or Companion connects to ws://127.0.0.1:8787 and picks from the desk "
                             "itself. 1 remote connected."));
    // Only the count changes, so the remote's address stays in the text. Zero takes the plural,
    // one does not.
    s.hub.put([](control::HubState& h) { h.clients = 0; });
    EXPECT_TRUE(s.surfaces()->remotesText()->text().endsWith(QStringLiteral(" 0 remotes connected.")));
}

// Goes through the life of a binding: typed and bound, bound again, learned from a press, then
// removed by keyboard. The list order and the focus are checked along the way.
TEST(ControlSurfaces, BindingLearningAndUnbinding) {
    SettingsDesk s;
    SurfaceCard* keys = s.card(0);
    EXPECT_FALSE(keys->emptyText()->isHidden());
    keys->controlField()->setText(QStringLiteral("Ctrl+Shift+1"));
    // A control alone is not enough; the button waits for a command as well.
    EXPECT_FALSE(keys->bindButton()->isEnabled());
    s.pick(keys->commandPicker(), QStringLiteral("Forest"));
    EXPECT_TRUE(keys->bindButton()->isEnabled());
    QTest::mouseClick(keys->bindButton(), Qt::LeftButton);
    ASSERT_EQ(s.surface(0).bindings->size(), 1u);
    EXPECT_EQ(s.surface(0).bindings->front()->control, QStringLiteral("Ctrl+Shift+1"));
    // The picker shows the scene's name, while the binding stores the command that toggles it.
    EXPECT_EQ(s.surface(0).bindings->front()->command, QStringLiteral("scene.toggle"));
    // After a bind the form is empty, its picker is back on the first entry and the field has the
    // focus, so the next control can be typed at once.
    EXPECT_TRUE(keys->controlField()->text().isEmpty());
    EXPECT_EQ(keys->commandPicker()->currentIndex(), 0);
    EXPECT_TRUE(keys->controlField()->hasFocus());
    EXPECT_EQ(keys->rowTexts(), QStringList{QStringLiteral("Ctrl+Shift+1 \u2192 Forest")});

    // Bound again, the control moves to the end.
    for (const char* control : {"F2", "Ctrl+Shift+1"}) {
        keys->controlField()->setText(QString::fromLatin1(control));
        s.pick(keys->commandPicker(), QStringLiteral("Stop all"));
        QTest::mouseClick(keys->bindButton(), Qt::LeftButton);
    }
    // Two rows, not three: the second bind of Ctrl+Shift+1 replaced its Forest binding, and the
    // new one went behind F2.
    EXPECT_EQ(keys->rowTexts(), (QStringList{QStringLiteral("F2 \u2192 Stop all"),
                                             QStringLiteral("Ctrl+Shift+1 \u2192 Stop all")}));

    // Learning takes the first press of this surface from the click on.
    SurfaceCard* pads = s.card(1);
    const QString padsId = s.surface(1).id;
    // This press is already in the state when learning begins. Its stamp, 900, lies before the
    // click at 1000, so it must not be taken.
    s.hub.put([&](control::HubState& h) { h.lastPress = control::LastPress{padsId, QStringLiteral("note:36"), {}, 900}; });
    s.clock = 1000;
    QTest::mouseClick(pads->learnButton(), Qt::LeftButton);
    EXPECT_EQ(pads->learnButton()->text(), QStringLiteral("Waiting\u2026"));
    EXPECT_TRUE(pads->learnButton()->isChecked());
    // Published after the click but stamped 999, so it is the stamp that counts and not the
    // arrival.
    s.hub.put([&](control::HubState& h) { h.lastPress = control::LastPress{padsId, QStringLiteral("note:37"), {}, 999}; });
    // Late enough at 1001, but from the other surface, so learning goes on waiting.
    s.hub.put([&](control::HubState& h) {
        h.lastPress = control::LastPress{s.surface(0).id, QStringLiteral("Ctrl+A"), {}, 1001};
    });
    EXPECT_TRUE(pads->controlField()->text().isEmpty());
    // Right surface and stamped after the click: the control is filled in and learning ends by
    // itself.
    s.hub.put([&](control::HubState& h) { h.lastPress = control::LastPress{padsId, QStringLiteral("cc:7"), 0.5, 1002}; });
    EXPECT_EQ(pads->controlField()->text(), QStringLiteral("cc:7"));
    EXPECT_FALSE(pads->learnButton()->isChecked());
    EXPECT_EQ(pads->learnButton()->text(), QStringLiteral("Learn"));
    s.pick(pads->commandPicker(), QStringLiteral("Master volume"));
    QTest::mouseClick(pads->bindButton(), Qt::LeftButton);
    // The stored control is cc:7; the row spells it for reading.
    EXPECT_EQ(pads->rowTexts(), QStringList{QStringLiteral("CC 7 \u2192 Master volume")});

    // Unbinding gives the focus to the next row's button, then the field.
    auto unbinds = keys->unbindButtons();
    // This list is a snapshot. After an unbind it no longer matches the rows, so the buttons are
    // asked for again below.
    ASSERT_EQ(unbinds.size(), 2u);
    EXPECT_EQ(unbinds[0]->accessibleName(), QStringLiteral("Unbind F2"));
    unbinds[0]->setFocus();
    QTest::keyClick(unbinds[0], Qt::Key_Space);
    ASSERT_EQ(keys->unbindButtons().size(), 1u);
    EXPECT_TRUE(keys->unbindButtons()[0]->hasFocus());
    QTest::keyClick(keys->unbindButtons()[0], Qt::Key_Space);
    EXPECT_TRUE(keys->unbindButtons().empty());
    EXPECT_TRUE(keys->controlField()->hasFocus());
}

// While the capture button has the focus, keys become text in the control field instead of acting
// on the desk. Each time the focus enters, the shortcuts are lifted, and each time it leaves they
// return.
TEST(ControlSurfaces, PressKeysTakesEveryKeyButPlainTabAndLiftsTheShortcuts) {
    SettingsDesk s;
    SurfaceCard* keys = s.card(0);
    QWidget* capture = reinterpret_cast<QWidget*>(keys->captureButton());
    // Taken before any key, so that a Ctrl+Z reaching the desk's history would show as a changed
    // count.
    const std::size_t steps = s.desk.window->history().undoSteps();
    capture->setFocus(Qt::TabFocusReason);
    // Focus alone lifts the shortcuts, before a key is pressed; otherwise a bound key would fire
    // instead of being captured.
    EXPECT_EQ(s.suspensions, std::vector<bool>{true});

    // With Shift held, the 1 key of a US layout arrives as an exclamation mark. The field has to
    // name the key, so Ctrl+Shift+1 is expected.
    QTest::keyClick(capture, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keys->controlField()->text(), QStringLiteral("Ctrl+Shift+1"));
    // A modifier by itself is no binding, and pressing one must not wipe the control already
    // captured.
    QTest::keyClick(capture, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(keys->controlField()->text(), QStringLiteral("Ctrl+Shift+1"));
    // The desk's own keys go into the field: nothing is undone, the sheet stays.
    QTest::keyClick(capture, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(keys->controlField()->text(), QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(s.desk.window->history().undoSteps(), steps);
    QTest::keyClick(capture, Qt::Key_Escape);
    EXPECT_EQ(keys->controlField()->text(), QStringLiteral("Escape"));
    EXPECT_EQ(s.desk.window->page(), MainWindow::Page::Settings);
    // Tab with Ctrl is captured like other keys. Only without it does Tab move the focus, which
    // keeps a way out by keyboard.
    QTest::keyClick(capture, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(keys->controlField()->text(), QStringLiteral("Ctrl+Tab"));
    EXPECT_TRUE(capture->hasFocus());

    // Plain Tab leaves, and the shortcuts come back.
    QTest::keyClick(capture, Qt::Key_Tab);
    EXPECT_FALSE(capture->hasFocus());
    EXPECT_EQ(s.suspensions, (std::vector<bool>{true, false}));
    capture->setFocus(Qt::TabFocusReason);
    // Qt reports Shift+Tab as Backtab, so leaving backwards needs its own check.
    QTest::keyClick(capture, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(capture->hasFocus());
    EXPECT_EQ(s.suspensions, (std::vector<bool>{true, false, true, false}));
}

// Checks where one undo step ends and the next begins, then that undoing a removal restores the
// surface with its id, place and bindings.
TEST(ControlSurfaces, EachSurfaceIsAnUndoStepAndARemovalComesBackWhole) {
    SettingsDesk s;
    auto& history = s.desk.window->history();
    const QString keysId = s.surface(0).id;
    s.card(0)->controlField()->setText(QStringLiteral("F5"));
    s.pick(s.card(0)->commandPicker(), QStringLiteral("Stop all"));
    QTest::mouseClick(s.card(0)->bindButton(), Qt::LeftButton);
    // Without this pause the first rename could join the bind's step, and the count below would be
    // off.
    s.desk.timers.advance(2000); // the bind's step is closed
    const std::size_t steps = history.undoSteps();
    // Both renames happen with no time passing, yet two steps are expected: edits close in time do
    // not merge across surfaces.
    for (int i = 0; i < 2; ++i) {
        s.card(i)->nameField()->setFocus();
        s.card(i)->nameField()->setText(QStringLiteral("Renamed %1").arg(i));
        QTest::keyClick(s.card(i)->nameField(), Qt::Key_Return);
    }
    EXPECT_EQ(s.surface(1).name, QStringLiteral("Renamed 1"));
    EXPECT_EQ(history.undoSteps(), steps + 2);
    // A blank name puts the stored one back.
    s.card(1)->nameField()->setFocus();
    s.card(1)->nameField()->setText(QStringLiteral("   "));
    QTest::keyClick(s.card(1)->nameField(), Qt::Key_Return);
    EXPECT_EQ(s.card(1)->nameField()->text(), QStringLiteral("Renamed 1"));
    // Neither the blank name nor the return to the stored one is an edit, so nothing is added to
    // undo.
    EXPECT_EQ(history.undoSteps(), steps + 2);

    // Removing takes two stages, ask() and then the verb button. The pointer belongs to the card
    // that goes, so it is not used after the click.
    ConfirmButton* remove = s.card(0)->removeButton();
    remove->ask();
    QTest::mouseClick(remove->verbButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(s.surfaces()->cards().size(), 1u);
    EXPECT_EQ(history.footerNote(), QStringLiteral("Removed. Ctrl+Z puts it back."));
    EXPECT_TRUE(s.card(0)->nameField()->hasFocus()); // the next card
    ASSERT_TRUE(s.desk.window->undo());
    ASSERT_EQ(s.surfaces()->cards().size(), 2u);
    // The id was copied before the removal. Finding it at index 0 shows that the surface came back
    // in its old place and not at the end.
    EXPECT_EQ(s.surface(0).id, keysId);
    EXPECT_EQ(s.card(0)->rowTexts(), QStringList{QStringLiteral("F5 \u2192 Stop all")});

    // The last card removed: the focus goes to the add buttons.
    s.card(1)->removeButton()->ask();
    QTest::mouseClick(s.card(1)->removeButton()->verbButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Card 0 still exists, but no card follows the removed one, so the focus goes on to the add
    // buttons and not back.
    EXPECT_TRUE(s.surfaces()->addButtons().front()->hasFocus());
    QTest::mouseClick(s.surfaces()->addButtons().back(), Qt::LeftButton);
    EXPECT_EQ(s.desk.lib()->surfaces->back()->kind, QStringLiteral("midi"));
    EXPECT_EQ(s.desk.lib()->surfaces->back()->name, QStringLiteral("MIDI controller"));
}

// Half-typed text, a chosen command, the focus and a running learn live only in the card's
// widgets, so the section must update its cards in place when the library or hub changes.
TEST(ControlSurfaces, ALibraryChangeOrAStreamOfPressesKeepsWhatIsUnderWay) {
    SettingsDesk s;
    SurfaceCard* pads = s.card(1);
    pads->controlField()->setFocus();
    QTest::keyClicks(pads->controlField(), QStringLiteral("note:4"));
    s.pick(pads->commandPicker(), QStringLiteral("Forest"));
    QTest::mouseClick(pads->learnButton(), Qt::LeftButton);
    // The click on Learn may have moved the focus, so it is put back for the check after the
    // library change.
    pads->controlField()->setFocus();
    s.desk.store->setLib(addPlaylist(s.desk.lib(), QStringLiteral("Tavern")));
    // The same pointer means the same card: one built anew would have lost the typing and the
    // learning.
    EXPECT_EQ(s.card(1), pads);
    EXPECT_EQ(pads->controlField()->text(), QStringLiteral("note:4"));
    EXPECT_TRUE(pads->controlField()->hasFocus());
    EXPECT_EQ(pads->commandPicker()->currentText(), QStringLiteral("Forest"));
    EXPECT_TRUE(pads->learning());

    // Learning must be off before the flood. The presses are stamped from 2000, later than the
    // clock's 1000, so the first would otherwise replace note:4.
    QTest::mouseClick(pads->learnButton(), Qt::LeftButton); // stops
    const int widgets = int(s.desk.window->findChildren<QWidget*>().size());
    const QString padsId = s.surface(1).id;
    for (int i = 0; i < 200; ++i)
        s.hub.put([&](control::HubState& h) {
            h.lastPress = control::LastPress{padsId, QStringLiteral("cc:7"), i / 200.0, 2000 + i};
        });
    QCoreApplication::processEvents();
    // An equal count after 200 presses shows that no widgets pile up with each one.
    EXPECT_EQ(int(s.desk.window->findChildren<QWidget*>().size()), widgets);
    EXPECT_EQ(pads->controlField()->text(), QStringLiteral("note:4"));
}

TEST(ControlSurfaces, EveryControlIsNamedForAScreenReader) {
    SettingsDesk s;
    s.card(0)->controlField()->setText(QStringLiteral("F5"));
    s.pick(s.card(0)->commandPicker(), QStringLiteral("Stop all"));
    // The bind creates the row whose unbind button is checked below.
    QTest::mouseClick(s.card(0)->bindButton(), Qt::LeftButton);
    const QString padsId = s.surface(1).id;
    // This problem names a control as well as a surface, so it ends up as the description of that
    // binding's unbind button.
    s.hub.put([&](control::HubState& h) {
        h.problems = {{s.surface(0).id, QStringLiteral("F5"), std::nullopt, QStringLiteral("already in use by another program")}};
    });
    const struct {
        QWidget* widget;
        const char* name;
    } names[] = {
        {s.card(0)->nameField(), "Name of surface Shortcuts"},
        {s.card(0)->removeButton()->button(), "Remove surface Shortcuts"},
        {s.card(0)->controlField(), "Control for Shortcuts"},
        {reinterpret_cast<QWidget*>(s.card(0)->captureButton()), "Press the keys to bind"},
        {s.card(0)->commandPicker(), "Command for Shortcuts"},
        {s.card(0)->unbindButtons().at(0), "Unbind F5"},
        {s.card(1)->portPicker(), "Port of Pads"},
        {s.card(1)->refreshButton(), "Refresh ports"},
        {s.card(1)->litField(), "Lit velocity of Pads"},
        {s.card(1)->learnButton(), "Learn"},
    };
    // Asks the accessible interface, which is what a screen reader hears; it can fall back to a
    // button's own text where accessibleName() would be empty.
    for (const auto& n : names)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(n.widget)->text(QAccessible::Name), QString::fromLatin1(n.name));
    EXPECT_EQ(s.card(0)->unbindButtons().at(0)->accessibleDescription(), QStringLiteral("already in use by another program"));
    EXPECT_EQ(test::accessibilityFaults(s.desk.window->settingsPage()), QStringList());
}

// Tries both sides of the limit: at 1023 pixels the theme section lies above the categories, at
// 1024 they start at the same height.
TEST(ControlSurfaces, TheSheetTakesThreeColumnsFromA1024PixelWindow) {
    SettingsDesk s;
    SettingsPage* page = s.desk.window->settingsPage();
    EXPECT_EQ(page->theme()->chosen(), QStringLiteral("console")); // nothing stored yet
    s.desk.window->resize(1023, 768);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->wide());
    // Both positions are mapped to the page, since the two may sit in different parents.
    EXPECT_LT(page->theme()->mapTo(page, QPoint()).y(), page->categories()->mapTo(page, QPoint()).y());
    s.desk.window->resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->wide());
    EXPECT_EQ(page->theme()->mapTo(page, QPoint()).y(), page->categories()->mapTo(page, QPoint()).y());
    // The cards are still there and still the same.
    EXPECT_EQ(s.surfaces()->cards().size(), 2u);

    // A theme clicked is applied and stored.
    QTest::mouseClick(page->theme()->option(QStringLiteral("candle")), Qt::LeftButton);
    EXPECT_EQ(currentTheme().id, QStringLiteral("candle"));
    EXPECT_EQ(storedTheme(s.desk.prefs), QStringLiteral("candle"));
    // The theme belongs to the whole process, so it is put back for the tests that follow.
    applyTheme(QStringLiteral("console"));
}

TEST(ControlSurfaces, WithoutALibraryOrAHubTheSectionSaysSo) {
    // Built without the desk and never given a hub view. The library object is declared first so
    // that it outlives the section that refers to it.
    CurrentLibrary current;
    ControlSurfacesSettings surfaces(current);
    EXPECT_FALSE(surfaces.closedText()->isHidden());
    EXPECT_EQ(surfaces.closedText()->text(), QStringLiteral("The library is not open."));
    EXPECT_EQ(surfaces.remotesText()->text(), QStringLiteral("Remotes need the desktop app."));
    EXPECT_TRUE(surfaces.cards().empty());
}

// Puts values into the document that the cards' own fields would not produce: an unknown kind,
// very long texts, velocities out of range and hundreds of bindings. They must show without
// breaking the layout.
TEST(ControlSurfaces, AHandEditedLibraryShowsWithoutTrouble) {
    SettingsDesk s;
    const QString huge(10000, u'w');
    s.desk.store->setLib(withDoc(s.desk.lib(), [&](LibraryDocument& d) {
        // Copies the list of pointers only. The surfaces behind them are const and shared with the
        // old document, so a changed one is put in as a new object.
        auto surfaces = std::make_shared<std::vector<Ptr<Surface>>>(*d.surfaces);
        Surface odd;
        odd.id = QStringLiteral("odd");
        odd.kind = QStringLiteral("joystick");
        odd.name = huge;
        odd.port = huge;
        odd.lit = 300;
        auto bindings = std::make_shared<std::vector<Ptr<Binding>>>();
        for (int i = 0; i < 500; ++i) {
            Binding b;
            b.id = QStringLiteral("b%1").arg(i);
            // The first binding gets the huge text and the others note:1 to note:499, so the
            // controls are all different.
            b.control = i == 0 ? huge : QStringLiteral("note:%1").arg(i);
            b.command = QStringLiteral("transport.stop");
            bindings->push_back(std::make_shared<const Binding>(std::move(b)));
        }
        odd.bindings = bindings;
        surfaces->push_back(std::make_shared<const Surface>(odd));
        Surface midi = *surfaces->at(1);
        midi.port = huge;
        midi.lit = 0;
        (*surfaces)[1] = std::make_shared<const Surface>(midi);
        d.surfaces = surfaces;
    }));
    QCoreApplication::processEvents();
    SurfaceCard* odd = s.surfaces()->card(QStringLiteral("odd"));
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->portPicker()->isVisibleTo(odd)); // an unknown kind: its name, bindings and remove
    EXPECT_FALSE(odd->controlField()->isVisibleTo(odd));
    EXPECT_EQ(odd->unbindButtons().size(), 500u);
    // A QLineEdit would take 10000 characters by default, so the shorter text comes from the
    // card's own limit.
    EXPECT_LT(odd->nameField()->text().size(), huge.size());
    EXPECT_LE(s.card(1)->width(), s.desk.window->width());
    // The stored 0 is no velocity, so the field shows 127, as it does when none is given.
    EXPECT_EQ(s.card(1)->litField()->text(), QStringLiteral("127"));
    // Entry 1 follows No port and is the missing port. Its mark must still be readable behind a
    // name this long.
    EXPECT_TRUE(s.card(1)->portPicker()->itemText(1).endsWith(QStringLiteral(" (not found)")));
}

// A card made after the page was built has to join the tab order where it stands, between the
// older cards and the add buttons.
TEST(ControlSurfaces, TabReadsANewCardInPlaceBeforeTheAddButtons) {
    SettingsDesk s;
    QTest::mouseClick(s.surfaces()->addButtons().front(), Qt::LeftButton);
    ASSERT_EQ(s.surfaces()->cards().size(), 3u);
    SurfaceCard* made = s.card(2);
    made->nameField()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        // Each Tab goes to whichever widget has the focus by then, as it would from a real
        // keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        visited << (f ? QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name) : QString());
    }
    // Starting from the name field, four stops lie in the new card and the fifth is the first add
    // button. The bind button is passed over, since it is disabled while the form is empty.
    EXPECT_EQ(visited, (QStringList{QStringLiteral("Remove surface Shortcuts"), QStringLiteral("Control for Shortcuts"),
                                    QStringLiteral("Press the keys to bind"), QStringLiteral("Command for Shortcuts"),
                                    QStringLiteral("Shortcuts")}));
    // And back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Compares the widget itself, because card 0 is also called Shortcuts and its picker has the
    // same accessible name.
    EXPECT_EQ(QApplication::focusWidget(), made->commandPicker());
}
