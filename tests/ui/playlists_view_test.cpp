/*
 * Checks the text helpers, list, rows and inspector for playlists against a small library held in
 * a string. The text helpers are called directly on records; the widget tests build a real window
 * through PlaylistDesk, which loads that library, and then act by synthetic keys, clicks and drags
 * or by calls to the edits object. Results are read back from two sides: the document in the
 * store, and what the widgets show, focus or paint. Selecting a playlist fills the inspector, so
 * tests that work on its entries open it first. Playback runs on timers, so tests that play or
 * stop wait in a loop for the window to report the channel as present or gone.
 */
#include "desk_fixture.h"
#include "support/accessibility_check.h"
#include "support/drag_events.h"

#include "playlists/play_button.h"
#include "playlists/playlist_inspector.h"
#include "playlists/playlist_row.h"
#include "playlists/playlist_texts.h"
#include "playlists/playlists_section.h"
#include "playlists/track_list.h"
#include "shell/inspector.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/drag.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include "audio/virtual_time.h"
#include "core/library/fixture.h"
#include "library/library_edits.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace vorn;
using vorn::test::Desk;

namespace {

// Four tracks (3:00, 4:30, unknown, 1:00), a playlist "Tavern" of all four, a
// playlist "Storm" of one, and a pad of the third track.
const char* kLibrary = R"({"version":1,"roots":[{"id":"r","path":")" VORN_FIXTURES R"(/audio"}],
  "tracks":{
    "t1":{"id":"t1","rootId":"r","rel":"plain.flac","name":"plain.flac","title":"Plain","artist":"","durationS":180,"cover":null},
    "t2":{"id":"t2","rootId":"r","rel":"tagged.mp3","name":"tagged.mp3","title":"Tagged","artist":"","durationS":270,"cover":null},
    "t3":{"id":"t3","rootId":"r","rel":"dc_a.flac","name":"dc_a.flac","title":"Wind","artist":"","durationS":null,"cover":null},
    "t4":{"id":"t4","rootId":"r","rel":"dc_b.flac","name":"dc_b.flac","title":"Door","artist":"","durationS":60,"cover":null}},
  "playlists":[
    {"id":"p1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":["t1","t2","t3","t4"],"loop":true,"crossfadeS":2,"volume":0.8},
    {"id":"p2","name":"Storm","icon":{"color":"#f87171"},"trackIds":["t1"],"loop":false,"crossfadeS":3.3,"volume":1.7}],
  "scenes":[],
  "board":[{"id":"d1","name":"Wind","icon":{"color":"#e4c345"},"trackId":"t3","volume":1,"mode":"overlap"}]})";

// Sends a full key stroke straight to the widget, whether or not it has the focus. The release
// matters as much as the press: Qt buttons, for one, click on the release of Space. Both events
// are delivered before the call returns, so a test can check the document on the next line.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &up);
}

// The desk of the shared fixture with the library above loaded, plus short ways to reach the
// playlist widgets. The finders look the widgets up on each call instead of storing pointers, so
// there is nothing to refresh when the window changes.
struct PlaylistDesk : Desk {
    PlaylistDesk() {
        // The library goes into the store before the window is shown, so the first visible state
        // already has both playlists.
        store->setLib(test::docFromText(kLibrary));
        show();
    }
    // Gives null when no playlist has this id, which the deletion test relies on.
    Ptr<Playlist> playlist(const char* id) const { return findById(lib()->playlists, QString::fromLatin1(id)); }
    PlaylistsSection* section() const { return window->findChild<PlaylistsSection*>(); }
    PlaylistInspector* inspector() const { return window->findChild<PlaylistInspector*>(); }
    // Goes through the inspector, but the entries it shows are those of the selected playlist, so
    // call open() first.
    TrackListView* list() const { return inspector()->trackList(); }
    PlaylistRow* row(const char* id) const { return section()->row(QString::fromLatin1(id)); }
    // Selects the playlist as a click on "Edit" would and then drains the event queue, so that
    // deferred layout and show events are done before a test asks for entry rectangles or
    // visibility.
    void open(const char* id) {
        edits().select(QStringLiteral("playlist"), QString::fromLatin1(id));
        QApplication::processEvents();
    }
    // The id must exist in the library: the record is dereferenced without a null check.
    QStringList entries(const char* id = "p1") const { return playlist(id)->trackIds; }
    // A point in the upper or lower half of an entry of the list.
    QPoint entryPoint(int row, bool lower) const {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        // A quarter of the height off the centre lies well inside the wanted half. For an entry 40
        // pixels high that is 10 above or below the middle, clear of both the midline, where the
        // insertion point changes, and the border to the next entry.
        return r.center() + QPoint(0, lower ? r.height() / 4 : -r.height() / 4);
    }
    // Plays the playlist until the player lists its channel.
    bool playUntilSounding(const char* id) {
        // The play command only starts things off; the channel appears in the window's sounding
        // state later, so the result is whether it showed up before the limit ran out.
        window->commands().run({control::CommandId::PlaylistPlay, QString::fromLatin1(id), std::nullopt});
        return test::runUntil([&] { return window->sounding().playlists.contains(QString::fromLatin1(id)); }, 20000);
    }
    // Returns true once the channel has gone, not merely once the stop was asked for. The channel
    // can outlive the command, so time is moved on by hand until the window no longer lists it.
    bool stopUntilSilent(const char* id) {
        window->commands().run({control::CommandId::PlaylistStop, QString::fromLatin1(id), std::nullopt});
        // At most 200 steps of 50, so 10000 units of virtual time, and no step at all if the
        // playlist is already silent. The bound turns a channel that never ends into a failed
        // assertion instead of a hang.
        for (int i = 0; i < 200 && window->sounding().playlists.contains(QString::fromLatin1(id)); ++i) {
            advanceVirtualTime(timers, player.context(), 50);
            // The window learns of the change through the event loop, so events must run after
            // each step or the loop condition would keep reading the old state.
            QApplication::processEvents();
        }
        return !window->sounding().playlists.contains(QString::fromLatin1(id));
    }
};

// Builds the expected track lists. Order and duplicates are kept, since both mean something in a
// playlist.
QStringList ids(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

} // namespace

TEST(PlaylistTexts, StatusLineCountLineAndShownValues) {
    const Doc doc = test::docFromText(kLibrary);
    // A copy of the record, so the cases can change its fields while the document stays as parsed.
    Playlist p = *findById(doc->playlists, QStringLiteral("p1"));
    p.trackIds = ids({"t1", "t2", "t3"});
    // Length is the sum of the known durations: t1 and t2 give 180 + 270 = 450 s, shown as 7:30,
    // and t3 counts as a track but adds no time. With no known duration at all, as for "gone" and
    // t3, the length is left out. A crossfade of zero or below is left out too, and so is "loops"
    // when loop is off.
    const struct {
        double crossfade;
        bool loop;
        QStringList trackIds;
        const char* status;
    } cases[] = {
        {2, true, ids({"t1", "t2", "t3"}), "3 tracks, 7:30, loops, 2 s crossfade"},
        {0, true, ids({"t1", "t2", "t3"}), "3 tracks, 7:30, loops"},
        {2.5, false, ids({"t4"}), "1 track, 1:00, 2.5 s crossfade"},
        {2, true, {}, "0 tracks, loops, 2 s crossfade"},
        {-1, false, ids({"gone", "t3"}), "2 tracks"},
    };
    for (const auto& c : cases) {
        p.crossfadeS = c.crossfade;
        p.loop = c.loop;
        p.trackIds = c.trackIds;
        EXPECT_EQ(playlistStatus(p, *doc->tracks, false), QString::fromLatin1(c.status));
        // While playing, the one word replaces the whole line, whatever the record holds.
        EXPECT_EQ(playlistStatus(p, *doc->tracks, true), QStringLiteral("Playing"));
    }
    // One id a thousand times, and ids that are not in the library.
    p.trackIds = QStringList(1000, QStringLiteral("t4")) + ids({"nope", ""});
    // Minutes do not roll over into hours: 1000 times 60 s is 60000 s, shown as 1000:00. The two
    // unknown ids, one of them empty, still count as tracks, hence 1002. A repeated id adds its
    // duration each time.
    EXPECT_EQ(playlistCountLine(p, *doc->tracks), QStringLiteral("1002 tracks, 1000:00"));

    // Negative seconds read as zero, and a fraction is written with as many digits as the number
    // needs. 0.1 + 0.2 is not exactly 0.3 in binary floating point, so its long form shows that
    // the text does not round.
    const std::pair<double, const char*> fades[] = {{0, "0 s"},     {2, "2 s"},   {2.5, "2.5 s"}, {3.3, "3.3 s"},
                                                    {20, "20 s"},   {-1, "0 s"},  {0.1 + 0.2, "0.30000000000000004 s"}};
    for (const auto& [seconds, text] : fades)
        EXPECT_EQ(crossfadeText(seconds), QString::fromLatin1(text)) << seconds;
    // Levels are limited to the range 0 to 1 for display and rounded to whole percents: 1.7 gives
    // 100%, -0.2 gives 0%, and 0.555 is 55.5 percent, shown as 56%.
    const std::pair<double, const char*> levels[] = {{0.8, "80%"}, {1.7, "100%"}, {-0.2, "0%"}, {0.555, "56%"}};
    for (const auto& [level, text] : levels)
        EXPECT_EQ(volumeText(level), QString::fromLatin1(text)) << level;
}

// Follows a new playlist from creation through naming to its first tracks, and checks on the way
// that the other rows are left alone.
TEST(PlaylistsView, SectionRowsAndANewPlaylist) {
    PlaylistDesk desk;
    auto* section = desk.section();
    ASSERT_EQ(section->rows().size(), 2);
    EXPECT_FALSE(section->emptyText()->isVisible());
    // 180 + 270 + 60 = 510 s, so 8:30; the third track has no known duration.
    EXPECT_EQ(desk.row("p1")->statusText(), QStringLiteral("4 tracks, 8:30, loops, 2 s crossfade"));
    EXPECT_EQ(desk.row("p2")->statusText(), QStringLiteral("1 track, 3:00, 3.3 s crossfade"));
    EXPECT_EQ(desk.row("p1")->playButton()->accessibleName(), QStringLiteral("Play Tavern"));
    EXPECT_EQ(desk.row("p1")->editButton()->accessibleName(), QStringLiteral("Edit Tavern"));

    desk.edits().newPlaylist();
    QApplication::processEvents(); // the new row shows
    // A new playlist is added at the end of the list, so the last record is the one just made.
    const QString made = desk.lib()->playlists->back()->id;
    PlaylistRow* fresh = section->row(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->statusText(), QStringLiteral("0 tracks, loops, 2 s crossfade"));
    // An empty playlist has nothing to play, so its button stays disabled until the first track
    // arrives.
    EXPECT_FALSE(fresh->playButton()->isEnabled());
    EXPECT_TRUE(fresh->editButton()->isVisible()); // the selected row
    auto* inspector = desk.inspector();
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), inspector->nameField());
    // The default name is selected as well as focused, so the first key typed replaces it instead
    // of adding to it.
    EXPECT_EQ(inspector->nameField()->selectedText(), QStringLiteral("New playlist"));
    EXPECT_FALSE(inspector->playButton()->isEnabled());
    EXPECT_EQ(inspector->countLine()->text(), QStringLiteral("0 tracks"));

    // Each keystroke names it; only that row changes.
    const int otherChanges = desk.row("p1")->changes();
    const int ownChanges = fresh->changes();
    QTest::keyClicks(inspector->nameField(), QStringLiteral("Fog"));
    EXPECT_EQ(findById(desk.lib()->playlists, made)->name, QStringLiteral("Fog"));
    EXPECT_EQ(desk.row("p1")->changes(), otherChanges);
    // Three letters make three edits of the document, and the row counts one change for each. A
    // higher count would mean needless updates, a lower one that the row lagged behind the field.
    EXPECT_EQ(fresh->changes(), ownChanges + 3);

    // A track dropped on the row is appended.
    const auto track = test::dragOnto(fresh, kDragMime, payloadText(DragPayload::track(QStringLiteral("t2"))));
    EXPECT_TRUE(track.dropAccepted);
    const auto pad = test::dragOnto(fresh, kDragMime, payloadText(DragPayload::pad(QStringLiteral("d1"), QStringLiteral("t3"))));
    EXPECT_TRUE(pad.dropAccepted);
    // The pad is dropped as its track: t3 is stored, not the pad id d1.
    EXPECT_EQ(findById(desk.lib()->playlists, made)->trackIds, ids({"t2", "t3"}));
    // A playlist cannot go into a playlist, and it is already refused when the drag enters, so no
    // drop would follow.
    EXPECT_FALSE(test::dragOnto(fresh, kDragMime, payloadText(DragPayload::playlist(QStringLiteral("p1")))).enterAccepted);
    EXPECT_TRUE(fresh->playButton()->isEnabled());
}

// Runs a table of drops on the open playlist. Whether a drop is accepted and whether it changes
// anything are checked apart, because a drop can be taken and still leave the document as it was.
TEST(PlaylistsView, DropRulesOnTheTrackList) {
    PlaylistDesk desk;
    desk.open("p1");
    const Doc base = desk.lib();
    const auto item = [](const char* pl, qsizetype index, const char* track) {
        return DragPayload::playlistItem(QString::fromLatin1(pl), index, QString::fromLatin1(track));
    };
    // The half of the entry under the pointer picks the gap: the upper half means before it, the
    // lower half after it. For a move, the gap is counted before the entry is taken out. Dropping
    // t1 from position 0 on the lower half of row 2 names gap 3; once t1 is out that is position
    // 2, giving t2, t3, t1, t4. The gaps on both sides of an entry therefore leave it where it is.
    const struct {
        const char* name;
        DragPayload payload;
        int row; // -1: below the entries
        bool lower;
        QStringList after; // empty: unchanged
        bool taken;
    } cases[] = {
        {"first on the lower half of the third", item("p1", 0, "t1"), 2, true, ids({"t2", "t3", "t1", "t4"}), true},
        {"last on the upper half of the first", item("p1", 3, "t4"), 0, false, ids({"t4", "t1", "t2", "t3"}), true},
        {"an entry onto its own upper half", item("p1", 1, "t2"), 1, false, {}, true},
        {"an entry onto its own lower half", item("p1", 1, "t2"), 1, true, {}, true},
        {"a track between the first two", DragPayload::track(QStringLiteral("t4")), 0, true,
         ids({"t1", "t4", "t2", "t3", "t4"}), true},
        {"a pad adds its track", DragPayload::pad(QStringLiteral("d1"), QStringLiteral("t3")), 0, false,
         ids({"t3", "t1", "t2", "t3", "t4"}), true},
        {"an entry of another playlist", item("p2", 0, "t1"), 1, false, {}, false},
        {"a position past the end", item("p1", 9, "t1"), 1, false, {}, true},
        {"a position that now holds another track", item("p1", 1, "t1"), 3, true, {}, true},
        {"a track that is not in the library", DragPayload::track(QStringLiteral("nope")), 0, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from the same document, so the positions in the table hold whatever
        // the case before did.
        desk.store->setLib(base);
        const QPoint at = c.row < 0 ? QPoint(10, desk.list()->viewport()->height() - 3) : desk.entryPoint(c.row, c.lower);
        // The drag goes to the viewport, not to the list itself, because item views in Qt receive
        // their drag events there and entryPoint() gives viewport coordinates.
        const auto out = test::dragOnto(desk.list()->viewport(), kDragMime, payloadText(c.payload), at);
        EXPECT_EQ(out.dropAccepted, c.taken);
        EXPECT_EQ(desk.entries(), c.after.isEmpty() ? base->playlists->front()->trackIds : c.after);
        if (c.after.isEmpty()) {
            // Stricter than comparing the ids: a drop without effect must leave the store with the
            // very document it had, not one rebuilt with equal entries.
            EXPECT_EQ(desk.lib(), base);
        }
        // -1 means no insertion line; it must be gone after the drop whether the payload was taken
        // or not.
        EXPECT_EQ(desk.list()->insertionPoint(), -1);
    }

    // The same track twice makes two entries; removing one removes just that one.
    desk.store->setLib(base);
    // Three pixels above the lower edge of the viewport lies below the entries, and a drop there
    // appends.
    for (int i = 0; i < 2; ++i)
        test::dragOnto(desk.list()->viewport(), kDragMime, payloadText(DragPayload::track(QStringLiteral("t2"))),
                       QPoint(10, desk.list()->viewport()->height() - 3));
    EXPECT_EQ(desk.entries(), ids({"t1", "t2", "t3", "t4", "t2", "t2"}));
    auto* model = desk.list()->model();
    ASSERT_EQ(model->rowCount(), 6);
    // By the pointer: the remove button of the fifth entry.
    QTest::mouseClick(desk.list()->viewport(), Qt::LeftButton, {},
                      desk.list()->removeRect(desk.list()->visualRect(model->index(4, 0))).center());
    // The fourth and the sixth entry are t2-free and t2 in turn, so exactly one of the two added
    // copies is gone while the original t2 at position 1 stays.
    EXPECT_EQ(desk.entries(), ids({"t1", "t2", "t3", "t4", "t2"}));
}

// Checks the painted line itself, not just the number behind it: the drag is left hovering while
// the viewport is grabbed.
TEST(PlaylistsView, TheInsertionLineIsDrawnAtTheEntry) {
    applyTheme(QStringLiteral("console"));
    PlaylistDesk desk;
    desk.open("p1");
    auto* viewport = desk.list()->viewport();
    QMimeData data;
    data.setData(QString::fromLatin1(kDragMime), payloadText(DragPayload::track(QStringLiteral("t4"))));
    const QPoint at = desk.entryPoint(1, true); // after the second entry
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Only the enter event is sent, with no drop after it, so the list stays in its hovering state
    // until the leave event below.
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(desk.list()->insertionPoint(), 2);
    const QImage shot = viewport->grab().toImage();
    const QRect third = desk.list()->visualRect(desk.list()->model()->index(2, 0));
    const QColor accent = tokenColor(Token::Accent);
    // Gap 2 lies between the second and third entry, and its line is drawn on the top edge of the
    // third. Six pixels further down and at the top of the second entry the accent colour must be
    // absent, so a filled row or a line at the wrong gap would fail. Widget coordinates are used
    // as image pixels, which holds at a device pixel ratio of 1.
    EXPECT_EQ(QColor(shot.pixel(viewport->width() / 2, third.top())).rgb(), accent.rgb());
    EXPECT_NE(QColor(shot.pixel(viewport->width() / 2, third.top() + 6)).rgb(), accent.rgb());
    const QRect second = desk.list()->visualRect(desk.list()->model()->index(1, 0));
    EXPECT_NE(QColor(shot.pixel(viewport->width() / 2, second.top())).rgb(), accent.rgb());
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(desk.list()->insertionPoint(), -1);
}

// Drives the list by keys alone. The steps build on each other, so each expected order is the
// starting point of the next step.
TEST(PlaylistsView, KeysMoveRemoveCopyAndPasteEntries) {
    PlaylistDesk desk;
    desk.open("p1");
    auto* list = desk.list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));

    press(list, Qt::Key_Down, Qt::AltModifier);
    press(list, Qt::Key_Down, Qt::AltModifier);
    // t1 goes down two places, from row 0 to row 2. The second press only moves it on because the
    // current index follows the moved entry; otherwise it would have moved t2 back.
    EXPECT_EQ(desk.entries(), ids({"t2", "t3", "t1", "t4"}));
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), list);
    press(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(desk.entries(), ids({"t2", "t1", "t3", "t4"}));
    EXPECT_EQ(list->currentIndex().row(), 1);

    // Ctrl+C copies the entry as a track; Ctrl+V puts it after the current entry.
    press(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pastedPayload(), DragPayload::track(QStringLiteral("t1")));
    list->setCurrentIndex(list->model()->index(3, 0));
    press(list, Qt::Key_V, Qt::ControlModifier);
    // The current entry was the last, row 3, so the copy of t1 lands at row 4. The t1 at row 1
    // stays, as copying does not take the entry out.
    EXPECT_EQ(desk.entries(), ids({"t2", "t1", "t3", "t4", "t1"}));

    // Delete: the focus goes to the entry now in its place, the last one's to the one before.
    list->setCurrentIndex(list->model()->index(1, 0));
    press(list, Qt::Key_Delete);
    EXPECT_EQ(desk.entries(), ids({"t2", "t3", "t4", "t1"}));
    // Row 1 was t1 and is now t3, so the row number stays while the entry under it changes.
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(QApplication::focusWidget(), list);
    list->setCurrentIndex(list->model()->index(3, 0));
    press(list, Qt::Key_Delete);
    EXPECT_EQ(desk.entries(), ids({"t2", "t3", "t4"}));
    // Row 3 was the last and no longer exists, so the current index steps back to row 2.
    EXPECT_EQ(list->currentIndex().row(), 2);
    // The removal is undone by one Ctrl+Z.
    EXPECT_EQ(desk.window->history().footerNote(), QStringLiteral("Removed. Ctrl+Z puts it back."));
    ASSERT_TRUE(desk.window->undo());
    EXPECT_EQ(desk.entries(), ids({"t2", "t3", "t4", "t1"}));

    // Pasting into an empty list puts the track first.
    desk.store->setLib(updatePlaylist(desk.lib(), QStringLiteral("p1"), {.trackIds = QStringList()}));
    EXPECT_EQ(list->emptyText(), QStringLiteral("Empty. Drag tracks here from the library, or use + next to a track."));
    // The painted words reach a screen reader too, and leave with the first track.
    EXPECT_EQ(list->accessibleDescription(), list->emptyText());
    // A pad on the clipboard pastes as its track, just as it does when dropped.
    QGuiApplication::clipboard()->setMimeData(payloadData(DragPayload::pad(QStringLiteral("d1"), QStringLiteral("t3"))));
    press(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(desk.entries(), ids({"t3"}));
    EXPECT_TRUE(list->accessibleDescription().isEmpty());
}

// An entry is named by its position and its track id together, and the request is carried out only
// if both still agree. A track id alone would be ambiguous, as a playlist may hold the same track
// many times.
TEST(PlaylistsView, StaleEntryRequestsChangeNothing) {
    PlaylistDesk desk;
    const Doc base = desk.lib();
    // What a remove button or payload named before the list changed.
    EXPECT_FALSE(desk.edits().removeEntry(QStringLiteral("p1"), 1, QStringLiteral("t1")));
    EXPECT_FALSE(desk.edits().removeEntry(QStringLiteral("p1"), 4, QStringLiteral("t1")));
    EXPECT_FALSE(desk.edits().removeEntry(QStringLiteral("p1"), -1, QStringLiteral("t1")));
    // The entry to move is position 2, which holds t3, so the id does not match. In the next
    // request position 0 does hold t1, but the target 9 is beyond the list.
    EXPECT_FALSE(desk.edits().moveEntry(QStringLiteral("p1"), 2, 0, QStringLiteral("t1")));
    EXPECT_FALSE(desk.edits().moveEntry(QStringLiteral("p1"), 0, 9, QStringLiteral("t1")));
    EXPECT_EQ(desk.lib(), base);
    EXPECT_TRUE(desk.edits().removeEntry(QStringLiteral("p1"), 2, QStringLiteral("t3")));
    EXPECT_EQ(desk.entries(), ids({"t1", "t2", "t4"}));
}

// The record of "Storm" holds a volume of 1.7, more than the slider can show. Setting a slider to
// its nearest value can itself signal a change; if that were taken for the user's, merely opening
// the playlist would overwrite the stored number.
TEST(PlaylistsView, ShowingOutOfRangeValuesWritesNothing) {
    PlaylistDesk desk;
    const Doc base = desk.lib();
    desk.open("p2");
    auto* inspector = desk.inspector();
    EXPECT_EQ(inspector->crossfadeValue()->text(), QStringLiteral("3.3 s"));
    EXPECT_EQ(inspector->volumeValue()->text(), QStringLiteral("100%"));
    EXPECT_EQ(inspector->loopValue()->text(), QStringLiteral("Stops at the end"));
    EXPECT_EQ(inspector->volumeSlider()->value(), 100);
    EXPECT_EQ(desk.lib(), base);
    // Going away and back moves the sliders between two sets of values, a second chance for a
    // display update to be mistaken for an edit.
    desk.open("p1");
    desk.open("p2");
    EXPECT_EQ(desk.lib(), base);
    // A change the user makes is written.
    inspector->crossfadeSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One step up goes from 3.3 to 4.0, not 4.3: the new value comes from the slider's own steps,
    // not from adding to the stored fraction.
    EXPECT_EQ(desk.playlist("p2")->crossfadeS, 4.0);
    EXPECT_EQ(inspector->crossfadeValue()->text(), QStringLiteral("4 s"));
    inspector->loopSwitch()->click();
    EXPECT_TRUE(desk.playlist("p2")->loop);
    EXPECT_EQ(inspector->loopValue()->text(), QStringLiteral("Starts over at the end"));
    EXPECT_EQ(inspector->volumeSlider()->accessibleName(), QStringLiteral("Playlist volume"));
    EXPECT_EQ(inspector->crossfadeSlider()->accessibleName(), QStringLiteral("Crossfade seconds"));
}

// While its channel exists a playlist refuses edits by drop, paste, key and field; the lock ends
// when the channel goes, which may be later than the stop command.
TEST(PlaylistsView, ASoundingPlaylistIsLockedUntilItsChannelGoes) {
    PlaylistDesk desk;
    desk.open("p1");
    const auto drop = [&](QWidget* target, QPoint at = {4, 4}) {
        return test::dragOnto(target, kDragMime, payloadText(DragPayload::track(QStringLiteral("t2"))), at);
    };
    ASSERT_TRUE(desk.playUntilSounding("p1"));
    auto* inspector = desk.inspector();
    PlaylistRow* row = desk.row("p1");
    EXPECT_EQ(row->statusText(), QStringLiteral("Playing"));
    EXPECT_TRUE(row->playButton()->sounding());
    EXPECT_EQ(row->playButton()->accessibleName(), QStringLiteral("Stop Tavern"));
    EXPECT_TRUE(inspector->playingNote()->isVisible());
    EXPECT_FALSE(inspector->body()->isEnabled());
    EXPECT_FALSE(inspector->nameField()->isEnabled());
    // The play button lies outside the locked part, since it is now the way to stop.
    EXPECT_TRUE(inspector->playButton()->isEnabled());
    const Doc before = desk.lib();
    EXPECT_FALSE(drop(row).dropAccepted);
    copyPayload(DragPayload::track(QStringLiteral("t2")));
    press(row->playButton(), Qt::Key_V, Qt::ControlModifier); // a paste is refused like a drop
    EXPECT_FALSE(drop(desk.list()->viewport(), desk.entryPoint(0, false)).dropAccepted);
    desk.list()->setCurrentIndex(desk.list()->model()->index(0, 0));
    press(desk.list(), Qt::Key_Delete);
    press(desk.list(), Qt::Key_Down, Qt::AltModifier);
    // One comparison covers all the refused attempts above: a single edit that got through would
    // have changed the document.
    EXPECT_EQ(desk.lib(), before);

    ASSERT_TRUE(desk.stopUntilSilent("p1"));
    EXPECT_FALSE(inspector->playingNote()->isVisible());
    EXPECT_TRUE(inspector->body()->isEnabled());
    EXPECT_TRUE(inspector->nameField()->isEnabled());
    EXPECT_TRUE(drop(row).dropAccepted);
    // Four entries plus the one just dropped.
    EXPECT_EQ(desk.entries().size(), 5);
    // Ctrl+V on the row adds the copied track at the end, as a drop does.
    press(row->playButton(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(desk.entries().size(), 6);
    EXPECT_EQ(findById(desk.lib()->playlists, QStringLiteral("p1"))->trackIds.back(), QStringLiteral("t2"));
}

// The rows share one place in the Tab order: arrow keys pick the current row, and Tab then walks
// through that row and its buttons.
TEST(PlaylistsView, RowsAreOneTabStopAndEscapeGivesTheFocusBack) {
    PlaylistDesk desk;
    desk.edits().newPlaylist();
    // A new playlist is selected, and a selected row shows its "Edit" button. Clearing the
    // selection leaves keyboard focus as the reason for the button to show in the checks below.
    desk.edits().clearSelection();
    auto* section = desk.section();
    const auto rows = section->rows();
    ASSERT_EQ(rows.size(), 3);
    // Only the current row and its two buttons are in the Tab order.
    int tabStops = 0;
    for (PlaylistRow* r : rows)
        for (QWidget* w : {static_cast<QWidget*>(r), static_cast<QWidget*>(r->playButton()),
                           static_cast<QWidget*>(r->editButton())})
            tabStops += (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    // Three rows with two buttons each make nine widgets, of which three may take Tab focus.
    EXPECT_EQ(tabStops, 3);

    // From "New playlist", Tab comes to the current row.
    QPushButton* add = desk.sectionAdd("New playlist");
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);
    press(add, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    press(rows[0], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    EXPECT_EQ(section->currentRow(), rows[1]);
    // Moving the focus with the arrows does not select: the inspector opens only on Return or
    // "Edit".
    EXPECT_FALSE(rows[1]->isSelected());
    EXPECT_TRUE(rows[1]->editButton()->isVisible()); // the keyboard-focused row shows "Edit"
    EXPECT_FALSE(rows[0]->editButton()->isVisible());
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]->playButton());
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]->editButton());
    const QImage shot = rows[1]->grab().toImage();
    const QRect edit = rows[1]->editButton()->geometry();
    // Compares the middle of the button with a point six pixels to its left, so the button must
    // really be painted and not just be marked visible.
    EXPECT_NE(shot.pixel(edit.center()), shot.pixel(edit.left() - 6, edit.center().y()));

    // "Edit" opens the inspector; Escape inside it closes it and gives the focus back to the row.
    rows[1]->editButton()->click();
    EXPECT_EQ(desk.edits().selection().id, QStringLiteral("p2"));
    // Escape is pressed deep inside the inspector, on a slider, to show that it works from a child
    // control and not just from the panel itself.
    desk.inspector()->volumeSlider()->setFocus(Qt::TabFocusReason);
    press(desk.inspector()->volumeSlider(), Qt::Key_Escape);
    EXPECT_TRUE(desk.edits().selection().id.isEmpty());
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);

    press(rows[1], Qt::Key_Return);
    EXPECT_EQ(desk.edits().selection().id, QStringLiteral("p2"));
    // Tab walks the inspector: close, play, name, volume, crossfade, loop, the list, delete.
    desk.inspector()->findChild<QPushButton*>(QStringLiteral("inspectorClose"))->setFocus(Qt::TabFocusReason);
    QStringList walk;
    for (int i = 0; i < 7; ++i) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        walk << QApplication::focusWidget()->accessibleName();
    }
    // Seven presses, starting from the close button, which is why "close" is not in the result.
    EXPECT_EQ(walk, QStringList({QStringLiteral("Play Storm"), QStringLiteral("Playlist name"),
                                 QStringLiteral("Playlist volume"), QStringLiteral("Crossfade seconds"),
                                 QStringLiteral("Loop"), QStringLiteral("Tracks"), QStringLiteral("Delete Storm")}));
    desk.list()->setFocus(Qt::TabFocusReason);
    // Repeated from the list, as an item view handles keys itself and could keep Escape from
    // reaching the inspector.
    press(desk.list(), Qt::Key_Escape);
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
}

// The first click only asks; the record goes on the second button. Afterwards the focus must land
// on a row that still exists, here "Storm", or keyboard users would lose their place.
TEST(PlaylistsView, DeletingAsksAndCtrlZBringsItBack) {
    PlaylistDesk desk;
    desk.open("p1");
    auto* confirm = desk.inspector()->deleteButton();
    EXPECT_EQ(confirm->button()->accessibleName(), QStringLiteral("Delete Tavern"));
    confirm->button()->click();
    ASSERT_TRUE(confirm->isAsking());
    confirm->verbButton()->click();
    EXPECT_EQ(desk.playlist("p1"), nullptr);
    EXPECT_FALSE(desk.window->inspectorShown());
    EXPECT_EQ(desk.section()->rows().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), desk.row("p2"));
    ASSERT_TRUE(desk.window->undo());
    ASSERT_NE(desk.playlist("p1"), nullptr);
    EXPECT_EQ(desk.section()->rows().size(), 2);
    // Undo puts the playlist back at its old position in front of "Storm", not at the end.
    EXPECT_EQ(desk.section()->rows().front()->playlistId(), QStringLiteral("p1"));
}

// Loads records with markup in a name, an unknown track, a thousand equal entries, an empty name
// and negative numbers. They must be shown in a usable form while the stored values stay as they
// are.
TEST(PlaylistsView, BadRecordsShowWithoutHarm) {
    PlaylistDesk desk;
    Doc doc = desk.lib();
    doc = updatePlaylist(doc, QStringLiteral("p1"),
                         {.name = QStringLiteral("<b>Loud</b><img src=x>"),
                          .trackIds = QStringList{QStringLiteral("nope")} + QStringList(1000, QStringLiteral("t4"))});
    doc = updatePlaylist(doc, QStringLiteral("p2"), {.name = QString(), .crossfadeS = -1, .volume = -0.2});
    // Both updates are chained on a local document and stored in one go, so the window sees just
    // the final state.
    desk.store->setLib(doc);
    desk.open("p1");
    EXPECT_EQ(desk.row("p1")->findChild<ElidedLabel*>(QStringLiteral("playlistName"))->fullText(),
              QStringLiteral("<b>Loud</b><img src=x>"));
    // As plain text the tags are shown literally; rich text would format the name and try to load
    // the image.
    EXPECT_EQ(desk.row("p1")->findChild<ElidedLabel*>(QStringLiteral("playlistName"))->textFormat(), Qt::PlainText);
    auto* model = desk.list()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // One unknown id plus 1000 times t4 makes rows 0 to 1000, so the last index checked below is
    // 1000.
    ASSERT_EQ(model->rowCount(), 1001);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("missing track"));
    EXPECT_TRUE(model->index(0, 0).data(PlaylistEntriesModel::MissingRole).toBool());
    EXPECT_EQ(model->index(1000, 0).data().toString(), QStringLiteral("Door"));
    // Moving one of the thousand equal entries moves that one.
    desk.list()->setCurrentIndex(model->index(0, 0));
    press(desk.list(), Qt::Key_Down, Qt::AltModifier);
    // The unknown entry changes places with the first t4 and so ends up at position 1; an id that
    // is not in the library can still be moved.
    EXPECT_EQ(desk.entries().at(1), QStringLiteral("nope"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("missing track"));

    desk.open("p2");
    EXPECT_EQ(desk.inspector()->crossfadeValue()->text(), QStringLiteral("0 s"));
    EXPECT_EQ(desk.inspector()->volumeValue()->text(), QStringLiteral("0%"));
    EXPECT_EQ(desk.row("p2")->playButton()->accessibleName(), QStringLiteral("Play "));
    // Shown as 0 s above, yet the record keeps its -1: the limit is applied to the text, not to
    // the data.
    EXPECT_EQ(desk.lib()->playlists->at(1)->crossfadeS, -1.0);
    EXPECT_TRUE(test::accessibilityFaults(desk.window.get()).isEmpty())
        << test::accessibilityFaults(desk.window.get()).join(QLatin1Char('\n')).toStdString();
}

TEST(PlaylistsView, EveryControlHasANameAndARole) {
    PlaylistDesk desk;
    desk.open("p1");
    // A focused row shows its "Edit" button, so that button is present for the check as well.
    desk.section()->rows().front()->setFocus(Qt::TabFocusReason);
    const QStringList faults = test::accessibilityFaults(desk.window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // In fatal mode the tester aborts on the first broken model rule. It stays attached through
    // the removal, the move and the insertion below, which are the changes where row signals
    // easily go wrong.
    QAbstractItemModelTester tester(desk.list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    desk.list()->setCurrentIndex(desk.list()->model()->index(0, 0));
    press(desk.list(), Qt::Key_Delete);
    press(desk.list(), Qt::Key_Down, Qt::AltModifier);
    test::dragOnto(desk.list()->viewport(), kDragMime, payloadText(DragPayload::track(QStringLiteral("t1"))),
                   desk.entryPoint(0, false));
    // Removing t1 leaves t2, t3, t4 with t2 current; moving it down gives t3, t2, t4; the drop on
    // the upper half of the first entry puts t1 in front.
    EXPECT_EQ(desk.entries(), ids({"t1", "t3", "t2", "t4"}));
}

// One long session with no pointer. The few direct calls only set the first focus and fill the
// clipboard.
TEST(PlaylistsView, ANewUserByTheKeyboardAlone) {
    PlaylistDesk desk;
    // Sends the key to whatever has the focus at that moment, so every step depends on where the
    // last one left it. The ASSERT checks on the focus stop the test at the first wrong turn
    // instead of letting later keys hit other controls.
    const auto key = [](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), mods);
    };
    QPushButton* add = desk.sectionAdd("New playlist");
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);

    // Make it and name it.
    key(Qt::Key_Space);
    const QString id = desk.lib()->playlists->back()->id;
    ASSERT_EQ(QApplication::focusWidget(), desk.inspector()->nameField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Harbour"));
    EXPECT_EQ(findById(desk.lib()->playlists, id)->name, QStringLiteral("Harbour"));

    // Fill it from what the library copied, and reorder it.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), desk.list());
    copyPayload(DragPayload::track(QStringLiteral("t2")));
    key(Qt::Key_V, Qt::ControlModifier);
    copyPayload(DragPayload::track(QStringLiteral("t1")));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(findById(desk.lib()->playlists, id)->trackIds, ids({"t2", "t1"}));
    // Moves t1 up, which works only because a paste makes the new entry the current one.
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(findById(desk.lib()->playlists, id)->trackIds, ids({"t1", "t2"}));

    // Play it: it locks; stop it: it opens again.
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), desk.inspector()->playButton());
    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return desk.window->sounding().playlists.contains(id); }, 20000));
    EXPECT_FALSE(desk.inspector()->body()->isEnabled());
    EXPECT_FALSE(desk.inspector()->nameField()->isEnabled());
    // Locking must not take the focus away, or the next Space would not stop the playlist.
    EXPECT_EQ(QApplication::focusWidget(), desk.inspector()->playButton());
    key(Qt::Key_Space);
    // Time is advanced by hand as in stopUntilSilent(), but without sending a stop command, since
    // here the key press has to do that.
    for (int i = 0; i < 200 && desk.window->sounding().playlists.contains(id); ++i) {
        advanceVirtualTime(desk.timers, desk.player.context(), 50);
        QApplication::processEvents();
    }
    ASSERT_FALSE(desk.window->sounding().playlists.contains(id));
    EXPECT_TRUE(desk.inspector()->body()->isEnabled());

    // Delete it, and bring it back.
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), desk.inspector()->deleteButton()->button());
    key(Qt::Key_Space);
    // Asking moves the focus to the confirming button, so a second Space completes the deletion.
    ASSERT_EQ(QApplication::focusWidget(), desk.inspector()->deleteButton()->verbButton());
    key(Qt::Key_Space);
    EXPECT_EQ(findById(desk.lib()->playlists, id), nullptr);
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(findById(desk.lib()->playlists, id), nullptr);
    // The playlist returns with its entries in their reordered state, so undo restores the whole
    // record and not just the name.
    EXPECT_EQ(findById(desk.lib()->playlists, id)->trackIds, ids({"t1", "t2"}));
}
