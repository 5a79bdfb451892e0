/*
 * Drives a real main window, built by the Desk fixture around a store, preferences, dialogs and
 * timers, and checks what a user would see after an action. A test acts through key events, button
 * clicks or the desk's edit methods, then reads the outcome from the document, the route, the
 * inspector, the banner or the footer. The document is a shared const snapshot: a change builds a
 * new one, often through withDoc and setLib, so comparing two snapshots tells whether anything
 * changed. Timed behaviour such as autosave and the grouping of undo steps moves on when a test
 * advances the fixture's timers, while file work is waited for with runUntil.
 */
#include "desk_fixture.h"
#include "support/accessibility_check.h"

#include "shell/header_bar.h"
#include "shell/inspector.h"
#include "browser/library_browser.h"
#include "shell/library_column.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/plain_text.h"
#include "widgets/problem_report.h"
#include "widgets/sheet.h"
#include "shell/window_shell.h"

#include "library/library_edits.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>

using namespace vorn;
using vorn::test::Desk;

namespace {

// The page links share one object name, so they are told apart by their visible text. The match is
// exact, case included, and a text that no link carries gives null.
QPushButton* link(MainWindow& w, const char* text) {
    for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("pageLink")))
        if (b->text() == QLatin1String(text))
            return b;
    return nullptr;
}

// Both events are handled before this returns, so the outcome can be checked on the next line.
// They go to the widget given, whichever widget holds the focus; a key that the widget ignores is
// passed by Qt to its parents. Shortcuts are not looked up on this path.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &up);
}

// Copies the track table, appends one track and puts a new const table into a new document. The
// document passed in keeps its old table, since snapshots may share tables. The path comes from
// the id: "t1" gives "t1.ogg". No root "r" is added here, so the track serves tests that need its
// record and not its sound.
Doc withTrack(const Doc& doc, const QString& id, const QString& title) {
    return withDoc(doc, [&](LibraryDocument& d) {
        auto tracks = d.tracks->all();
        tracks.push_back(std::make_shared<const Track>(Track{id, QStringLiteral("r"), id + QStringLiteral(".ogg"),
                                                             id, title, {}, 10.0, {}, {}, {}}));
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });
}

} // namespace

TEST(MainWindow, HeaderShowsNameBuildAndTicksTheClock) {
    // Set before the desk is built, so the widgets are made under this theme. The call names no
    // window: the theme is shared by whatever the process shows.
    applyTheme(QStringLiteral("console"));
    Desk desk;
    MainWindow& w = *desk.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vorn"));
    EXPECT_EQ(w.minimumSize(), QSize(760, 520));
    // Building the window leaves it hidden. A test that needs focus or geometry shows it itself,
    // after preparing what it wants in place.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("productName"))->text(), QStringLiteral("Vorn"));
    // Name, version, build number and commit, as the build wrote them.
    const QString label = w.findChild<QLabel*>(QStringLiteral("buildLabel"))->text();
    // The pattern is anchored at both ends, so text before or after it fails too. "Vorn 1.2.3 ·
    // build 45 · 0a1b2c3" would pass; a commit of six digits, or one with capitals, would not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Vorn \\d+\\.\\d+\\.\\d+ \u00b7 build \\d+ \u00b7 [0-9a-f]{7,40}$"))
                    .match(label)
                    .hasMatch())
        << label.toStdString();
    // Eight characters is the length of "09:05:03". The digits themselves are checked in the Clock
    // test, which sets the time.
    EXPECT_EQ(w.header()->clockShown().size(), 8);
}

TEST(MainWindow, ShowsTheLoadingTextUntilTheLibraryArrives) {
    // With false the fixture leaves opening the window to the test, so the window can be made
    // while the store has not started yet.
    Desk desk(std::nullopt, false);
    desk.window = std::make_unique<MainWindow>(*desk.store, desk.player, desk.prefs, desk.dialogs, desk.timers);
    EXPECT_TRUE(desk.window->isLoading());
    EXPECT_TRUE(desk.window->findChild<QLabel*>(QStringLiteral("loadingText"))->text()
                == QStringLiteral("Opening the library\u2026"));
    // Start delivers the library before it returns, as the check on the next line needs no wait.
    // The window therefore has to exist before this call, or its loading state could not be seen.
    desk.store->start();
    EXPECT_FALSE(desk.window->isLoading());
    for (const char* title : {"Scenes", "Playlists", "Pads"}) {
        // The toggles share an object name too, so the titles are searched for among all of them,
        // in whatever order they come. The title is streamed into the failure to say which section
        // was missing.
        const auto toggles = desk.window->findChildren<QPushButton*>(QStringLiteral("sectionToggle"));
        EXPECT_TRUE(std::any_of(toggles.begin(), toggles.end(), [&](auto* b) { return b->text() == QLatin1String(title); }))
            << title;
    }
}

TEST(MainWindow, PageLinksOpenTheirSheetAndClosingOneGoesBackToTheDesk) {
    Desk desk;
    desk.show();
    MainWindow& w = *desk.window;
    EXPECT_EQ(w.route(), QStringLiteral("/"));
    EXPECT_TRUE(link(w, "Desk")->isChecked());
    link(w, "Settings")->click();
    EXPECT_EQ(w.route(), QStringLiteral("/settings"));
    ASSERT_NE(w.openSheet(), nullptr);
    EXPECT_EQ(w.openSheet()->title(), QStringLiteral("Settings"));
    EXPECT_TRUE(link(w, "Settings")->isChecked());
    // A second page can be opened while the first sheet is still up: the open sheet is then About,
    // with no step back to the desk in between.
    link(w, "About")->click();
    EXPECT_EQ(w.openSheet()->title(), QStringLiteral("About"));
    // Escape goes to the widget that holds the focus, as a real key would. The application has no
    // focus widget when its window is not active, and then the sheet itself gets the key.
    press(QApplication::focusWidget() ? QApplication::focusWidget() : w.openSheet(), Qt::Key_Escape);
    EXPECT_EQ(w.route(), QStringLiteral("/"));
    EXPECT_EQ(w.openSheet(), nullptr);
    // A route that names no page is taken as "/", so the route, the checked link and the open
    // sheet keep agreeing.
    w.setRoute(QStringLiteral("/other"));
    EXPECT_EQ(w.route(), QStringLiteral("/"));
    EXPECT_TRUE(link(w, "Desk")->isChecked());
}

TEST(MainWindow, LibraryWidthFromWhatIsStored) {
    // Text that is not a finite number above zero gives the default of 320; anything else is
    // rounded and held between 240 and 560. So "300.6" gives 301, "100" gives 240 and "1000" gives
    // 560. "1e999" is too large for a double and falls back to 320, not to the upper limit, and
    // "0" and "-5" give 320, not the lower limit.
    const struct {
        const char* stored;
        int width;
    } cases[] = {{"1000", 560}, {"abc", 320}, {"0", 320}, {"-5", 320}, {"1e999", 320},
                 {"NaN", 320},  {"inf", 320}, {"100", 240}, {"300.6", 301}, {"", 320}};
    for (const auto& c : cases)
        EXPECT_EQ(libraryWidthFrom(QString::fromLatin1(c.stored)), c.width) << c.stored;
    // Nothing stored is another input than an empty text, though both end at the default.
    EXPECT_EQ(libraryWidthFrom(std::nullopt), 320);
}

TEST(MainWindow, TheSeparatorStepsByArrowsAndTheWidthIsKept) {
    Desk desk(std::nullopt, false);
    // Stored before open(), because a value written later would not reach the window. 552 lies
    // less than one arrow step below the upper limit, so the first key press already meets it.
    desk.prefs.set(QString::fromLatin1(kPrefLibraryWidth), QStringLiteral("552"));
    desk.open(); // read once, when the window opens
    desk.show();
    auto* separator = desk.window->findChild<WidthSeparator*>();
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(desk.window->libraryWidth(), 552);
    // An arrow moves the edge by 16: 552 + 16 = 568, which is held at 560.
    press(separator, Qt::Key_Right);
    EXPECT_EQ(desk.window->libraryWidth(), 560);
    // The column itself has to follow, not just the number the window reports.
    EXPECT_EQ(desk.window->findChild<LibraryColumn*>()->width(), 560);
    // At the limit another step changes nothing, and the stored text stays "560" as well.
    press(separator, Qt::Key_Right);
    EXPECT_EQ(desk.window->libraryWidth(), 560);
    EXPECT_EQ(desk.prefs.get(QString::fromLatin1(kPrefLibraryWidth)), QStringLiteral("560"));
    // Two steps down from the limit: 560, 544, 528. The count starts at the held 560 and not at
    // the 568 that the first press asked for.
    press(separator, Qt::Key_Left);
    press(separator, Qt::Key_Left);
    // Kept for the next start.
    Preferences again(desk.dir.filePath(QStringLiteral("preferences.ini")));
    // Read through a second object on the same file, so the width has to have left the first
    // object. It then goes through the same parsing as any stored text.
    EXPECT_EQ(libraryWidthFrom(again.get(QString::fromLatin1(kPrefLibraryWidth))), 528);
    // It stands over the column's right edge.
    QApplication::processEvents();
    // Geometry is read after the pending events have run, so that a layout still waiting has been
    // applied to both widgets.
    const QRect column = desk.window->findChild<LibraryColumn*>()->geometry();
    // The centre of a strip 7 wide lies on the column's edge, leaving about half of the strip on
    // either side to grab. The 2 pixels allow for integer centres and for QRect::right(), which is
    // left + width - 1.
    EXPECT_NEAR(separator->geometry().center().x(), column.right(), 2);
    EXPECT_EQ(separator->width(), 7);
}

TEST(MainWindow, FoldedSectionsAreReadOnceAndStoredOnEveryToggle) {
    // One value of the wrong type discards the whole text: with "playlists":"yes" even scenes,
    // stored as true, counts as not folded. A key that is missing reads as false, and so do an
    // array and text that is not JSON.
    const struct {
        const char* stored;
        bool scenes, playlists, soundboard;
    } cases[] = {
        {R"({"scenes":true,"soundboard":false})", true, false, false},
        {R"({"scenes":true,"playlists":"yes"})", false, false, false},
        {R"([true])", false, false, false},
        {"not json", false, false, false},
    };
    for (const auto& c : cases) {
        // The lookup by value() gives false for a key that is not in the map, so the three
        // sections can be asked for whatever the text held.
        const auto folded = foldedFrom(QString::fromLatin1(c.stored));
        EXPECT_EQ(folded.value(QStringLiteral("scenes")), c.scenes) << c.stored;
        EXPECT_EQ(folded.value(QStringLiteral("playlists")), c.playlists) << c.stored;
        EXPECT_EQ(folded.value(QStringLiteral("soundboard")), c.soundboard) << c.stored;
    }

    Desk desk(std::nullopt, false);
    desk.prefs.set(QString::fromLatin1(kPrefFolded), QStringLiteral(R"({"playlists":true})"));
    desk.open();
    EXPECT_TRUE(desk.window->isFolded(QStringLiteral("playlists")));
    // isHidden() tells whether the widget itself was hidden, so it works although the window is
    // not shown here. isVisible() would be false for an unfolded body too.
    EXPECT_TRUE(desk.window->findChild<QWidget*>(QStringLiteral("playlists-body"))->isHidden());
    desk.window->toggleSection(QStringLiteral("soundboard"));
    // A toggle stores the full set, so the section folded from the start is still in it beside the
    // new one. Comparing the parsed values keeps the test free of the order and spacing of the
    // JSON.
    EXPECT_EQ(foldedFrom(desk.prefs.get(QString::fromLatin1(kPrefFolded))),
              (FoldedSections{{QStringLiteral("playlists"), true}, {QStringLiteral("soundboard"), true}}));
}

TEST(MainWindow, ANewSceneIsSelectedWithItsNameFocusedAndIsTheAddToTarget) {
    Desk desk;
    desk.show();
    // The track has to be in the library before it can be added to a target by its id further
    // down.
    desk.store->setLib(withTrack(desk.lib(), QStringLiteral("t1"), QStringLiteral("Rain")));
    desk.edits().newScene();
    // A new scene goes to the end of the list, which is why back() finds it. The record is const,
    // so this copy of the pointer keeps showing the scene as it was now; its id is what later
    // lookups use.
    const auto scene = desk.lib()->scenes->back();
    EXPECT_EQ(desk.edits().selection(), (Selection{QStringLiteral("scene"), scene->id}));
    EXPECT_TRUE(desk.window->inspectorShown());
    auto* inspector = desk.window->findChild<Inspector*>();
    EXPECT_EQ(inspector->nameField()->text(), QStringLiteral("New scene"));
    // The window's own focusWidget() gives its focus child whether or not the window is active,
    // unlike the one of QApplication.
    EXPECT_EQ(desk.window->focusWidget(), inspector->nameField());
    // Being selected is enough to become the target; no separate call names it.
    EXPECT_EQ(desk.edits().addTarget(), (AddTarget{QStringLiteral("scene"), scene->id, QStringLiteral("New scene")}));

    desk.edits().addToTarget(QStringLiteral("t1"));
    // The scene was replaced by the edit, so it is looked up again by id. Reading the lanes from
    // the pointer taken earlier would show the state before the clip was added.
    const auto lanes = findById(desk.lib()->scenes, scene->id)->lanes;
    ASSERT_EQ(lanes->size(), 1u);
    EXPECT_EQ(lanes->front()->clips->front()->refId, QStringLiteral("t1"));

    // While the scene sounds it is locked: no target for "+".
    desk.edits().setLockedScenes({scene->id});
    EXPECT_FALSE(desk.edits().addTarget());
    // Without a target the call changes nothing, so the scene keeps the one lane it got before the
    // lock.
    desk.edits().addToTarget(QStringLiteral("t1"));
    EXPECT_EQ(findById(desk.lib()->scenes, scene->id)->lanes->size(), 1u);
    // The selection stayed in place during the lock, so lifting the lock is enough to bring the
    // target back.
    desk.edits().setLockedScenes({});
    EXPECT_TRUE(desk.edits().addTarget());

    // Selecting anything drops the pending name focus; an empty id clears.
    desk.edits().select(QStringLiteral("scene"), QString());
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_FALSE(desk.edits().addTarget());
}

TEST(MainWindow, EnterPressesTheFocusedButtonOnce) {
    Desk desk;
    desk.show();
    QPushButton* add = desk.sectionAdd("New playlist");
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);
    press(add, Qt::Key_Return, Qt::ControlModifier); // not with Ctrl
    EXPECT_EQ(desk.lib()->playlists->size(), 0u);
    // Enter on the keypad is another key code than Return and carries KeypadModifier. A check that
    // refused any modifier at all would wrongly refuse this key along with Ctrl.
    press(add, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(desk.lib()->playlists->size(), 1u);
    // A held key presses once.
    add->setFocus(Qt::TabFocusReason);
    // The last argument marks the event as an auto-repeat, which is what the system sends while a
    // key is held down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(add, &repeat);
    EXPECT_EQ(desk.lib()->playlists->size(), 1u);
    // A fresh press, not a repeat, so it counts: the second playlist is made.
    press(add, Qt::Key_Return);
    EXPECT_EQ(desk.lib()->playlists->size(), 2u);
}

TEST(MainWindow, CtrlFGoesToTheSearchFromAnywhereOnTheDesk) {
    Desk desk;
    desk.show();
    auto* search = desk.window->findChild<LibraryBrowser*>()->searchField();
    // Text is put in first so that the selection can be checked: with the old search selected,
    // typing replaces it.
    search->setText(QStringLiteral("rain"));
    QPushButton* add = desk.sectionAdd("New playlist");
    ASSERT_NE(add, nullptr);
    // The focus starts outside the search field, on a button of another section, so its arrival in
    // the field can only come from the shortcut.
    add->setFocus(Qt::TabFocusReason);
    // keyClick offers the key to Qt's shortcuts before it delivers it to the widget, which the
    // press() helper above does not do.
    QTest::keyClick(add, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(search->selectedText(), QStringLiteral("rain"));
}

TEST(MainWindow, DeletingTheSelectedPlaylistDropsTheInspectorAndTheOffer) {
    Desk desk;
    desk.show();
    desk.edits().newPlaylist();
    const QString id = desk.lib()->playlists->back()->id;
    // A new playlist is selected as a new scene is, and so is the target at once. Asserted here,
    // as the check after the deletion would mean little without it.
    ASSERT_TRUE(desk.edits().addTarget());
    auto* inspector = desk.window->findChild<Inspector*>();
    // Deleting takes two clicks: the first button asks, the verb button carries it out.
    inspector->deleteButton()->button()->click();
    inspector->deleteButton()->verbButton()->click();
    EXPECT_EQ(desk.lib()->playlists->size(), 0u);
    // The selection must not outlive its record. The inspector would otherwise show a playlist
    // that is gone, and "+" would offer to add to it.
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_FALSE(desk.edits().addTarget());
    EXPECT_EQ(desk.window->footerStatus(), QStringLiteral("Nothing is saved: Vorn has no data folder"));
    (void)id;
}

TEST(MainWindow, EscapeClosesOnlyTheInnermostThing) {
    Desk desk;
    desk.show();
    // Several section buttons carry this name, and findChild returns the first it meets, here the
    // one that makes a scene.
    auto* add = desk.window->findChild<QPushButton*>(QStringLiteral("sectionAdd"));
    // The focus is placed first because click() in code does not move it. This gives the last
    // check a known widget for the focus to return to.
    add->setFocus(Qt::TabFocusReason);
    add->click(); // "New scene"
    auto* inspector = desk.window->findChild<Inspector*>();
    ConfirmButton* confirm = inspector->deleteButton();
    confirm->button()->click();
    // Asserted, since without an open question the first Escape would already close the inspector
    // and the two steps could not be told apart.
    ASSERT_TRUE(confirm->isAsking());

    // The question is the innermost thing open, so this Escape ends it and leaves the inspector
    // and the selection alone.
    press(desk.window->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(confirm->isAsking());
    EXPECT_TRUE(desk.window->inspectorShown());

    // With no question left, the same key now reaches the inspector.
    press(desk.window->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_EQ(desk.window->focusWidget(), add); // back to what opened it
}

TEST(MainWindow, UndoAndRedoOfDocumentChanges) {
    Desk desk;
    desk.edits().newPlaylist();
    const QString id = desk.lib()->playlists->back()->id;
    // Kept to compare with later. Documents are held by shared pointer, so the comparisons ask for
    // this very snapshot and not for an equal copy.
    const Doc made = desk.lib();

    // A fader dragged for three seconds is one step.
    for (int i = 0; i <= 30; ++i) {
        // 31 changes take the volume from 0.80 down to 0.50. They touch one record and lie 100 ms
        // apart, well within the second that separates steps, so they are merged.
        desk.edits().updatePlaylist(id, {.volume = 0.8 - i * 0.01});
        desk.timers.advance(100);
    }
    // Two steps: making the playlist and the whole drag. The first volume change follows the
    // making with no time in between, yet the two are not merged, so one undo takes back the drag
    // alone.
    EXPECT_EQ(desk.window->history().undoSteps(), 2u);
    EXPECT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.lib(), made);

    desk.edits().deletePlaylist(id);
    EXPECT_EQ(desk.window->footerStatus(), QStringLiteral("Nothing is saved: Vorn has no data folder"));
    // The history holds its note about the removal even though the window's footer goes on showing
    // that nothing is saved. The lack of a data folder outranks the note there.
    EXPECT_EQ(desk.window->history().footerNote(), QStringLiteral("Removed. Ctrl+Z puts it back."));
    EXPECT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.lib(), made);
    // Once the removal is undone the note would offer something already done, so it has to be
    // gone.
    EXPECT_TRUE(desk.window->history().footerNote().isEmpty());
    EXPECT_TRUE(desk.player.state().channels->empty()); // silent until played
    EXPECT_TRUE(desk.window->redo());
    EXPECT_EQ(desk.lib()->playlists->size(), 0u);
    // Brings the playlist back, which the edits below need, and leaves one redo step for the next
    // edit to drop.
    EXPECT_TRUE(desk.window->undo());

    // A new edit drops the redo steps.
    desk.edits().updatePlaylist(id, {.name = QStringLiteral("Tavern")});
    // Redo reports false when there is no step to take, and the document then stays as the edit
    // left it.
    EXPECT_FALSE(desk.window->redo());
    EXPECT_EQ(desk.lib()->playlists->back()->name, QStringLiteral("Tavern"));

    // Two records, or a pause of more than a second, are two steps.
    desk.timers.advance(1001);
    // The same record and the same field as the edit before, but 1001 ms later, just past the
    // limit, so it is a step of its own. Undo therefore stops at "Tavern" and does not go back to
    // the first name.
    desk.edits().updatePlaylist(id, {.name = QStringLiteral("Tavern 2")});
    EXPECT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.lib()->playlists->back()->name, QStringLiteral("Tavern"));

    // Only the last 100 steps are kept.
    for (int i = 0; i < 120; ++i) {
        // The pause after an edit keeps the next one from merging with it, so the loop makes 120
        // steps, more than the history holds. Without the pause they would count as one, and the
        // limit would not be reached.
        desk.edits().updatePlaylist(id, {.name = QString::number(i)});
        desk.timers.advance(1001);
    }
    EXPECT_EQ(desk.window->history().undoSteps(), EditHistory::kSteps);

    const auto shortcuts = desk.window->findChildren<QShortcut*>();
    QList<QKeySequence> keys;
    // A shortcut may hold more than one key sequence, so the sequences of all of them are gathered
    // before asking for the two. This checks that the keys are bound; what undo and redo do is
    // checked above.
    for (auto* s : shortcuts)
        keys += s->keys();
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
}

TEST(MainWindow, OpeningAFileIsOneStepWithItsNote) {
    // Declared before the desk, so it is destroyed after it: the folder still exists while the
    // desk shuts down.
    QTemporaryDir data;
    // With a data folder given, the footer speaks of autosaving instead of warning that nothing is
    // kept.
    Desk desk(data.filePath(QStringLiteral("audio")));
    EXPECT_EQ(desk.window->footerStatus(), QStringLiteral("Autosaves after every change"));
    // Read whole in the footer at the column's first width, beside its three buttons.
    desk.window->resize(1152, 780);
    desk.window->show();
    // Whether the text is cut depends on the label's final width, so the layout has to be done
    // before it is asked.
    QApplication::processEvents();
    auto* status = desk.window->findChild<ElidedLabel*>(QStringLiteral("footerStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isCut()) << status->text().toStdString() << " in " << status->width();
    // Gives the library content that differs from the file about to be opened, so that undo has
    // something to bring back.
    desk.edits().newPlaylist();
    const Doc before = desk.lib();
    const QString other = data.filePath(QStringLiteral("other.vorn.json"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written by the program's own serialiser, so the file is one it accepts. It is closed before
    // the click, as buffered data might not be on disk until then.
    f.write(documentToJsonText(*emptyLibrary()).c_str());
    f.close();
    // The answer the fixture's dialog will give, set before the click that asks for it.
    desk.dialogs.open = other;
    desk.window->findChild<LibraryFooter*>()->openButton()->click();
    // Opening goes on after the click has returned. The wait ends when the document is another
    // snapshot, which holds even if its content should be equal.
    ASSERT_TRUE(test::runUntil([&] { return desk.lib() != before; }));
    EXPECT_EQ(desk.window->footerStatus(), QStringLiteral("Opened. Ctrl+Z puts the previous library back."));
    // A single undo leads back to the snapshot with the new playlist in it: replacing the library
    // is one step, however much it changed.
    EXPECT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.lib(), before);
}

TEST(MainWindow, BannerShowsTheFirstProblemAndDismissClearsThemAll) {
    // A data folder that can't be made: every save fails.
    QTemporaryDir data;
    const QString blocked = data.filePath(QStringLiteral("blocked"));
    QFile block(blocked);
    // An ordinary file now stands where the data folder should go, so a folder of that name cannot
    // be made. This fails in the same way whatever rights the tests run with.
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    Desk desk(blocked);
    ProblemReport* banner = desk.window->banner();
    EXPECT_TRUE(banner->isHidden());

    // These counts are part of the document and not of the window. The banner has to appear
    // because the document changed, with no call made to it.
    desk.store->setLib(withDoc(desk.lib(), [](LibraryDocument& d) {
        d.removed = 2;
        d.dropped = UsageReport{2, {}, {}, 0};
    }));
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->titleText(), QStringLiteral("Some tracks are gone from disk"));
    EXPECT_TRUE(banner->lineText().endsWith(QStringLiteral("(2 files no longer on disk.)")));

    desk.timers.advance(800); // the autosave, which fails
    // Advancing the timers starts the save, but its failure is reported later, so the store's
    // state is waited for.
    ASSERT_TRUE(test::runUntil([&] { return desk.store->state().trouble.has_value(); }));
    // The failed save is now shown in front of the missing tracks, although that report is older
    // and still in the document.
    EXPECT_EQ(banner->titleText(), QStringLiteral("Could not save"));

    // One click clears the save trouble as well as the two fields in the document. Were one left,
    // the banner would come straight back with the next problem.
    banner->dismissButton()->click();
    EXPECT_FALSE(desk.store->state().trouble);
    EXPECT_EQ(desk.lib()->removed, 0);
    EXPECT_FALSE(desk.lib()->dropped);
    EXPECT_TRUE(banner->isHidden());

    // A rescan that dropped nothing but left a file out still says so.
    desk.store->setLib(withDoc(desk.lib(), [](LibraryDocument& d) { d.leftOut = 1; }));
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->titleText(), QStringLiteral("Some files were left out"));
    // The wording follows the number: a single file "has a name" and "was left out".
    EXPECT_TRUE(banner->lineText().contains(QStringLiteral("1 file has a name Vorn cannot read and was left out.")));
    banner->dismissButton()->click();
    EXPECT_EQ(desk.lib()->leftOut, 0);
    EXPECT_TRUE(banner->isHidden());
}

TEST(MainWindow, AFileCutShortPlaysWhatItHasAndSaysSo) {
    // Downloads cut halfway whose headers still claim 4 s, in the library
    // at the length their tags gave.
    Desk desk;
    QTemporaryDir music;
    const char* files[] = {"cut.mp3", "cut.m4a", "damaged.flac"};
    std::vector<Ptr<Track>> tracks;
    for (const char* name : files) {
        // Copied into a temporary folder that becomes the library's root. The fixtures are left
        // untouched, and a copy that fails ends the test here instead of looking like a playback
        // fault.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_FIXTURES "/audio/") + QLatin1String(name),
                                music.filePath(QLatin1String(name))));
        Track t;
        // The first four and the last three characters: "cut.mp3" stays "cut.mp3" and
        // "damaged.flac" becomes "damalac". The three ids differ, which is what the lookups by id
        // below need.
        t.id = QLatin1String(name).left(4) + QLatin1String(name).right(3);
        t.rootId = QStringLiteral("root");
        t.rel = t.name = QLatin1String(name);
        t.title = QStringLiteral("Storm ") + QLatin1String(name);
        // The length the library believes at first. It has to be more than the files can play, or
        // nothing would be learned from playing them.
        t.durationS = 4;
        tracks.push_back(std::make_shared<const Track>(std::move(t)));
    }
    // Root and tracks go in with one change, which makes it one undo step. The root's path and a
    // track's relative path together lead to the copied file.
    desk.store->setLib(withDoc(desk.lib(), [&](LibraryDocument& d) {
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(
            std::vector<Ptr<Root>>{std::make_shared<const Root>(Root{QStringLiteral("root"), music.path(), {}})});
        d.tracks = std::make_shared<const TrackTable>(tracks);
    }));
    ProblemReport* banner = desk.window->banner();
    for (const auto& track : tracks) {
        // The current document is passed afresh in each round, as the previous round has changed
        // the length of a track in it.
        desk.window->commands().preview(desk.lib(), track);
        ASSERT_TRUE(test::runUntil([&] { return !banner->isHidden(); })) << track->rel.toStdString();
        // The half it has plays; the banner says what it lacks, in one line.
        EXPECT_EQ(banner->titleText(), QStringLiteral("Only 0:0%1 of 0:04 could be read from this file.")
                                           .arg(*desk.lib()->tracks->find(track->id)->durationS))
            << track->rel.toStdString();
        EXPECT_EQ(banner->lineText(), track->title + QStringLiteral(", ") + track->rel);
        // Looks for a preview among the sounding channels: the message must not have stopped what
        // can be played.
        const auto row = desk.player.state().channels;
        EXPECT_TRUE(std::any_of(row->begin(), row->end(), [](const auto& r) { return r->key.kind == ChannelKey::Kind::Preview; }))
            << track->rel.toStdString();
        // The track takes the length that plays: 2 s or a little less, not the 4 claimed.
        const auto learned = desk.lib()->tracks->find(track->id)->durationS;
        // The length is optional, so it is asserted before the two checks that read it.
        ASSERT_TRUE(learned);
        EXPECT_GE(*learned, 1) << track->rel.toStdString();
        EXPECT_LE(*learned, 2) << track->rel.toStdString();
        // Both the preview and the banner are put away before the next file. A banner left
        // standing would satisfy the next wait at once, and the title checked would be the old
        // one.
        desk.window->commands().stopPreview();
        banner->dismissButton()->click();
        EXPECT_TRUE(banner->isHidden());
    }
    // Learned, not an edit to take back: one undo takes back the library set above.
    EXPECT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.lib()->tracks->size(), 0u);
}

TEST(MainWindow, EveryControlHasANameAndARole) {
    Desk desk;
    desk.show();
    EXPECT_THAT(test::accessibilityFaults(desk.window.get()), testing::IsEmpty());
    // The second pass looks at what a fresh desk does not show: an inspector with a scene, an open
    // delete question and a sheet over the desk.
    desk.edits().newScene();
    desk.window->findChild<Inspector*>()->deleteButton()->button()->click();
    desk.window->setRoute(QStringLiteral("/about"));
    EXPECT_THAT(test::accessibilityFaults(desk.window.get()), testing::IsEmpty());

    QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(link(*desk.window, "Settings"));
    // The link is a push button that reports itself as a tab, which matches the tab list role of
    // the bar around it. Without that a screen reader would announce a plain button.
    EXPECT_EQ(settings->role(), QAccessible::PageTab);
    EXPECT_EQ(settings->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(desk.window.get())->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(desk.window->findChild<WidthSeparator*>())->role(),
              QAccessible::Slider);
    // Null for a widget that offers no value, hence the assertion. The limits told to a screen
    // reader are the same 240 and 560 that hold for a stored width.
    auto* value = QAccessible::queryAccessibleInterface(desk.window->findChild<WidthSeparator*>())->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 240);
    EXPECT_EQ(value->maximumValue().toInt(), 560);
}

TEST(MainWindow, TheSkipLinkIsFirstAndLeadsToTheDesk) {
    Desk desk;
    desk.show();
    auto* skip = desk.window->findChild<QPushButton*>(QStringLiteral("skipLink"));
    // The opened window's first focus is the library's search; the link,
    // first in the keyboard order, stays out of sight until Tab reaches it.
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.window->focusWidget(), desk.window->findChild<QLineEdit*>(QStringLiteral("librarySearch")));
    // Moved left of the window's edge and not hidden, because a hidden widget is skipped by Tab
    // and could not be reached from the keyboard.
    EXPECT_LT(skip->x(), 0);
    skip->setFocus(Qt::TabFocusReason);
    EXPECT_GE(skip->x(), 0);
    skip->click();
    // Any widget within the desk's content will do; the test does not fix which control takes the
    // focus.
    EXPECT_TRUE(desk.window->findChild<QWidget*>(QStringLiteral("deskContent"))->isAncestorOf(desk.window->focusWidget()));
    EXPECT_LT(skip->x(), 0); // out of sight without the focus
    // Coming back with Shift+Tab has to reveal the link as well, not just Tab going forward.
    skip->setFocus(Qt::BacktabFocusReason);
    EXPECT_GE(skip->x(), 0);
}

TEST(MainWindow, TheDesksRegionsAndListsAreNamedWithTheirRoles) {
    Desk desk;
    desk.show();
    // Widgets are found by object name, so renaming one fails at the assertion below and not in
    // the checks of role or name.
    const struct {
        const char* object;
        QAccessible::Role role;
        const char* name;
    } cases[] = {{"pages", QAccessible::PageTabList, "Pages"},
                 {"playlistsSection", QAccessible::List, "Playlists"},
                 {"transportBar", QAccessible::Section, "Transport"},
                 {"masterSection", QAccessible::Grouping, "Master"},
                 {"inspector", QAccessible::Section, "Inspector"},
                 {"librarySort", QAccessible::ComboBox, "Sort tracks by"}};
    for (const auto& c : cases) {
        // Adds the object name to any failure in this round; the rows share the same lines and
        // could not be told apart otherwise.
        SCOPED_TRACE(c.object);
        auto* w = desk.window->findChild<QWidget*>(QString::fromLatin1(c.object));
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromLatin1(c.name));
    }
    // Tooltips reach screen readers as plain text.
    for (QWidget* w : desk.window->findChildren<QWidget*>()) {
        if (w->toolTip().isEmpty())
            continue;
        const QString description = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
        // The "<qt>" tag makes Qt show a tooltip as rich text. Left in the description it would be
        // read aloud as markup.
        EXPECT_FALSE(description.contains(QLatin1String("<qt>"))) << w->objectName().toStdString();
    }
    // The sort choice says its choice as its value, not as its name.
    auto* sort = desk.window->findChild<QWidget*>(QStringLiteral("librarySort"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sort)->text(QAccessible::Value), QStringLiteral("Title"));
}

TEST(Clock, TwoDigitHoursMinutesSeconds) {
    VirtualTimerService timers;
    QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 3));
    // The bar takes the time from this function, which reads t by reference, and its ticks from
    // the timer service. A test has to move both.
    HeaderBar bar(timers, nullptr, [&] { return t; });
    EXPECT_EQ(bar.clockShown(), QStringLiteral("09:05:03"));
    // 14 hours and 60 seconds later: 09:05:03 becomes 23:06:03. Changed before the timers advance,
    // since the tick that follows is what makes the bar read the time again.
    t = t.addSecs(3600 * 14 + 60);
    timers.advance(1000);
    EXPECT_EQ(bar.clockShown(), QStringLiteral("23:06:03"));
}

TEST(WindowShell, RestoresASavedWindowOrSizesItToTheScreen) {
    Desk desk;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget saved;
    // A plain widget will do here. Restoring asks for a widget and its saved state, not for a main
    // window.
    saved.setMinimumSize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    WindowStates states;
    // Offsets from the screen's own corner, so the place is on the monitor even where the primary
    // screen does not start at 0,0.
    states.put("main", WinState{screen.x() + 10, screen.y() + 20, 900, 600, false});
    restoreWindow(saved, states);
    EXPECT_EQ(saved.size(), QSize(900, 600));
    EXPECT_EQ(saved.pos(), QPoint(screen.x() + 10, screen.y() + 20));
    // Taking a snapshot of a restored window gives back the stored place and size, so saving and
    // restoring do not shift the window from one start to the next.
    const WindowSnapshot snap = snapshotOf(saved);
    EXPECT_EQ(snap.pos, QPoint(screen.x() + 10, screen.y() + 20));
    EXPECT_EQ(snap.size, QSize(900, 600));

    // Off every monitor: the default, centred on the screen (never below the minimum).
    MainWindow& lost = *desk.window;
    // The stored place is 5000 pixels past the right edge. Restored as it stands, the window could
    // not be seen or dragged back.
    states.put("main", WinState{screen.right() + 5000, 0, 900, 600, false});
    restoreWindow(lost, states);
    const QSizeF want = defaultClientSize(screen.size(), 1.0);
    // The window's minimum wins over the computed default: on a small screen the result is 760 by
    // 520 even if the default would be smaller.
    EXPECT_EQ(lost.width(), std::max(760, qRound(want.width())));
    EXPECT_EQ(lost.height(), std::max(520, qRound(want.height())));
    // Integer halving on both sides makes centres such as 640 and 641 count as equal, which takes
    // in a pixel lost when an odd difference is split.
    EXPECT_EQ(lost.geometry().center().x() / 2, screen.center().x() / 2);
}

TEST(WindowShell, ShowMainBringsBackAMinimisedWindow) {
    Desk desk;
    showMain(nullptr); // no window: nothing happens
    desk.window->setWindowState(Qt::WindowMinimized);
    // Two things have to happen: the window is shown and its minimised state is taken off.
    // Visibility alone would not prove it, since Qt counts a minimised window as visible.
    showMain(desk.window.get());
    EXPECT_TRUE(desk.window->isVisible());
    EXPECT_FALSE(desk.window->isMinimized());
}
