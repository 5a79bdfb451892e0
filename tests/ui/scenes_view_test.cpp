/*
 * Exercises the scenes part of the desk window at two levels. The first tests call plain functions
 * on small library documents; the later ones build a whole desk, send it synthetic key, mouse and
 * drag events, and read the result back from the store and the widgets. Library edits return a new
 * document instead of changing the old one, so both fixtures keep ids and look the scene up again
 * after an edit. Tests that read pixels or focus need the window shown and its pending events
 * handled first. Where a scene must count as sounding, that state is handed straight to the
 * widgets, and the playhead test uses a fake player and virtual timers.
 */
#include "desk_fixture.h"
#include "support/accessibility_check.h"
#include "support/drag_events.h"
#include "support/fake_player.h"

#include "scenes/scene_inspector.h"
#include "scenes/scene_rules.h"
#include "scenes/scene_tile.h"
#include "scenes/timeline_editor.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/drag.h"
#include "widgets/section_header.h"

#include "library/library_edits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace vorn;
using vorn::test::Desk;

namespace {

// Both events are delivered before this returns, so callers can check the effect on the next line.
// The release goes to the same widget even when the press has moved the focus, so w must outlive
// its own key press.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &up);
}

// Appends to a copy of the track list and puts a new table into the edited document; the table
// that the old document holds stays as it was. The id also forms the file name and the title, so
// "t1" becomes "t1.ogg" and "Title t1", the text that later checks look for.
Doc withTracks(const Doc& doc, const std::vector<std::pair<QString, double>>& tracks) {
    return withDoc(doc, [&](LibraryDocument& d) {
        auto all = d.tracks->all();
        for (const auto& [id, length] : tracks)
            all.push_back(std::make_shared<const Track>(
                Track{id, QStringLiteral("r"), id + QStringLiteral(".ogg"), id, QStringLiteral("Title ") + id, {},
                      length, {}, {}, {}}));
        d.tracks = std::make_shared<const TrackTable>(std::move(all));
    });
}

// A library with tracks t1 (10 s), t2 (5 s), a playlist "Rain" of t1 and one scene.
struct Library {
    Doc doc;
    QString scene;
    QString playlist;
    // The order matters: the track must exist before it goes into the playlist. The ids are made
    // by the edits, so each is read from the back of its list directly after the item is added.
    Library() {
        doc = withTracks(emptyLibrary(), {{QStringLiteral("t1"), 10}, {QStringLiteral("t2"), 5}});
        doc = addPlaylist(doc, QStringLiteral("Rain"));
        playlist = doc->playlists->back()->id;
        doc = insertTrack(doc, playlist, QStringLiteral("t1"), std::nullopt);
        doc = addScene(doc, QStringLiteral("Storm"));
        scene = doc->scenes->back()->id;
    }
    // Searches the current document on each call. A pointer taken before an edit still shows the
    // scene as it was then, so call this again after assigning doc.
    Ptr<Scene> get() const { return findById(doc->scenes, scene); }
    // Needs a scene with at least one lane. The fixture's scene starts without lanes, so a test
    // must call addLane first.
    QString firstLane() const { return get()->lanes->front()->id; }
};

QByteArray payloadOf(const DragPayload& p) { return payloadText(p); }

// The next control that Tab reaches.
QWidget* nextTabStop(QWidget* w) {
    // The focus chain is a ring, so the walk ends when it comes back to w, which is not tested
    // itself. Hidden controls are skipped, which means the answer can change with the focus when a
    // button shows only on a focused tile.
    for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled())
            return n;
    return nullptr;
}

// Counts a signal's emissions.
struct Count {
    int n = 0;
    int size() const { return n; }
    template <typename Sender, typename Signal> Count(Sender* s, Signal signal) {
        // The sender is also the context object, so the connection ends when the sender is
        // destroyed. The lambda keeps the address of this counter, so a Count must stay where it
        // was made and live as long as the signal can fire.
        QObject::connect(s, signal, s, [this] { ++n; });
    }
};

} // namespace

TEST(SceneScale, SpanPixelsAndSteps) {
    // The span is the largest of the set length, the last clip's end and 30 s. For 12 s in 600 px
    // that gives 30 s, 600 / 30 = 20 px per second, and a mark each 5 s, or 100 px. For 45 minutes
    // in 800 px a second takes about 0.3 px, so marks stand 300 s apart, about 89 px.
    const struct {
        double length, lastEnd, width;
        double span, pxPerS, step;
    } cases[] = {
        {12, 12, 600, 30, 20, 5},          // clips ending at 12 s
        {2700, 2700, 800, 2700, 800.0 / 2700, 300}, // 45 minutes
        {10, 40, 600, 40, 15, 5},          // clips past a shorter set length stay in view
        {-5, 0, 800, 30, 800.0 / 30, 5},
    };
    for (const auto& c : cases) {
        const TimelineScale s = timelineScale(c.length, c.lastEnd, c.width);
        EXPECT_DOUBLE_EQ(s.span, c.span) << c.length;
        EXPECT_DOUBLE_EQ(s.pxPerS, c.pxPerS) << c.length;
        EXPECT_DOUBLE_EQ(s.step, c.step) << c.length;
    }
    // Past 600 s the step grows by 600 s, so that marks stay 56 px apart however long the scene.
    for (const double length : {7200.0, 1e6, 1e308}) {
        // For 7200 s in 800 px a second takes 0.111 px, so 56 px need at least 504 s; the next
        // multiple of 600 gives marks about 67 px apart.
        const TimelineScale s = timelineScale(length, 0, 800);
        EXPECT_GE(s.step * s.pxPerS, 56.0) << length;
        EXPECT_EQ(std::fmod(s.step, 600.0), 0.0) << length;
        // 800 / 56 is 14 in whole numbers, and one more mark is allowed for the start, so 15 at
        // most. Without this bound a huge length could ask for an endless list of marks.
        EXPECT_LE(s.marks().size(), 800u / 56u + 1u) << length;
        EXPECT_TRUE(std::isfinite(s.x(1e12)));
        // A time far beyond the span must be held at the right edge, since widget positions are
        // made from this value. The small allowance is for floating-point rounding.
        EXPECT_LE(s.x(1e12), 800.0 + 1e-6);
    }
}

TEST(SceneScale, DropTimeAndPasteTime) {
    // Drop times snap to the nearest half second: 265.2 px at 20 px per second is 13.26 s, which
    // is nearer to 13.5 than to 13.0. A pointer left of the row gives 0, and a quotient too large
    // for a double gives the upper limit instead of infinity.
    EXPECT_DOUBLE_EQ(dropTime(13.26 * 20, 20), 13.5);
    EXPECT_DOUBLE_EQ(dropTime(-40, 20), 0);
    EXPECT_DOUBLE_EQ(dropTime(1e300, 1e-300), kMaxShownS);
    Library lib;
    lib.doc = addLane(lib.doc, lib.scene, NewClip{QStringLiteral("track"), QStringLiteral("t2"), 3.2});
    // t2 lasts 5 s: it ends at 8.2, and a pasted clip lands at 8.5.
    EXPECT_DOUBLE_EQ(pasteTime(*lib.doc, *lib.get()->lanes->front()), 8.5);
}

// The entry has two layers. The outer optional is empty when the text is no number and must be
// ignored; the inner one is empty when the field was cleared, which means that the scene has no
// set length.
TEST(SceneTexts, LengthEntry) {
    using Entry = std::optional<std::optional<double>>;
    // Numbers are held between 1 and 86400, so "-3" gives 1 and "1e9" gives 86400. In this table
    // std::optional<double>() fills the outer layer with an empty inner one, while std::nullopt
    // leaves the outer layer empty; swapping them would change what a case means.
    const struct {
        const char* text;
        Entry entry;
    } cases[] = {
        {"0", std::optional<double>(1)},       {"-3", std::optional<double>(1)},
        {"", std::optional<double>()},         {"  ", std::optional<double>()},
        {"abc", std::nullopt},                 {"1e9", std::optional<double>(86400)},
        {"12.7", std::optional<double>(12.7)}, {"nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthEntry(QString::fromLatin1(c.text)), c.entry) << c.text;
}

TEST(SceneTexts, TileStatusNamesAndShownLevel) {
    Library lib;
    // A new scene has no lanes, so there is nothing to play and the status has no counts or
    // length.
    EXPECT_EQ(tileStatus(*lib.doc, *lib.get(), false), QStringLiteral("Empty"));
    EXPECT_FALSE(canPlay(*lib.get(), false));
    lib.doc = addLane(lib.doc, lib.scene, NewClip{QStringLiteral("track"), QStringLiteral("t1"), 0.0});
    lib.doc = addClip(lib.doc, lib.scene, lib.firstLane(), NewClip{QStringLiteral("track"), QStringLiteral("t2"), 20.0});
    lib.doc = addClip(lib.doc, lib.scene, lib.firstLane(), NewClip{QStringLiteral("track"), QStringLiteral("gone"), 30.0});
    // A clip whose track is not in the library still counts. It adds no length of its own but its
    // start does: t2 ends at 20 + 5 = 25, the missing one starts at 30, so the scene lasts 0:30.
    EXPECT_EQ(tileStatus(*lib.doc, *lib.get(), false), QStringLiteral("1 lane, 3 clips, 0:30"));
    EXPECT_EQ(tileStatus(*lib.doc, *lib.get(), true), QStringLiteral("Playing"));
    EXPECT_EQ(clipNames(*lib.doc, *lib.get()),
              (QStringList{QStringLiteral("Title t1"), QStringLiteral("Title t2"), QStringLiteral("missing")}));
    EXPECT_EQ(laneShownName(*lib.doc, *lib.get()->lanes->front()), QStringLiteral("Title t1"));

    // The level shown is the one that plays.
    Lane lane;
    // This lane is made by hand and belongs to no scene, so its volume can be set to values out of
    // range. With no volume set, a lane that starts with a track shows 0.6.
    lane.clips = std::make_shared<const std::vector<Ptr<Clip>>>(
        std::vector<Ptr<Clip>>{std::make_shared<const Clip>(Clip{QStringLiteral("c"), QStringLiteral("track"),
                                                                  QStringLiteral("t1"), 0, {}})});
    EXPECT_FLOAT_EQ(laneShownLevel(*lib.doc, lane), 0.6);
    // A set volume wins over the defaults but is held between 0 and 1, so 3 shows as 1 and -1 as
    // 0.
    lane.volume = 3;
    EXPECT_FLOAT_EQ(laneShownLevel(*lib.doc, lane), 1.0);
    lane.volume = -1;
    EXPECT_FLOAT_EQ(laneShownLevel(*lib.doc, lane), 0.0);
    // With the lane's own volume gone, a playlist lane falls back to the playlist's volume, here
    // 0.3. Once that playlist is deleted the reference leads nowhere and the level becomes 0.8,
    // not the 0.6 of a track lane.
    lane.volume.reset();
    lib.doc = updatePlaylist(lib.doc, lib.playlist, {.volume = 0.3});
    lane.clips = std::make_shared<const std::vector<Ptr<Clip>>>(std::vector<Ptr<Clip>>{std::make_shared<const Clip>(
        Clip{QStringLiteral("c"), QStringLiteral("playlist"), lib.playlist, 0, {}})});
    EXPECT_FLOAT_EQ(laneShownLevel(*lib.doc, lane), 0.3);
    lib.doc = deletePlaylist(lib.doc, lib.playlist);
    EXPECT_FLOAT_EQ(laneShownLevel(*lib.doc, lane), 0.8);
}

TEST(SceneDrops, RulesByTargetPayloadAndSounding) {
    Library lib;
    lib.doc = addLane(lib.doc, lib.scene, NewClip{QStringLiteral("playlist"), lib.playlist, 0.0});
    // The reference is good only while a document holds this scene. lib.doc is not assigned again
    // in this test, so it stays valid to the end.
    const Scene& scene = *lib.get();
    const DragPayload track = DragPayload::track(QStringLiteral("t2"));
    const DragPayload pad = DragPayload::pad(QStringLiteral("p1"), QStringLiteral("t2"));
    const DragPayload item = DragPayload::playlistItem(lib.playlist, 0, QStringLiteral("t2"));
    const DragPayload known = DragPayload::playlist(lib.playlist);
    // A second document, so that "Wind" exists in the library while the scene has a lane for
    // "Rain" only. The rules below are asked with this document, or the fresh playlist would count
    // as missing.
    Doc other = addPlaylist(lib.doc, QStringLiteral("Wind"));
    const DragPayload fresh = DragPayload::playlist(other->playlists->back()->id);
    const DragPayload gone = DragPayload::track(QStringLiteral("nope"));
    // taken says whether dropEdit returns an edit at all. newLane is compared only for those that
    // are taken, so its value in the refused rows has no effect.
    const struct {
        DropTarget target;
        const DragPayload* payload;
        bool sounding;
        bool taken;
        bool newLane;
    } cases[] = {
        {DropTarget::Tile, &track, false, true, true},
        {DropTarget::Tile, &pad, false, true, true},
        {DropTarget::Tile, &item, false, true, true},
        {DropTarget::Tile, &fresh, false, true, true},
        {DropTarget::Tile, &known, false, false, false}, // already a lane
        {DropTarget::Tile, &track, true, false, false},
        {DropTarget::Tile, &gone, false, false, false},
        {DropTarget::NewLane, &fresh, false, true, true},
        {DropTarget::NewLane, &known, false, false, false},
        {DropTarget::NewLane, &pad, false, true, true},
        {DropTarget::NewLane, &track, true, false, false},
        {DropTarget::TrackLane, &track, false, true, false},
        {DropTarget::TrackLane, &item, false, true, false},
        {DropTarget::TrackLane, &fresh, false, false, false},
        {DropTarget::TrackLane, &track, true, false, false},
        {DropTarget::PlaylistLane, &track, false, false, false},
        {DropTarget::PlaylistLane, &fresh, false, false, false},
    };
    for (const auto& c : cases) {
        // 13.26 is not on the half-second grid, which shows that dropEdit passes the time on as it
        // is; the snapping belongs to dropTime. A tile has no time axis, so a clip dropped there
        // starts at 0.
        const auto edit = dropEdit(*other, scene, c.target, *c.payload, c.sounding, 13.26);
        EXPECT_EQ(edit.has_value(), c.taken) << int(c.target) << " " << c.payload->kind.toStdString();
        if (edit) {
            EXPECT_EQ(edit->newLane, c.newLane);
            EXPECT_DOUBLE_EQ(*edit->clip.at, c.target == DropTarget::Tile ? 0.0 : 13.26);
        }
    }
    // The inspector offers only playlists that are not yet a lane.
    const auto offered = playlistsToAdd(*other, scene);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.front()->name, QStringLiteral("Wind"));
}

TEST(SceneTiles, StatusPlayStopAndEmptyTilesStillTakeDrops) {
    Desk desk;
    desk.show();
    Library lib;
    desk.store->setLib(withTracks(desk.lib(), {{QStringLiteral("t1"), 10}, {QStringLiteral("t2"), 5}}));
    desk.edits().newScene();
    desk.edits().select(QStringLiteral("scene"), QString());
    auto* tile = desk.window->findChild<SceneTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->statusText(), QStringLiteral("Empty"));
    // Qt sends no key, mouse or drop events to a disabled widget, so an empty tile has to stay
    // enabled to accept a drop. That it cannot play is told to assistive tools through the
    // accessible state alone, and the tile itself must ignore the Return key.
    EXPECT_TRUE(tile->isEnabled());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(tile)->state().disabled);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tile)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name), QStringLiteral("Play New scene"));
    Count plays(tile, &SceneTile::toggleRequested);
    press(tile, Qt::Key_Return);
    EXPECT_EQ(plays.size(), 0);

    // Dropping a track on the empty tile makes a lane; the tile can play then.
    const auto out = test::dragOnto(tile, kDragMime, payloadOf(DragPayload::track(QStringLiteral("t1"))));
    EXPECT_TRUE(out.dropAccepted);
    // Read after the drop, because the scene of the earlier document still has no lanes. The same
    // pointer is handed back to the tile further down.
    const auto scene = desk.lib()->scenes->back();
    ASSERT_EQ(scene->lanes->size(), 1u);
    EXPECT_EQ(scene->lanes->front()->clips->front()->refId, QStringLiteral("t1"));
    // With a single clip the status leaves out the clip count and gives just the lanes and the
    // length, the 10 s of t1.
    EXPECT_EQ(tile->statusText(), QStringLiteral("1 lane, 0:10"));
    EXPECT_EQ(tile->clipLine(), QStringLiteral("Title t1"));
    // Each line keeps its whole height, descenders and all, within the tile.
    QApplication::processEvents();
    for (const char* line : {"tileName", "tileStatus", "tileClips"}) {
        auto* label = tile->findChild<QLabel*>(QLatin1String(line));
        ASSERT_NE(label, nullptr) << line;
        EXPECT_GE(label->height(), label->fontMetrics().height()) << line;
        // The label must end at least 16 px above the tile's bottom, so a larger font or one more
        // line fails here instead of being cut off on screen.
        EXPECT_LE(label->geometry().bottom(), tile->height() - 16) << line;
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(tile)->state().disabled);
    press(tile, Qt::Key_Space);
    EXPECT_EQ(plays.size(), 1);

    // Sounding: the tile stops, reads "Playing", refuses payloads and still takes pictures.
    tile->setScene(desk.lib(), scene, true, false);
    EXPECT_EQ(tile->statusText(), QStringLiteral("Playing"));
    EXPECT_EQ(tile->spokenLabel(), QStringLiteral("Stop New scene"));
    EXPECT_FALSE(test::dragOnto(tile, kDragMime, payloadOf(DragPayload::track(QStringLiteral("t2")))).enterAccepted);
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("p.png")));
    // Pictures come as file URLs, not as the desk's own drag type. That is how the tile can tell
    // them apart and accept them while it refuses tracks.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("p.png")))});
    Count pictures(tile, &SceneTile::pictureDropped);
    EXPECT_TRUE(test::dragOnto(tile, files).dropAccepted);
    EXPECT_EQ(pictures.size(), 1);
    press(tile, Qt::Key_Return); // a sounding tile toggles too: the desk's commands stop it
    // Two are the Space press before the scene sounded and this Return. The Return on the empty
    // tile at the start added none.
    EXPECT_EQ(plays.size(), 2);
}

TEST(SceneTiles, DoubleClickSelectsWithoutPlayingAgain) {
    Desk desk;
    desk.show();
    desk.store->setLib(withTracks(desk.lib(), {{QStringLiteral("t1"), 10}}));
    desk.edits().newScene();
    // The tile needs a clip, because an empty one sends no toggle and the count below would stay
    // at 0.
    desk.edits().addToTarget(QStringLiteral("t1"));
    desk.edits().select(QStringLiteral("scene"), QString());
    auto* tile = desk.window->findChild<SceneTile*>();
    Count toggles(tile, &SceneTile::toggleRequested);
    const QPointF at(30, 30);
    const auto mouse = [&](QEvent::Type type) {
        // In Qt, buttons() holds the state after the event, so a release has no button in it
        // although button() still names the left one.
        QMouseEvent e(type, at, tile->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &e);
    };
    mouse(QEvent::MouseButtonPress);
    mouse(QEvent::MouseButtonRelease);
    // Qt sends the second press of a double click as its own event type, so the sequence is press,
    // release, double click, release. The tile has to treat the last release as part of the
    // selection, or the scene would start and stop again at once.
    mouse(QEvent::MouseButtonDblClick);
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(toggles.size(), 1);
    EXPECT_EQ(desk.edits().selection().id, desk.lib()->scenes->back()->id);
}

TEST(SceneTiles, OneTabStopThenEditAndNamedControls) {
    Desk desk;
    desk.show();
    desk.edits().newScene();
    desk.edits().newScene();
    desk.edits().select(QStringLiteral("scene"), QString());
    const auto tiles = desk.window->findChildren<SceneTile*>();
    ASSERT_EQ(tiles.size(), 2);
    auto* first = desk.window->findChild<SceneTile*>();
    // Tab comes to the tiles from the section's "New scene", and goes on to the next section.
    QPushButton* add = desk.sectionAdd("New scene");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(nextTabStop(add), first);
    // A third scene, and the first tile still follows "New scene".
    desk.edits().newScene();
    desk.edits().select(QStringLiteral("scene"), QString());
    EXPECT_EQ(nextTabStop(add), first);
    desk.edits().deleteScene(desk.lib()->scenes->back()->id);
    // The list was taken while there were two scenes. It is still usable because adding and
    // deleting the third scene leaves the widgets of the other two in place.
    tiles.back()->setFocus(Qt::TabFocusReason);
    press(tiles.back(), Qt::Key_Tab);
    // Sent to whatever has the focus now: the first Tab went from the tile to its "Edit", so
    // sending this one to the tile again would test the wrong step.
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(),
              desk.window->findChild<QWidget*>(QStringLiteral("playlists"))->findChild<SectionHeader*>())
        << "After the last tile's Edit, Tab goes to the playlists' header";
    first->setFocus(Qt::TabFocusReason);
    // Focused, the tile shows its "Edit", reached by Tab; then the next tile.
    EXPECT_TRUE(first->editButton()->isVisible());
    EXPECT_EQ(nextTabStop(first), first->editButton());
    first->editButton()->click();
    EXPECT_EQ(desk.edits().selection().id, first->sceneId());
    EXPECT_EQ(first->editButton()->accessibleName(), QStringLiteral("Edit New scene"));
    EXPECT_THAT(test::accessibilityFaults(desk.window.get()), testing::IsEmpty());
}

namespace {

// A desk with tracks t1 (10 s) and t2 (5 s), a playlist "Rain" and a selected
// scene "Storm" of one lane holding t1 at 0 and t2 at 20.
struct SceneDesk {
    Desk desk;
    QString scene;
    QString lane;
    // Edits go through the desk's own commands, so the window follows as it would in use. The
    // resize and the event round at the end settle the layout; without them the pixel positions
    // and the scale that the tests read would not be final.
    SceneDesk() {
        desk.show();
        Doc doc = withTracks(desk.lib(), {{QStringLiteral("t1"), 10}, {QStringLiteral("t2"), 5}});
        doc = addPlaylist(doc, QStringLiteral("Rain"));
        desk.store->setLib(doc);
        desk.edits().newScene();
        scene = desk.lib()->scenes->back()->id;
        desk.edits().updateScene(scene, {.name = QStringLiteral("Storm")});
        desk.edits().addLane(scene, NewClip{QStringLiteral("track"), QStringLiteral("t1"), 0.0});
        lane = get()->lanes->front()->id;
        desk.edits().addClip(scene, lane, NewClip{QStringLiteral("track"), QStringLiteral("t2"), 20.0});
        desk.window->resize(1280, 800);
        QApplication::processEvents();
    }
    // Looks in the store's current library, so the answer follows each edit, including those made
    // by the widgets.
    Ptr<Scene> get() const { return findById(desk.lib()->scenes, scene); }
    TimelineEditor* timeline() const { return desk.window->findChild<TimelineEditor*>(); }
    SceneInspector* inspector() const { return desk.window->findChild<SceneInspector*>(); }
    // The index follows the stored order of the clips in the first lane, which is the order of
    // adding and not of time. A wrong index throws instead of reading past the end.
    double at(int clip) const { return get()->lanes->front()->clips->at(clip)->at; }
};

} // namespace

TEST(Timeline, LengthField) {
    SceneDesk s;
    LengthField* field = s.timeline()->lengthField();
    EXPECT_EQ(field->text(), QString());
    // With no set length the field stays empty and offers the automatic one as a hint: the last
    // clip starts at 20 and lasts 5 s.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("25"));
    EXPECT_EQ(s.timeline()->lengthSuffix()->text(), QStringLiteral("auto 0:25"));
    const struct {
        const char* typed;
        std::optional<double> length;
    } cases[] = {{"0", 1.0}, {"-3", 1.0}, {"40", 40.0}, {"abc", 40.0}, {"1e9", 86400.0}, {"", std::nullopt}};
    for (const auto& c : cases) {
        field->setText(QString::fromLatin1(c.typed));
        // setText does not send editingFinished, so the signal is sent by hand; the new length is
        // written on it.
        Q_EMIT field->editingFinished();
        EXPECT_EQ(s.get()->lengthS, c.length) << c.typed;
    }
    EXPECT_EQ(s.timeline()->lengthSuffix()->text(), QStringLiteral("auto 0:25"));
    field->setText(QStringLiteral("12"));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(s.timeline()->lengthSuffix()->text(), QStringLiteral("s"));
    // Clips past the set length stay in view: the span reaches the last clip's end.
    EXPECT_DOUBLE_EQ(s.timeline()->scale().span, 30);
}

TEST(Timeline, ClipKeysMoveAndRemoveInLaneThenTimeOrder) {
    SceneDesk s;
    const QList<ClipBlock*> clips = s.timeline()->clips();
    ASSERT_EQ(clips.size(), 2);
    EXPECT_DOUBLE_EQ(clips[0]->at(), 0);
    EXPECT_EQ(clips[0]->accessibleName(), QStringLiteral("Title t1 at 0:00"));
    clips[0]->setFocus(Qt::TabFocusReason);
    press(clips[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clips[1]);
    press(clips[1], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), clips[0]);
    // A clip cannot go below 0, so Left has no effect here. Right moves by 1 s and with Shift by
    // 10 s, which gives 0, 10 and then 11.
    press(clips[0], Qt::Key_Left);
    EXPECT_DOUBLE_EQ(s.at(0), 0);
    press(clips[0], Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(s.at(0), 10);
    press(clips[0], Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s.at(0), 11);
    // If a move built a new block, the keyboard focus would be lost after one key press and the
    // next arrow would go nowhere.
    EXPECT_EQ(s.timeline()->clips()[0], clips[0]); // the same widget, kept by id
    press(clips[0], Qt::Key_Delete);
    ASSERT_EQ(s.get()->lanes->front()->clips->size(), 1u);
    EXPECT_EQ(s.get()->lanes->front()->clips->front()->refId, QStringLiteral("t2"));

    // The remove cross comes with the focus, named for the clip, and removes it.
    ClipBlock* left = s.timeline()->clips()[0];
    left->setFocus(Qt::TabFocusReason);
    ASSERT_NE(left->removeButton(), nullptr);
    EXPECT_TRUE(left->removeButton()->isVisible());
    EXPECT_TRUE(left->removeButton()->accessibleName().startsWith(QStringLiteral("Remove Title t2 from ")));
    left->removeButton()->click();
    // Taking out the last clip may leave an empty lane or remove the lane as well; both outcomes
    // pass.
    EXPECT_TRUE(s.get()->lanes->empty() || s.get()->lanes->front()->clips->empty());
}

TEST(Timeline, TabGoesThroughTheLanesOnceAroundTheWholeWindow) {
    SceneDesk s;
    // A second lane, its clip added before the first lane's so that widget
    // order and time order differ.
    s.desk.edits().addClip(s.scene, s.lane, NewClip{QStringLiteral("track"), QStringLiteral("t1"), 8.0});
    s.desk.edits().addLane(s.scene, NewClip{QStringLiteral("track"), QStringLiteral("t2"), 3.0});
    QApplication::processEvents();
    TimelineEditor* tl = s.timeline();
    QList<QWidget*> expected;
    // keyOrder starts with the close button. Hidden and disabled controls are left out because Tab
    // skips them, and comparing with the full list would fail for no good reason.
    for (QWidget* w : tl->keyOrder())
        if (w->isVisibleTo(w->window()) && w->isEnabled())
            expected << w;
    ASSERT_EQ(tl->clips().size(), 4);

    // Once round the window from the close button, by Tab and then by Backtab.
    for (const bool forward : {true, false}) {
        tl->closeButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen;
        // The bound turns a focus loop that misses the close button into a failed check instead of
        // a test that never ends.
        for (int i = 0; i < 2000; ++i) {
            press(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
            if (QApplication::focusWidget() == tl->closeButton())
                break;
            seen << QApplication::focusWidget();
        }
        ASSERT_EQ(QApplication::focusWidget(), tl->closeButton()) << "Tab never came back";
        // Backtab meets the same controls from the other end, so turning the list round lets the
        // checks below serve both directions.
        if (!forward)
            std::reverse(seen.begin(), seen.end());
        // Before the timeline: the section's "New scene", the tile, its "Edit" and the length.
        auto* tile = s.desk.window->findChild<SceneTile*>();
        ASSERT_GE(seen.size(), 4);
        EXPECT_EQ(seen.mid(seen.size() - 3), (QList<QWidget*>{tile, tile->editButton(), tl->lengthField()}));
        EXPECT_EQ(seen[seen.size() - 4]->accessibleName(), QStringLiteral("New scene"));
        // Every lane control once, in lane order and then time order, right after the close button.
        const QList<QWidget*> lanes = seen.mid(0, expected.size() - 1);
        EXPECT_EQ(lanes, expected.mid(1)) << (forward ? "Tab" : "Backtab");
        for (QWidget* w : expected)
            EXPECT_EQ(seen.count(w), w == tl->closeButton() ? 0 : 1);
    }
    // Time order inside a lane: the clip at 8 s comes before the one at 20 s.
    const QList<ClipBlock*> clips = tl->clips();
    // The four clips come as 0, 8 and 20 s of the first lane, then 3 s of the second. The lane
    // comes before the time, or the clip at 3 s would be second.
    EXPECT_LT(expected.indexOf(clips[1]), expected.indexOf(clips[2]));
    EXPECT_DOUBLE_EQ(clips[1]->at(), 8);
}

TEST(Timeline, PointerDragWritesOnceOnReleaseAndBlocksSitAtTheirTime) {
    SceneDesk s;
    TimelineEditor* tl = s.timeline();
    ClipBlock* block = tl->clips()[1];
    // Stays correct after the drag too: the last end goes from 25 to 30 s, and the span is 30 s in
    // both cases.
    const double pps = tl->scale().pxPerS;
    ASSERT_GT(pps, 0);
    EXPECT_EQ(block->x(), int(std::lround(20 * pps)));
    int writes = 0;
    Doc last = s.desk.lib();
    auto sub = s.desk.store->subscribe([&](const StoreState& st) {
        // The store also reports changes that leave the library alone, such as a selection, so a
        // write is counted only when the document is a different one.
        if (st.lib != last) {
            last = st.lib;
            ++writes;
        }
    });
    const auto mouse = [&](QEvent::Type type, double dx) {
        const QPointF local(5 + dx, 10);
        QMouseEvent e(type, local, QPointF(1000 + dx, 500), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(block, &e);
    };
    mouse(QEvent::MouseButtonPress, 0);
    // Five moves of one second each. The block follows the pointer but the library must not change
    // yet, or a single drag would leave many edits behind.
    for (int step = 1; step <= 5; ++step)
        mouse(QEvent::MouseMove, step * pps);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(block->isDragged());
    // Far to the left: the clip stops at 0.
    mouse(QEvent::MouseMove, -100 * pps);
    // The distance counts from the press, not from the point where the clip was stopped: 20 + 5 =
    // 25. Adding up single moves from the stop at 0 would give 105 instead.
    mouse(QEvent::MouseMove, 5 * pps);
    mouse(QEvent::MouseButtonRelease, 5 * pps);
    EXPECT_EQ(writes, 1);
    EXPECT_DOUBLE_EQ(s.at(1), 25);

    // In a picture of the editor, the block's left edge stands at at × pixels per second.
    const QImage picture = tl->grab().toImage();
    // Both points are mapped into the editor and subtracted, which takes out the width of whatever
    // stands left of the row.
    const QPoint edge = block->mapTo(tl, QPoint(0, block->height() / 2));
    const QPoint rowOrigin = block->parentWidget()->mapTo(tl, QPoint(0, 0));
    EXPECT_EQ(edge.x() - rowOrigin.x(), int(std::lround(25 * pps)));
    // The picture is in device pixels and the mapped point is not, so it has to be scaled or the
    // wrong spot is read on a dense screen. Three pixels left of the edge the row is empty, as the
    // other clip ends at 10 s.
    const QColor drawn = picture.pixelColor(edge * picture.devicePixelRatio());
    const QColor background = picture.pixelColor((edge - QPoint(3, 0)) * picture.devicePixelRatio());
    EXPECT_NE(drawn, background);
}

TEST(Timeline, TheLockDisablesEditsAndRefusesDropsButNotPictures) {
    SceneDesk s;
    TimelineEditor* tl = s.timeline();
    // The third argument is the lock. The editor and the inspector are separate widgets and each
    // has to be told.
    tl->setScene(s.desk.lib(), s.get(), true);
    s.inspector()->setScene(s.desk.lib(), s.get(), true);
    EXPECT_EQ(tl->status()->text(), QStringLiteral("Playing. Stop the scene to make changes."));
    LaneHeader* header = tl->laneHeaders().front();
    EXPECT_FALSE(header->nameField()->isEnabled());
    EXPECT_TRUE(header->level()->isEnabled()); // a level is no shape: it moves while the scene sounds
    EXPECT_FALSE(tl->lengthField()->isEnabled());
    EXPECT_FALSE(tl->clips().front()->isEnabled());
    // The rows stay enabled, and the drop rules refuse.
    TimeRow* row = tl->laneRows().front();
    // A disabled row would get no drag events at all, so the refusal has to come from the drop
    // rules that look at the sounding state.
    EXPECT_TRUE(row->isEnabled());
    // A lane's row lists its clips; the new-lane row is a drop area, not a list.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::List);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tl->newLaneRow())->role(), QAccessible::Section);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tl->newLaneRow())->text(QAccessible::Name), QStringLiteral("New lane"));
    const auto track = payloadOf(DragPayload::track(QStringLiteral("t2")));
    EXPECT_FALSE(test::dragOnto(row, kDragMime, track).enterAccepted);
    EXPECT_FALSE(test::dragOnto(tl->newLaneRow(), kDragMime, track).enterAccepted);
    EXPECT_FALSE(s.inspector()->body()->isEnabled());
    EXPECT_FALSE(s.inspector()->nameField()->isEnabled());
    EXPECT_TRUE(s.inspector()->status()->isVisibleTo(s.inspector()));

    // Silent again: a track dropped about 13.4 s into the lane's row lands at 13.5 s (the
    // pointer stands on whole pixels, so the exact 13.26 s case is in the drop-time test).
    tl->setScene(s.desk.lib(), s.get(), false);
    const int x = int(std::lround(13.4 * tl->scale().pxPerS));
    EXPECT_TRUE(test::dragOnto(row, kDragMime, track, QPoint(x, 10)).dropAccepted);
    ASSERT_EQ(s.get()->lanes->front()->clips->size(), 3u);
    // The new clip is last in the stored list although the one at 20 s is later in time. Stored
    // order is the order of adding; the editor sorts by time for display and for Tab.
    EXPECT_DOUBLE_EQ(s.get()->lanes->front()->clips->back()->at, 13.5);
    // The new-lane row makes a lane of a playlist; the same playlist again adds nothing.
    const auto rain = payloadOf(DragPayload::playlist(s.desk.lib()->playlists->front()->id));
    EXPECT_TRUE(test::dragOnto(tl->newLaneRow(), kDragMime, rain).dropAccepted);
    EXPECT_EQ(s.get()->lanes->size(), 2u);
    EXPECT_FALSE(test::dragOnto(tl->newLaneRow(), kDragMime, rain).enterAccepted);
    // A playlist lane's row takes nothing.
    EXPECT_FALSE(test::dragOnto(tl->laneRows()[1], kDragMime, track).enterAccepted);
}

TEST(SceneInspectorPanel, SummaryPictureLanesAndDelete) {
    SceneDesk s;
    SceneInspector* in = s.inspector();
    ASSERT_TRUE(in->isVisible());
    EXPECT_EQ(in->summary()->text(), QStringLiteral("1 lane, 2 clips, 0:25. Levels, Repeat and the clips are on the "
                                                    "timeline under the scenes."));
    EXPECT_EQ(in->playButton()->accessibleName(), QStringLiteral("Play Storm"));
    EXPECT_FALSE(in->removePicture()->isVisibleTo(in));
    // "Rain" is not a lane yet, so it is offered. The click makes it one, and the button goes
    // because a playlist can be a lane of a scene only once.
    ASSERT_EQ(in->playlistButtons().size(), 1);
    EXPECT_EQ(in->playlistButtons().front()->text(), QStringLiteral("Rain"));
    in->playlistButtons().front()->click();
    EXPECT_EQ(s.get()->lanes->size(), 2u);
    EXPECT_TRUE(in->playlistButtons().isEmpty());

    // Removing a picture gives the name's colour back.
    Icon picture;
    picture.image = QStringLiteral("data:image/png;base64,AAAA");
    s.desk.edits().updateScene(s.scene, {.icon = picture});
    ASSERT_TRUE(in->removePicture()->isVisibleTo(in));
    in->removePicture()->click();
    EXPECT_FALSE(s.get()->icon.image);
    // The colour is worked out from the scene's name, so nothing about it has to be remembered
    // while a picture is set.
    EXPECT_EQ(s.get()->icon.color, nameColour(QStringLiteral("Storm")));

    EXPECT_EQ(in->deleteButton()->button()->accessibleName(), QStringLiteral("Delete scene Storm"));
    EXPECT_THAT(test::accessibilityFaults(s.desk.window.get()), testing::IsEmpty());
    // Deleting takes two clicks: the first opens the question and the second, on the verb, carries
    // it out.
    in->deleteButton()->button()->click();
    in->deleteButton()->verbButton()->click();
    EXPECT_TRUE(s.desk.lib()->scenes->empty());
    EXPECT_FALSE(s.desk.window->inspectorShown());
    // The editor is hidden and not destroyed when its scene goes, which is why it can still be
    // found here.
    EXPECT_FALSE(s.timeline()->isVisible());
}

TEST(Timeline, BadInputNeitherCrashesNorHangs) {
    SceneDesk s;
    // Huge and odd lengths, a clip far away, a lane volume out of range, missing items, markup.
    for (const double length : {1e308, -5.0, 0.25}) {
        // Written straight into the document, past the edit commands, to see how the widgets cope
        // with such values. The parts are shared and read-only, so each level on the way down to
        // the clip is copied, changed and put back into its parent.
        s.desk.store->setLib(withDoc(s.desk.lib(), [&](LibraryDocument& d) {
            auto scenes = *d.scenes;
            auto scene = std::make_shared<Scene>(*scenes.back());
            scene->lengthS = length;
            scene->name = QStringLiteral("<b>Storm</b>");
            auto lanes = *scene->lanes;
            auto lane = std::make_shared<Lane>(*lanes.front());
            lane->volume = 3;
            auto clips = *lane->clips;
            clips.push_back(std::make_shared<const Clip>(
                Clip{QStringLiteral("far"), QStringLiteral("track"), QStringLiteral("gone"), 1e12, {}}));
            lane->clips = std::make_shared<const std::vector<Ptr<Clip>>>(clips);
            lanes.front() = lane;
            scene->lanes = std::make_shared<const std::vector<Ptr<Lane>>>(lanes);
            scenes.back() = scene;
            d.scenes = std::make_shared<const std::vector<Ptr<Scene>>>(scenes);
        }));
        QApplication::processEvents();
        EXPECT_LE(s.timeline()->scale().marks().size(), size_t(s.timeline()->timeWidth() / 56 + 1));
        EXPECT_EQ(s.timeline()->laneHeaders().front()->percent()->text(), QStringLiteral("100%"));
        const ClipBlock* far = s.timeline()->clip(QStringLiteral("far"));
        ASSERT_NE(far, nullptr);
        EXPECT_TRUE(far->isMissing());
        // A clip at 1e12 s has to be placed within the row, since the plain product of time and
        // scale would not fit a widget's whole-number position.
        EXPECT_LE(far->x(), s.timeline()->timeWidth());
        // Forces the editor to paint, so that trouble in the drawing code shows up as well as
        // trouble in the layout.
        s.timeline()->grab();
    }
    // The tags must come out as plain characters: a scene name is text from the user and not
    // markup.
    EXPECT_EQ(s.desk.window->findChild<SceneTile*>()->spokenLabel(), QStringLiteral("Play <b>Storm</b>"));
}

TEST(Timeline, SixtyLanesAndFiveHundredClipsInALane) {
    SceneDesk s;
    s.desk.store->setLib(withDoc(s.desk.lib(), [&](LibraryDocument& d) {
        auto scenes = *d.scenes;
        auto scene = std::make_shared<Scene>(*scenes.back());
        std::vector<Ptr<Lane>> lanes;
        for (int l = 0; l < 60; ++l) {
            std::vector<Ptr<Clip>> clips;
            // The first lane gets 500 clips and the other 59 one each, 559 in all. The clips are 5
            // s apart and t2 lasts 5 s, so the last one starts at 2495 s and ends at 2500 s, shown
            // as 41:40.
            const int count = l == 0 ? 500 : 1;
            for (int c = 0; c < count; ++c)
                clips.push_back(std::make_shared<const Clip>(Clip{QStringLiteral("c%1-%2").arg(l).arg(c),
                                                                  QStringLiteral("track"), QStringLiteral("t2"),
                                                                  c * 5.0, {}}));
            lanes.push_back(std::make_shared<const Lane>(
                Lane{QStringLiteral("l%1").arg(l), {}, {}, {}, std::make_shared<const std::vector<Ptr<Clip>>>(clips), {}}));
        }
        scene->lanes = std::make_shared<const std::vector<Ptr<Lane>>>(lanes);
        scenes.back() = scene;
        d.scenes = std::make_shared<const std::vector<Ptr<Scene>>>(scenes);
    }));
    QApplication::processEvents();
    TimelineEditor* tl = s.timeline();
    EXPECT_EQ(tl->laneHeaders().size(), 60);
    const QList<ClipBlock*> clips = tl->clips();
    ASSERT_EQ(clips.size(), 559);
    EXPECT_EQ(s.desk.window->findChild<SceneTile*>()->statusText(), QStringLiteral("60 lanes, 559 clips, 41:40"));
    // The last clip of the long lane is reached in time order and Tab goes on to the next lane.
    ClipBlock* last = tl->clip(QStringLiteral("c0-499"));
    ASSERT_NE(last, nullptr);
    // Counting from 0, entry 499 is the end of the first lane. A sort by text would put "c0-499"
    // elsewhere, as "c0-5" comes after it.
    EXPECT_EQ(clips[499], last);
    last->setFocus(Qt::TabFocusReason);
    press(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tl->laneHeaders()[1]->nameField());
    EXPECT_FALSE(tl->grab().isNull());
}

// A library edit the scenes do not show leaves the tiles as they are; a new
// look restyles them.
TEST(SceneTiles, UnrelatedEditsLeaveTilesAloneAndANewLookRestylesThem) {
    SceneDesk s;
    auto* tile = s.desk.window->findChild<SceneTile*>();
    auto* status = tile->findChild<QLabel*>(QStringLiteral("tileStatus"));
    ASSERT_NE(status, nullptr);
    struct StyleCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // Counts only style changes and returns false, so the label still gets the event and
            // restyles itself.
            n += e->type() == QEvent::StyleChange;
            return false;
        }
    } styled;
    status->installEventFilter(&styled);
    s.desk.store->setLib(addPlaylist(s.desk.lib(), QStringLiteral("Market")));
    // t2 is used by the scene, but this edit changes only the new playlist. Restyling the tiles on
    // any library change would be seen here.
    s.desk.store->setLib(insertTrack(s.desk.lib(), s.desk.lib()->playlists->back()->id, QStringLiteral("t2"),
                                     std::nullopt));
    QApplication::processEvents();
    EXPECT_EQ(styled.n, 0);

    applyTheme(QStringLiteral("contrast"));
    EXPECT_GT(styled.n, 0);
    // tokenColor gives the colour of the theme in force, so the same check proves two different
    // colours here and after the next change.
    EXPECT_TRUE(status->styleSheet().contains(tokenColor(Token::InkMuted).name()));
    applyTheme(QStringLiteral("console"));
    EXPECT_TRUE(status->styleSheet().contains(tokenColor(Token::InkMuted).name()));

    // A track of the scene renamed: the clip line follows.
    s.desk.store->setLib(withDoc(s.desk.lib(), [](LibraryDocument& d) {
        auto all = d.tracks->all();
        // The loop variable is a reference to the pointer in the list, so assigning to it swaps
        // the entry. The track itself is read-only and may be shared with the older document,
        // which is why a copy is renamed.
        for (auto& t : all)
            if (t->id == QLatin1String("t2")) {
                auto renamed = std::make_shared<Track>(*t);
                renamed->title = QStringLiteral("Thunder");
                t = renamed;
            }
        d.tracks = std::make_shared<const TrackTable>(std::move(all));
    }));
    QApplication::processEvents();
    EXPECT_EQ(tile->clipLine(), QStringLiteral("Title t1, Thunder"));
}

// Every theme at both window sizes paints the open scene with no unnamed
// control; with VORN_SHOTS set to a folder, the pictures are kept there.
TEST(ScenesView, PaintsInEveryThemeAndSize) {
    SceneDesk s;
    // Adds a playlist lane next to the track lane, so that both kinds are painted in each picture.
    s.desk.edits().addLane(s.scene, NewClip{QStringLiteral("playlist"), s.desk.lib()->playlists->front()->id, 12.0});
    s.desk.edits().newScene();
    // A new scene takes the selection, so the fuller one is selected again before any picture is
    // taken.
    s.desk.edits().select(QStringLiteral("scene"), s.scene);
    // Gives an empty string when the variable is not set, and then no file is written. The folder
    // must exist already, as saving an image does not create one.
    const QString shots = qEnvironmentVariable("VORN_SHOTS");
    for (const Theme& theme : themes()) {
        applyTheme(theme.id);
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            s.desk.window->resize(size);
            QApplication::processEvents();
            const QImage picture = s.desk.window->grab().toImage();
            EXPECT_FALSE(picture.isNull());
            if (!shots.isEmpty())
                picture.save(QStringLiteral("%1/scenes-%2-%3.png").arg(shots, theme.id).arg(size.width()));
        }
    }
    // The theme outlives this window, so it is set back for the tests that run after this one.
    applyTheme(QStringLiteral("console"));
    EXPECT_THAT(test::accessibilityFaults(s.desk.window.get()), testing::IsEmpty());
    // Locked while it sounds.
    s.timeline()->setScene(s.desk.lib(), s.get(), true);
    s.inspector()->setScene(s.desk.lib(), s.get(), true);
    s.desk.window->findChild<SceneTile*>()->setScene(s.desk.lib(), s.get(), true, true);
    const QImage locked = s.desk.window->grab().toImage();
    EXPECT_FALSE(locked.isNull());
    if (!shots.isEmpty())
        locked.save(shots + QStringLiteral("/scenes-locked.png"));
}

TEST(Timeline, ThePlayheadFollowsItsOwnSceneWhateverTheOthersAreCalled) {
    // Scenes "a" and "a-b": the lane rows of "a-b" are no lanes of "a".
    SceneDesk s;
    Doc doc = s.desk.lib();
    const Ptr<Scene> storm = s.get();
    // Both copies keep the lane ids of "Storm", so the scene id is the one thing that tells their
    // lanes apart. As "a" is also the beginning of "a-b", comparing only the first characters of a
    // key would mix them up.
    const auto renamed = [&](const char* id) {
        auto scene = edit(storm);
        scene->id = QString::fromLatin1(id);
        return Ptr<Scene>(scene);
    };
    doc = withDoc(doc, [&](LibraryDocument& d) {
        d.scenes = std::make_shared<const std::vector<Ptr<Scene>>>(std::vector<Ptr<Scene>>{renamed("a"), renamed("a-b")});
    });
    const Ptr<Scene> a = findById(doc->scenes, QStringLiteral("a"));
    const QString lane = a->lanes->front()->id;

    test::FakePlayer player;
    VirtualTimerService timers;
    QWidget host; // a window as the desk would be, the editor inside it
    // The host owns the editor as its parent and deletes it. The player and the timers are
    // declared before the host and so are destroyed after it, while the editor still holds
    // references to them.
    auto& editor = *new TimelineEditor(s.desk.edits(), player, player, timers, &host);
    editor.resize(900, 300);
    editor.setScene(doc, a, false);
    host.show();
    QApplication::processEvents();
    const QString other = ChannelKey::lane(QStringLiteral("a-b"), lane).toString();
    const QString own = ChannelKey::lane(QStringLiteral("a"), lane).toString();
    // The two lanes stand at different times, 5 s and 10 s, so a playhead that follows the wrong
    // one ends up in the wrong place.
    player.channelTimes[other] = ChannelTimes{5, 25};
    player.channelTimes[own] = ChannelTimes{10, 25};
    const auto laneOf = [](const char* scene, const QString& laneId) {
        return test::rowOf(ChannelKey::lane(QString::fromLatin1(scene), laneId), [](ChannelRow& r) { r.timeline = true; });
    };

    player.setRows({laneOf("a-b", lane)});
    EXPECT_TRUE(editor.playhead()->isHidden());
    EXPECT_EQ(timers.pending(), 0u); // no frame runs for another scene's lanes

    // Its own lane: the playhead shows and moves with each frame.
    player.setRows({laneOf("a-b", lane), laneOf("a", lane)});
    EXPECT_FALSE(editor.playhead()->isHidden());
    const int at10 = editor.playhead()->x();
    player.channelTimes[own] = ChannelTimes{12, 25};
    // Time moves only when the test says so. One frame is enough for the editor to read the new
    // time and move the playhead.
    timers.advance(TimelineEditor::kFrameMs);
    // Comparing the distance moved instead of the position leaves out where the row starts inside
    // the editor.
    EXPECT_EQ(editor.playhead()->x() - at10, int(std::lround(editor.scale().x(12) - editor.scale().x(10))));

    player.setRows({laneOf("a-b", lane)});
    EXPECT_TRUE(editor.playhead()->isHidden());
    // The frame timer has to stop with the scene; one left pending would keep waking the editor
    // with nothing to draw.
    EXPECT_EQ(timers.pending(), 0u);
}
