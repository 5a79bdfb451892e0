/*
 * Drives the library column of the real main window and checks its rows, menus, settings sheet,
 * tab order and accessible names. A test publishes a whole new document with setLib, picks a row
 * by its key, acts through key events, clicks or direct calls, and reads the outcome back from the
 * document, the preferences or the widgets. The row buttons belong to the current row, so a row is
 * made current before control() is asked about them. Most tests start from BrowserDesk, whose
 * window is already shown with a small library; those that need an empty library, stored
 * preferences or another store set up a plain Desk themselves.
 */
#include "desk_fixture.h"
#include "support/accessibility_check.h"

#include "browser/browser_widgets.h"
#include "browser/categories_settings.h"
#include "browser/library_browser.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/drag.h"
#include "widgets/plain_text.h"
#include "widgets/popup_menu.h"
#include "widgets/sheet.h"

#include "library/library_edits.h"
#include "library/folder_import.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <latch>
#include <semaphore>

using namespace vorn;
using vorn::test::Desk;

namespace {

// Delivers press and release straight to w, wherever the focus is. sendEvent returns after
// delivery and takes no ownership, so the events can live on the stack; w has to survive the
// press, because the release goes to the same pointer.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}

// Keys go where the focus is, as they would from the keyboard.
void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    // The focus is looked up once, so the release reaches the widget that got the press even when
    // the press moves the focus. The assertion leaves this helper alone: the test is marked as
    // failed but its next line still runs.
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    press(w, k, mods, text);
}

// Makes an immutable track that several documents can share. Title and artist are taken as given,
// and the length is the same 61 seconds for all.
Ptr<Track> makeTrack(const QString& id, const QString& root, const QString& rel, const QString& title,
                     const QString& artist = {}) {
    Track t;
    t.id = id;
    t.rootId = root;
    t.rel = rel;
    // The part after the last slash: "Songs/ale.ogg" gives "ale.ogg", and an empty path gives an
    // empty name. Backslashes do not split.
    t.name = rel.section(QLatin1Char('/'), -1);
    t.title = title;
    t.artist = artist;
    t.durationS = 61;
    return std::make_shared<const Track>(std::move(t));
}

// Returns a document with new folders and tracks; the lambda touches nothing else in it. Tracks
// are tied to folders by id, so with the default list a track needs the root "r1" to have a folder
// to stand under.
Doc withLibrary(const Doc& doc, std::vector<Ptr<Track>> tracks,
                std::vector<std::pair<QString, QString>> rootList = {{QStringLiteral("r1"), QStringLiteral("/music/Tavern")}}) {
    return withDoc(doc, [&](LibraryDocument& d) {
        std::vector<Ptr<Root>> roots;
        for (const auto& [id, path] : rootList)
            roots.push_back(std::make_shared<const Root>(Root{id, path, {}}));
        // Both tables are replaced as wholes rather than edited, since a document's tables are
        // const and may be shared with earlier documents.
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(std::move(roots));
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });
}

// Two subfolders, with two tracks in "Songs" listed against title order: "Drinking song" comes
// before "Ale". Track a is the one with an artist.
std::vector<Ptr<Track>> someTracks() {
    return {makeTrack(QStringLiteral("a"), QStringLiteral("r1"), QStringLiteral("Songs/drinking.ogg"),
                      QStringLiteral("Drinking song"), QStringLiteral("Bard")),
            makeTrack(QStringLiteral("b"), QStringLiteral("r1"), QStringLiteral("Rain/rain.ogg"), QStringLiteral("Rain")),
            makeTrack(QStringLiteral("c"), QStringLiteral("r1"), QStringLiteral("Songs/ale.ogg"), QStringLiteral("Ale"))};
}

// The Desk base is built first and opens the window, so store, document and window exist when this
// constructor's body runs. The browser pointer is borrowed from the window and is good for as long
// as the window lives.
struct BrowserDesk : Desk {
    LibraryBrowser* browser = nullptr;
    explicit BrowserDesk(std::vector<Ptr<Track>> tracks = someTracks()) {
        applyTheme(QStringLiteral("console"));
        show();
        store->setLib(withLibrary(lib(), std::move(tracks)));
        browser = window->findChild<LibraryBrowser*>();
        // Lets pending show and layout events run, so that tests can read visibility and geometry
        // straight away.
        QApplication::processEvents();
    }
    int rowOf(const char* key) const { return browser->model().indexOfKey(QString::fromLatin1(key)); }
    // Takes a row key: "t:" and the id for a track, the bare root id for a folder, "add" for the
    // last row. The list gets the focus as well, so a following key() acts on this row.
    void setCurrent(const char* key) {
        browser->list()->setFocus(Qt::TabFocusReason);
        browser->list()->setCurrentIndex(browser->model().index(rowOf(key)));
    }
    // Reads the key rather than the row number, so the answer can be compared across a rebuild
    // that moves rows.
    QString currentKey() const {
        return browser->model().data(browser->list()->currentIndex(), RowModel::KeyRole).toString();
    }
};

// Matches the full text exactly and gives null when no item has it, so a label with a count added
// would not be found by its bare name.
PopupMenuItem* menuItem(PopupMenu* menu, const QString& text) {
    for (auto* item : menu->findChildren<PopupMenuItem*>())
        if (item->text() == text)
            return item;
    return nullptr;
}

} // namespace

TEST(LibraryBrowser, ShowsFirstRunAndNoMatchTexts) {
    // A plain Desk, because BrowserDesk would fill the library before the first-run text could be
    // seen.
    Desk desk;
    desk.show();
    auto* browser = desk.window->findChild<LibraryBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->bodyShown(), QStringLiteral("empty"));
    // The middle of the sentence depends on what this computer can play, so the beginning and the
    // end are compared on their own.
    EXPECT_TRUE(browser->bodyText().startsWith(QStringLiteral("No tracks yet. Add a folder with music; this computer plays ")));
    EXPECT_TRUE(browser->bodyText().endsWith(QStringLiteral(".")));

    desk.store->setLib(withLibrary(desk.lib(), someTracks()));
    EXPECT_EQ(browser->bodyShown(), QStringLiteral("list"));
    // No title, artist or file name in someTracks contains "zzz", so the list has rows to show but
    // the search leaves none.
    browser->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(browser->bodyText(), QStringLiteral("Nothing matches. Titles, artists and file names are searched."));
    browser->searchField()->clear();
    desk.store->setLib(addCategory(desk.lib(), QStringLiteral("Empty")));
    browser->chooseCategory(desk.lib()->categories->front()->id);
    EXPECT_EQ(browser->bodyText(), QStringLiteral("Nothing in this category yet. Right-click a track to put it here."));
    // Deleting the chosen category shows all tracks again.
    desk.store->setLib(deleteCategory(desk.lib(), desk.lib()->categories->front()->id));
    // An empty id stands for no chosen category. The browser has to drop the id itself when the
    // category goes, or it would go on filtering by something that no longer exists.
    EXPECT_EQ(browser->chosenCategory(), QString());
    EXPECT_EQ(browser->bodyShown(), QStringLiteral("list"));
    EXPECT_EQ(static_cast<CategoryButton*>(browser->categoryButton())->shown(), QStringLiteral("All tracks"));
}

TEST(LibraryBrowser, RebuildsOnlyForItsOwnInputsAndKeepsTheCurrentRow) {
    BrowserDesk desk;
    LibraryBrowser& b = *desk.browser;
    desk.setCurrent("t:c");
    // Opening the window and loading the tracks have already built the rows, so later counts are
    // compared with this one and not with a fixed number.
    const int builds = b.builds();
    // An edit elsewhere leaves the rows alone.
    desk.store->setLib(addPlaylist(desk.lib(), QStringLiteral("Tavern night")));
    desk.store->setLib(updatePlaylist(desk.lib(), desk.lib()->playlists->front()->id, {.name = QStringLiteral("Inn")}));
    EXPECT_EQ(b.builds(), builds);
    // New tracks (as an import brings them) rebuild, and the current row stays the same track.
    auto more = someTracks();
    // "Aaa first" sorts before "Ale" in the same folder, so track c moves down a row. Keeping the
    // old row number would leave the current row on a different track.
    more.insert(more.begin(), makeTrack(QStringLiteral("n"), QStringLiteral("r1"), QStringLiteral("Songs/0.ogg"),
                                        QStringLiteral("Aaa first")));
    desk.store->setLib(withDoc(desk.lib(), [&](LibraryDocument& d) {
        d.tracks = std::make_shared<const TrackTable>(std::move(more));
    }));
    // Exactly one more: a single setLib must not build the rows twice.
    EXPECT_EQ(b.builds(), builds + 1);
    EXPECT_EQ(desk.currentKey(), QStringLiteral("t:c"));

    // Sort and folds are stored; a stored sort of "banana" reads as title.
    b.sortChoice()->setCurrentIndex(1);
    EXPECT_EQ(desk.prefs.get(QStringLiteral("vorn:library-sort")), QStringLiteral("artist"));
    desk.setCurrent("r1");
    // Left on an open folder folds it; the preference holds the folded root ids as a JSON array.
    key(Qt::Key_Left);
    EXPECT_EQ(desk.prefs.get(QStringLiteral("vorn:folders-folded")), QStringLiteral("[\"r1\"]"));
    EXPECT_EQ(b.model().rowCount(), 2); // the folded folder and "Add folder"
    key(Qt::Key_Return);
    EXPECT_GT(b.model().rowCount(), 2);
}

TEST(LibraryBrowser, BadStoredPreferencesReadAsDefaults) {
    // The window is not opened yet: the bad values must be in the preferences before the browser
    // is built and reads them.
    Desk desk(std::nullopt, false);
    desk.prefs.set(QStringLiteral("vorn:library-sort"), QStringLiteral("banana"));
    // This is valid JSON but an object, not the array of ids that folding stores, so a check for
    // parse errors alone would not catch it.
    desk.prefs.set(QStringLiteral("vorn:folders-folded"), QStringLiteral("{\"r1\": true}"));
    desk.open();
    auto* b = desk.window->findChild<LibraryBrowser*>();
    EXPECT_EQ(b->sort(), SortOrder::Title);
    EXPECT_TRUE(b->folded().isEmpty());
}

TEST(LibraryBrowser, PreviewButtonFollowsThePreviewRow) {
    BrowserDesk desk;
    desk.setCurrent("t:a");
    // control() hands back a general widget type; the cast is needed for look(), which is asked
    // for further down.
    auto* preview = static_cast<PreviewButton*>(desk.browser->control("rowPreview"));
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->toolTip(), QStringLiteral("Preview"));
    EXPECT_EQ(preview->accessibleName(), QStringLiteral("Preview Drinking song"));

    // The player's preview row, as it publishes it.
    const auto publishPreview = [&](std::optional<bool> paused) {
        // Starts from the player's real state and swaps the channels alone. The result goes
        // directly to the browser, so no sound has to be started to see the three looks.
        PlayerState s = desk.player.state();
        auto rows = std::make_shared<std::vector<RowPtr>>();
        // An absent value means no preview row at all, which differs from a row that is paused:
        // true gives a row with paused set, nullopt gives an empty list.
        if (paused) {
            ChannelRow row;
            row.key = ChannelKey::preview();
            row.trackId = QStringLiteral("a");
            row.paused = *paused;
            rows->push_back(std::make_shared<const ChannelRow>(row));
        }
        s.channels = rows;
        desk.browser->showPreview(previewStateOf(s));
    };
    // A paused preview has the same words as an idle one, since pressing the button starts sound
    // in both cases. The look and the Stop button tell them apart.
    const struct {
        std::optional<bool> paused;
        PreviewButton::Look look;
        const char* tip;
        const char* name;
        bool stop;
    } states[] = {
        {false, PreviewButton::Look::Playing, "Pause preview", "Pause Drinking song", true},
        {true, PreviewButton::Look::Paused, "Preview", "Preview Drinking song", true},
        {std::nullopt, PreviewButton::Look::Idle, "Preview", "Preview Drinking song", false},
    };
    for (const auto& s : states) {
        publishPreview(s.paused);
        EXPECT_EQ(preview->look(), s.look);
        EXPECT_EQ(preview->toolTip(), QString::fromLatin1(s.tip));
        EXPECT_EQ(preview->accessibleName(), QString::fromLatin1(s.name));
        EXPECT_EQ(desk.browser->control("rowStop")->isVisible(), s.stop);
        // Stop and "+ Pad" take turns: while a preview row exists, playing or paused, Stop is
        // shown and "+ Pad" is hidden.
        EXPECT_EQ(desk.browser->control("rowAddPad")->isVisible(), !s.stop);
    }
    publishPreview(false);
    EXPECT_EQ(desk.browser->control("rowStop")->accessibleName(), QStringLiteral("Stop preview of Drinking song"));
    // The square is drawn in loop-tone.
    const QImage picture = preview->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 3).name(), tokenColor(Token::LoopTone).name());
    // A row the buttons are not on draws the same square itself.
    desk.setCurrent("t:c");
    // The buttons have moved to track c while the preview of a is still playing, so the square on
    // a's row now comes from the delegate. The tile's place depends on the row's depth, which is
    // why the depth is passed along.
    const int rowA = desk.rowOf("t:a");
    const QRect tile = RowDelegate::tileRect(desk.browser->list()->visualRect(desk.browser->model().index(rowA)),
                                             desk.browser->model().row(rowA)->depth);
    const QImage list = desk.browser->list()->viewport()->grab(tile).toImage();
    EXPECT_EQ(list.pixelColor(list.width() / 2, 3).name(), tokenColor(Token::LoopTone).name());
}

TEST(LibraryBrowser, UnplayableTrackCannotPreview) {
    // Apart from its file ending this track is an ordinary one in a known folder, so the disabled
    // button must come from the format.
    BrowserDesk desk({makeTrack(QStringLiteral("x"), QStringLiteral("r1"), QStringLiteral("odd.xyz"), QStringLiteral("Odd"))});
    desk.setCurrent("t:x");
    auto* preview = desk.browser->control("rowPreview");
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_EQ(preview->toolTip(), QStringLiteral("This computer cannot play this format"));
}

TEST(LibraryBrowser, RowButtonsAddToTargetAndMakePads) {
    BrowserDesk desk;
    desk.setCurrent("t:a");
    // Without a playlist to add to there is no target, and the button is hidden rather than
    // disabled.
    EXPECT_FALSE(desk.browser->control("rowAddTo")->isVisible());
    // The new playlist becomes the target at once, without being chosen by the test.
    desk.edits().newPlaylist();
    desk.setCurrent("t:a");
    auto* addTo = static_cast<QPushButton*>(desk.browser->control("rowAddTo"));
    ASSERT_TRUE(addTo->isVisible());
    EXPECT_EQ(addTo->text(), QStringLiteral("+ New playlist"));
    // The expected text goes through tooltipText like the button's own, so the comparison does not
    // depend on how that function prepares it.
    EXPECT_EQ(addTo->toolTip(), tooltipText(QStringLiteral("Add to New playlist")));
    EXPECT_EQ(addTo->accessibleName(), QStringLiteral("Add Drinking song to playlist"));
    EXPECT_EQ(addTo->accessibleDescription(), QStringLiteral("Add to New playlist"));
    // A long name is cut at its end and leaves the title the row's width.
    desk.edits().updatePlaylist(desk.lib()->playlists->front()->id, {.name = QStringLiteral("Ambush at dusk on the old north road")});
    desk.setCurrent("t:a");
    EXPECT_TRUE(addTo->text().startsWith(QStringLiteral("+ Ambush")));
    EXPECT_TRUE(addTo->text().endsWith(QChar(0x2026)));
    // The button may take a third of the list's width, with one pixel allowed for rounding: a list
    // 300 wide gives a limit of 101.
    EXPECT_LE(addTo->width(), desk.browser->list()->viewport()->width() / 3 + 1);
    EXPECT_GE(addTo->width(), addTo->sizeHint().width()); // the words it shows fit
    // The cut is for the eye alone; tooltip and accessible description keep the full name.
    EXPECT_EQ(addTo->toolTip(), tooltipText(QStringLiteral("Add to Ambush at dusk on the old north road")));
    EXPECT_EQ(addTo->accessibleDescription(), QStringLiteral("Add to Ambush at dusk on the old north road"));
    addTo->click();
    EXPECT_EQ(desk.lib()->playlists->front()->trackIds, QStringList{QStringLiteral("a")});
    auto* pad = static_cast<QPushButton*>(desk.browser->control("rowAddPad"));
    EXPECT_EQ(pad->accessibleName(), QStringLiteral("Make a pad from Drinking song"));
    pad->click();
    EXPECT_EQ(desk.lib()->board->size(), 1u);
    // Ctrl+C copies the track's payload.
    desk.setCurrent("t:a");
    key(Qt::Key_C, Qt::ControlModifier);
    // Reads the clipboard back as a payload, so copying and the reading side of pasting are
    // checked together.
    EXPECT_EQ(pastedPayload(), DragPayload::track(QStringLiteral("a")));
}

TEST(LibraryBrowser, MenusByKeys) {
    BrowserDesk desk;
    LibraryBrowser& b = *desk.browser;
    desk.setCurrent("t:a");
    key(Qt::Key_Menu);
    ASSERT_TRUE(b.openMenu() && b.openMenu()->isOpen());
    EXPECT_EQ(b.openMenu()->accessibleName(), QStringLiteral("Menu for Drinking song"));
    EXPECT_TRUE(b.openMenu()->isAncestorOf(QApplication::focusWidget()));
    // Escape closes it and gives the focus back; the sheet-less window stays as it was.
    key(Qt::Key_Escape);
    EXPECT_FALSE(b.openMenu() && b.openMenu()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), b.list());

    // Enter in the new-category field makes the category, with the track in it.
    key(Qt::Key_F10, Qt::ShiftModifier);
    // Shift+F10 is the second keyboard way to the menu, after the Menu key above. The field is
    // looked up in the newly opened menu, not in the one just closed.
    auto* field = b.openMenu()->findChild<QLineEdit*>(QStringLiteral("newCategoryField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->setText(QStringLiteral("Taverns"));
    key(Qt::Key_Return);
    ASSERT_EQ(desk.lib()->categories->size(), 1u);
    EXPECT_EQ(desk.lib()->categories->front()->name, QStringLiteral("Taverns"));
    EXPECT_EQ(desk.lib()->categories->front()->trackIds, QStringList{QStringLiteral("a")});
    // Making a category leaves the menu open, and the new category already has a ticked item in
    // it.
    ASSERT_TRUE(b.openMenu() && b.openMenu()->isOpen());
    auto* tick = menuItem(b.openMenu(), QStringLiteral("Taverns"));
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isChecked());
    // A tick keeps the menu open.
    tick->setFocus();
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Taking the tick away empties the category but does not delete it.
    EXPECT_TRUE(desk.lib()->categories->front()->trackIds.isEmpty());
    // The same item pointer is read before and after the change, so the open menu has to update
    // its items in place; rebuilding them would leave tick dangling.
    EXPECT_FALSE(tick->isChecked());
    EXPECT_TRUE(b.openMenu()->isOpen());
    // Puts the track back, which the category's count of 1 and its single track row below rely on.
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(tick->isChecked());
    key(Qt::Key_Escape);

    // The category menu shows one category at a time.
    b.categoryButton()->setFocus();
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(b.openMenu() && b.openMenu()->isOpen());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b.openMenu())->role(), QAccessible::PopupMenu);
    auto* all = menuItem(b.openMenu(), QStringLiteral("All tracks"));
    // No category is chosen yet, so the focus starts on "All tracks", and one step down reaches
    // "Taverns".
    EXPECT_EQ(QApplication::focusWidget(), all);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(all)->role(), QAccessible::RadioButton);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), menuItem(b.openMenu(), QStringLiteral("Taverns")));
    key(Qt::Key_Return);
    EXPECT_FALSE(b.openMenu() && b.openMenu()->isOpen());
    EXPECT_EQ(b.chosenCategory(), desk.lib()->categories->front()->id);
    // The button shows the name, a middle dot and the number of tracks.
    EXPECT_EQ(static_cast<CategoryButton*>(b.categoryButton())->shown(), QStringLiteral("Taverns \u00b7 1"));
    // The "Add folder" row is not among these three, although it is counted when all tracks are
    // shown.
    EXPECT_EQ(b.model().rowCount(), 3); // the folder, "Songs" and the one track

    // "Set up categories in Settings" opens the settings sheet.
    b.categoryButton()->setFocus();
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    menuItem(b.openMenu(), QStringLiteral("Set up categories in Settings"))->click();
    EXPECT_EQ(desk.window->route(), QStringLiteral("/settings"));
}

TEST(LibraryBrowser, FolderQuestionReplacesItsItemAndWaitsForImports) {
    BrowserDesk desk;
    LibraryBrowser& b = *desk.browser;
    // A playlist and a scene use its tracks: the question runs to several lines.
    Doc doc = addPlaylist(desk.lib(), QStringLiteral("Inn"));
    // Each edit returns a new document and leaves its input alone, so the steps are chained
    // through doc and published in one go. back() is the playlist or scene just added.
    doc = insertTrack(doc, doc->playlists->back()->id, QStringLiteral("a"), std::nullopt);
    doc = addScene(doc, QStringLiteral("Storm"));
    doc = addLane(doc, doc->scenes->back()->id, NewClip{QStringLiteral("track"), QStringLiteral("b"), 0.0});
    desk.store->setLib(doc);
    desk.edits().clearSelection();
    desk.setCurrent("r1");
    key(Qt::Key_Menu);
    ASSERT_TRUE(b.openMenu());
    EXPECT_EQ(b.openMenu()->accessibleName(), QStringLiteral("Menu for Tavern"));
    auto* remove = b.openMenu()->findChild<QPushButton*>(QStringLiteral("menuRemove"));
    remove->setFocus();
    // The focus is on the remove item, so Return asks the question instead of removing at once.
    key(Qt::Key_Return);
    EXPECT_FALSE(remove->isVisible());
    auto* question = b.openMenu()->findChild<QWidget*>(QStringLiteral("menuQuestion"));
    EXPECT_TRUE(question->isVisible());
    // The whole question shows, however many lines it wraps to.
    auto* text = question->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    // The text must need more than two lines: with a line spacing of 16 its height has to be above
    // 32. Otherwise the height checks below would prove little.
    EXPECT_GT(text->heightForWidth(text->width()), text->fontMetrics().lineSpacing() * 2) << "one line only";
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    // The menu has to grow with the question, or its last lines and buttons would be cut off.
    EXPECT_LE(question->geometry().bottom(), b.openMenu()->rect().bottom());
    // The confirming button gets the focus at once; one Tab from it lies Cancel, which brings the
    // item and its focus back.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("confirmVerb"));
    key(Qt::Key_Tab);
    key(Qt::Key_Return); // Cancel
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), remove);
    // The first Return asks again from the restored item, and the second lands on the confirming
    // button that has just got the focus.
    key(Qt::Key_Return);
    key(Qt::Key_Return); // Remove
    EXPECT_TRUE(desk.lib()->roots->empty());
    EXPECT_EQ(b.bodyShown(), QStringLiteral("empty"));
}

namespace {

// An import that runs until the test lets it end.
struct HeldImporter final : FolderImporter {
    // Starts at zero, so acquire() blocks until the test calls release().
    std::binary_semaphore release{0};
    // Meant to run off the test's thread, which has to stay free to look at the window meanwhile.
    // The stop token is not looked at, so release is what ends the import.
    Result import(const Root&, const Doc&, const Listener& listener, std::stop_token) override {
        listener.progress(ScanProgress{ScanProgress::Phase::Walking, 3, 0});
        release.acquire();
        // Ends without a new library, so the folder is still there when its buttons come back.
        return ImportStopped{};
    }
};

} // namespace

TEST(LibraryBrowser, RemovalWaitsWhileAnImportRuns) {
    // Declared before the desk so that it is destroyed after it: the store holds a bare pointer to
    // the importer.
    HeldImporter importer;
    QTemporaryDir data;
    Desk desk(std::nullopt, false);
    // Replaced before open(), because the window is built on a reference to the store and would be
    // left with a dead one if the swap came later.
    desk.store = std::make_unique<LibraryStore>(desk.timers, std::make_unique<LibraryFiles>(data.path()), &importer);
    desk.open();
    desk.show();
    desk.store->setLib(withLibrary(desk.lib(), someTracks()));
    auto* b = desk.window->findChild<LibraryBrowser*>();
    b->list()->setFocus();
    b->list()->setCurrentIndex(b->model().index(b->model().indexOfKey(QStringLiteral("r1"))));
    auto* confirm = static_cast<ConfirmButton*>(b->control("rowRemove"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());

    desk.store->rescan(*desk.lib()->roots->front());
    // The busy state is waited for with the event loop running, since it need not be set when
    // rescan returns.
    ASSERT_TRUE(vorn::test::runUntil([&] { return desk.store->state().busy.has_value(); }));
    EXPECT_FALSE(b->control("rowRescan")->isEnabled());
    EXPECT_FALSE(b->control("rowRemove")->isEnabled());
    // The menu is opened while the import runs, so this checks that a newly opened menu takes the
    // busy state into account, as the row buttons do.
    b->openFolderMenu(b->model().indexOfKey(QStringLiteral("r1")), QPoint(20, 20));
    EXPECT_FALSE(b->openMenu()->findChild<QPushButton*>(QStringLiteral("menuRemove"))->isEnabled());
    EXPECT_FALSE(menuItem(b->openMenu(), QStringLiteral("Rescan"))->isEnabled());
    b->openMenu()->close();

    importer.release.release();
    // After the release the importer's end still has to reach the store, so the test waits again
    // before it looks at the buttons.
    ASSERT_TRUE(vorn::test::runUntil([&] { return !desk.store->state().busy.has_value(); }));
    EXPECT_TRUE(b->control("rowRemove")->isEnabled());
    EXPECT_TRUE(b->control("rowRescan")->isEnabled());
}

TEST(LibraryBrowser, CategoriesSettingsRenamesAndCounts) {
    BrowserDesk desk;
    Doc doc = addCategory(desk.lib(), QStringLiteral("Inns"), {QStringLiteral("a")});
    // "gone" is the id of no track. The category holds three ids but counts two tracks.
    doc = addCategory(doc, QStringLiteral("Weather"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")});
    desk.store->setLib(doc);
    desk.window->setRoute(QStringLiteral("/settings"));
    auto* settings = desk.window->findChild<CategoriesSettings*>();
    ASSERT_NE(settings, nullptr);
    QStringList counts;
    for (auto* l : settings->findChildren<QLabel*>(QStringLiteral("categoryCount")))
        counts << l->text();
    EXPECT_EQ(counts, (QStringList{QStringLiteral("1 track"), QStringLiteral("2 tracks")}));

    auto* name = settings->findChildren<QLineEdit*>(QStringLiteral("categoryName")).front();
    EXPECT_EQ(name->accessibleName(), QStringLiteral("Name of category Inns"));
    name->setFocus();
    name->setText(QStringLiteral("   "));
    // Leaving the field commits it. A name of spaces alone is refused, and the field goes back to
    // the stored name instead of staying blank.
    settings->newField()->setFocus(); // the name field loses the focus
    EXPECT_EQ(desk.lib()->categories->front()->name, QStringLiteral("Inns"));
    EXPECT_EQ(name->text(), QStringLiteral("Inns"));
    name->setFocus();
    // Spaces around a name are trimmed before it is stored.
    name->setText(QStringLiteral(" Taverns "));
    press(name, Qt::Key_Return);
    EXPECT_EQ(desk.lib()->categories->front()->name, QStringLiteral("Taverns"));

    // A new category with the colour chosen below the field.
    EXPECT_FALSE(settings->addButton()->isEnabled());
    // The third swatch; its colour is the "#60a5fa" expected below.
    settings->newColour()->findChildren<QPushButton*>()[2]->click();
    settings->newField()->setText(QStringLiteral("Battle"));
    press(settings->newField(), Qt::Key_Return);
    ASSERT_EQ(desk.lib()->categories->size(), 3u);
    EXPECT_EQ(desk.lib()->categories->back()->color, QStringLiteral("#60a5fa"));
    // After adding, the field is emptied for the next name while the chosen colour stays.
    EXPECT_TRUE(settings->newField()->text().isEmpty());
    EXPECT_EQ(settings->newColour()->colour(), QStringLiteral("#60a5fa"));
    EXPECT_EQ(vorn::test::accessibilityFaults(settings), QStringList());
}

TEST(LibraryBrowser, EveryControlHasANameAndBadInputStaysInTheColumn) {
    const QString longText(5000, QLatin1Char('x'));
    // Three kinds of bad track: markup, a line break and right-to-left letters in the title with
    // an endless artist; an empty path and title; and a folder id that no root has. The first path
    // has backslashes, and its one slash is the one in the closing tag.
    BrowserDesk desk({makeTrack(QStringLiteral("m"), QStringLiteral("r1"), QStringLiteral("a\\b\\<b>bold</b>.ogg"),
                                QStringLiteral("<img src=x>Storm\nline \u05e9\u05dc\u05d5\u05dd"), longText),
                      makeTrack(QStringLiteral("e"), QStringLiteral("r1"), QString(), QString()),
                      makeTrack(QStringLiteral("g"), QStringLiteral("gone"), QStringLiteral("x.ogg"), longText)});
    // Keeps the tracks and swaps the folders for two bare roots, "/" and "C:\", whose paths have
    // no folder name to use as a label.
    desk.store->setLib(withLibrary(desk.lib(), desk.lib()->tracks->all(),
                                   {{QStringLiteral("r1"), QStringLiteral("/")}, {QStringLiteral("r2"), QStringLiteral("C:\\")}}));
    desk.store->setLib(addCategory(desk.lib(), longText, {QStringLiteral("m")}));
    desk.store->setLib(withDoc(desk.lib(), [](LibraryDocument& d) {
        auto cats = *d.categories;
        // A category in a document is const, so a copy gets the stale id and takes the old one's
        // place in a new list.
        auto c = std::make_shared<Category>(*cats.front());
        c->trackIds << QStringLiteral("no-such-track");
        cats.front() = c;
        d.categories = std::make_shared<const std::vector<Ptr<Category>>>(std::move(cats));
    }));
    desk.edits().newScene();
    LibraryBrowser& b = *desk.browser;
    // Taken before the long search text and the rows are tried, and compared at the end: none of
    // them may push the column wider.
    const int width = desk.window->libraryWidth();
    b.searchField()->setText(QString(10000, QLatin1Char('q')));
    b.searchField()->clear();
    for (const char* row : {"t:m", "t:e", "t:g", "r1", "r2", "add"}) {
        desk.setCurrent(row);
        QApplication::processEvents();
        EXPECT_EQ(vorn::test::accessibilityFaults(desk.window.get()), QStringList()) << row;
        // Grabbing makes the list paint, so the delegate really has to draw the bad text; the
        // picture itself is not looked at.
        desk.browser->list()->viewport()->grab();
    }
    desk.setCurrent("t:m");
    key(Qt::Key_Menu);
    ASSERT_TRUE(b.openMenu());
    EXPECT_EQ(vorn::test::accessibilityFaults(b.openMenu()), QStringList());
    EXPECT_LE(b.openMenu()->width(), 240);
    key(Qt::Key_Escape);
    b.categoryButton()->click();
    EXPECT_EQ(vorn::test::accessibilityFaults(b.openMenu()), QStringList());
    b.openMenu()->close();
    EXPECT_EQ(desk.window->libraryWidth(), width);
    EXPECT_EQ(desk.window->findChild<QWidget*>(QStringLiteral("libraryColumn"))->width(), width);
}

TEST(LibraryBrowser, TabWalksTheTopTheListAndTheRowButtons) {
    BrowserDesk desk;
    desk.browser->searchField()->setFocus(Qt::TabFocusReason);
    // Each call goes on from the current focus and notes the name at each of eight Tab stops.
    const auto walk = [] {
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            key(Qt::Key_Tab);
            names << QApplication::focusWidget()->accessibleName();
        }
        return names;
    };
    // No row was picked, yet the folder's buttons follow the list: the folder is the current row
    // from the start.
    EXPECT_EQ(walk(), (QStringList{QStringLiteral("Sort tracks by"), QStringLiteral("Category"), QStringLiteral("Tracks"),
                                   QStringLiteral("Hide Tavern"), QStringLiteral("Rescan /music/Tavern"),
                                   QStringLiteral("Remove /music/Tavern"), QStringLiteral("Library width"),
                                   QStringLiteral("Scenes")}));
    // (The footer's buttons are disabled on a desk without a data folder.)
    // On a track row: its preview and "+ Pad"; Space on the fold button folds.
    desk.setCurrent("t:a");
    EXPECT_EQ(walk().mid(0, 3), (QStringList{QStringLiteral("Preview Drinking song"),
                                             QStringLiteral("Make a pad from Drinking song"), QStringLiteral("Library width")}));
    desk.setCurrent("r1");
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Hide Tavern"));
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(desk.browser->folded().contains(QStringLiteral("r1")));
    // Folding keeps the focus on the same button, whose name turns from Hide to Show.
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Show Tavern"));
}

TEST(LibraryBrowser, AWheelOverARowButtonScrollsTheList) {
    std::vector<Ptr<Track>> many;
    // Sixty tracks are more than the list can show at once, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        many.push_back(makeTrack(QString::number(i), QStringLiteral("r1"), QStringLiteral("Songs/%1.ogg").arg(i),
                                 QStringLiteral("Song %1").arg(i)));
    BrowserDesk desk(many);
    desk.setCurrent("t:3");
    QApplication::processEvents();
    QWidget* pad = desk.browser->control("rowAddPad");
    ASSERT_TRUE(pad->isVisible());
    // The buttons sit beside the list, not inside it, for screen readers.
    EXPECT_FALSE(desk.browser->list()->isAncestorOf(pad));
    // A button leaves the wheel to its parent (the window system's events go
    // up the parents; a sent one would not).
    QWidget* page = pad->parentWidget();
    // The button's geometry is in its parent's coordinates, which is what an event sent to the
    // parent needs.
    const QPointF at = QPointF(pad->geometry().center());
    // An angle of -120 is one notch of an ordinary wheel, turned down.
    QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    EXPECT_GT(desk.browser->list()->verticalScrollBar()->value(), 0);
}

TEST(PopupMenu, StaysInsideTheWindowAndIgnoresRightClicks) {
    // A menu of 240 by 200 is kept 8 pixels from the edges. For (700, 580) in 800 by 600 that
    // gives x = 800 - 240 - 8 = 552 and y = 600 - 200 - 8 = 392. An empty window size counts as
    // 1024 by 768: 1024 - 240 - 8 = 776 and 768 - 200 - 8 = 560.
    const struct {
        QPoint at;
        QSize window;
        QPoint placed;
    } cases[] = {
        {{100, 100}, {800, 600}, {100, 100}},
        {{700, 580}, {800, 600}, {552, 392}},
        {{-20, -5}, {800, 600}, {8, 8}},
        {{900, 700}, {0, 0}, {776, 560}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupMenu::placed(c.at, QSize(240, 200), c.window), c.placed) << c.at.x();

    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QPushButton(QStringLiteral("Open"), &window);
    anchor->setGeometry(20, 30, 80, 28);
    window.show();
    QApplication::setActiveWindow(&window);
    anchor->setFocus();
    // On the stack but with the window as parent: it must be declared after the window, so that it
    // goes first and the window does not try to delete it.
    PopupMenu menu(&window, QStringLiteral("Things"));
    menu.addHeading(QStringLiteral("Show"));
    auto* first = menu.addItem(QStringLiteral("One"));
    auto* second = menu.addItem(QStringLiteral("Two"), {}, PopupMenuItem::Kind::Check);
    menu.addSeparator();
    int closes = 0;
    QObject::connect(&menu, &PopupMenu::closed, [&] { ++closes; });
    menu.openUnder(anchor);
    // The anchor's left edge, and 4 pixels below its bottom: 30 + 28 + 4 = 62.
    EXPECT_EQ(menu.pos(), QPoint(20, 62));
    EXPECT_EQ(first->height(), 28);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->role(), QAccessible::MenuItem);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->role(), QAccessible::CheckBox);
    // Down and Up go round at the ends and stop at items alone; the heading and the separator are
    // passed over.
    press(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    press(second, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), first);
    press(first, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), second);

    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(first, &right);
    EXPECT_TRUE(menu.isOpen());
    // This press goes to the window, not to the menu, so the menu has to watch for presses beyond
    // itself in order to close.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(300, 250), QPointF(300, 250), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&window, &outside);
    EXPECT_FALSE(menu.isOpen());
    // Closing must be announced once, and the focus returns to the button the menu was opened
    // from.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(QApplication::focusWidget(), anchor);
}

// Pictures of the browser for a person to look at: run with
// --gtest_also_run_disabled_tests and VORN_SHOTS set to a folder.
TEST(LibraryBrowser, CategoryRowsKeepTheirHeightInAShortWindow) {
    BrowserDesk desk;
    Doc doc = addCategory(desk.lib(), QStringLiteral("Inns"), {QStringLiteral("a")});
    doc = addCategory(doc, QStringLiteral("Weather"), {QStringLiteral("a")});
    desk.store->setLib(doc);
    desk.window->resize(1156, 560);
    desk.window->setRoute(QStringLiteral("/settings"));
    QApplication::processEvents();
    auto* settings = desk.window->findChild<CategoriesSettings*>();
    ASSERT_NE(settings, nullptr);
    // The picture is written when the variable names a folder; the checks below run either way.
    if (!qEnvironmentVariableIsEmpty("VORN_SHOTS"))
        desk.window->grab().save(qEnvironmentVariable("VORN_SHOTS") + QStringLiteral("/settings-short.png"));
    for (auto* name : settings->findChildren<QLineEdit*>(QStringLiteral("categoryName"))) {
        // Field and colours are compared inside their common box. Too little height would show as
        // the field reaching into the colours or shrinking below its size hint.
        QWidget* box = name->parentWidget();
        for (auto* colour : box->findChildren<ColourChoice*>())
            EXPECT_LE(name->geometry().bottom(), colour->geometry().top()) << name->text().toStdString();
        EXPECT_GE(name->height(), name->sizeHint().height()) << name->text().toStdString();
    }
    // A screen reader hears each category's colours as a choice of one:
    // radio buttons, its own colour checked.
    const auto choices = settings->findChildren<ColourChoice*>();
    // With no choices the loop below would pass without having checked anything.
    ASSERT_FALSE(choices.isEmpty());
    for (ColourChoice* choice : choices) {
        int checked = 0;
        for (QAbstractButton* swatch : choice->findChildren<QAbstractButton*>(QStringLiteral("colourSwatch"))) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(swatch);
            EXPECT_EQ(a->role(), QAccessible::RadioButton);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
            // What a screen reader is told has to agree with the button's own state, and the count
            // after the loop makes sure that exactly one is checked.
            EXPECT_EQ(a->state().checked, swatch->isChecked());
            checked += swatch->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(checked, 1);
    }
}

TEST(LibraryBrowser, TheSortChoiceStandsAsHighAsTheSearchBesideIt) {
    BrowserDesk desk;
    auto* search = desk.browser->findChild<QWidget*>(QStringLiteral("librarySearch"));
    auto* sort = desk.browser->findChild<QWidget*>(QStringLiteral("librarySort"));
    ASSERT_TRUE(search && sort);
    EXPECT_EQ(sort->height(), search->height());
    // y() is measured from the parent, so equal values mean one line as long as both fields share
    // a container.
    EXPECT_EQ(sort->y(), search->y());
}
