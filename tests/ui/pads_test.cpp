/*
 * Checks the pad board in two settings: mostly alone inside the Section helper, which answers its
 * requests, and once within the whole desk. A press runs through the desk's commands to a fake
 * player, and that call is logged beside the board's own requests, so a test reads one ordered
 * list of what happened. The board asks for changes by signal; its owner builds a new list of
 * const pads and hands it back through setBoard. Mouse, key, hover and drag events are sent
 * straight to the widgets, and colours are read from grabbed images.
 */
#include "desk_fixture.h"
#include "support/accessibility_check.h"
#include "support/drag_events.h"

#include "pads/pad_board.h"
#include "style/theme.h"
#include "transport/transport_bar.h"
#include "widgets/drag.h"
#include "widgets/marks.h"

#include "library/library_edits.h"
#include "support/fake_player.h"
#include "control/control_hub.h"

#include <QCoroTask>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QFileInfo>

using namespace vorn;

namespace {

// Draws a square of one colour, encodes it in memory and returns it as a data URL, so a pad can
// have a picture without a file. The same side and colour give the same text.
QString pngUrl(int side, QColor color) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Saving to a device needs it open for writing. The buffer writes into the byte array it was
    // given, so the array holds the whole picture once save() returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The other fields follow from the id: "0" gives the name "Pad 0" and the track "t-0". Expected
// texts such as "Remove pad Pad 0" come from this, so a change here changes them too.
Ptr<Pad> pad(const QString& id, PadMode mode = PadMode::Overlap, const QString& name = {}) {
    Pad p;
    p.id = id;
    p.name = name.isEmpty() ? QStringLiteral("Pad ") + id : name;
    p.trackId = QStringLiteral("t-") + id;
    p.mode = mode;
    p.icon = Icon::ofColor(QStringLiteral("amber"));
    return std::make_shared<const Pad>(std::move(p));
}

using Board = std::shared_ptr<const std::vector<Ptr<Pad>>>;
// The list is taken by value and moved into a new const vector. Later changes to the caller's list
// do not reach a board made earlier, so it has to be built and handed over again.
Board boardOf(std::vector<Ptr<Pad>> pads) { return std::make_shared<const std::vector<Ptr<Pad>>>(std::move(pads)); }

// A section with its board, acting on a list of pads as the window would.
struct Section {
    QWidget box;
    // Takes both the player's calls and the board's requests, in the order they happen.
    QStringList log;
    // The pads as the owner knows them. The handlers below change this list and then call
    // setBoard(); the board does not alter it by itself.
    std::vector<Ptr<Pad>> pads;
    test::FakeDesk desk; // presses go through the desk's commands to a fake player
    PadBoard* board = nullptr;
    // Pads get the ids "0" to count - 1, so at first an id is also the pad's place. The signals
    // are connected before the first board is set, and the box is left hidden so that a test can
    // change the pads before show().
    explicit Section(int count = 3) {
        applyTheme(QStringLiteral("console"));
        for (int i = 0; i < count; ++i)
            pads.push_back(pad(QString::number(i)));
        // mid(8) cuts off the eight characters of "playPad ", so "playPad 1" is logged as "fire
        // 1". The player's other calls are left out of the log.
        desk.player.onCall = [this](const QString& line) {
            if (line.startsWith(QLatin1String("playPad ")))
                log << QStringLiteral("fire ") + line.mid(8);
        };
        auto* column = new QVBoxLayout(&box);
        board = new PadBoard(&box, desk.commands, &box);
        QObject::connect(board, &PadBoard::makePadRequested,
                         [this](const QString& trackId) { log << QStringLiteral("make ") + trackId; });
        // The list shrinks and the board is set again while the board is still sending this
        // signal, so its keys change in the middle of their own request. The removal tests
        // therefore also cover that case.
        QObject::connect(board, &PadBoard::removeRequested, [this](const QString& id) {
            log << QStringLiteral("remove ") + id;
            std::erase_if(pads, [&](const Ptr<Pad>& p) { return p->id == id; });
            setBoard();
        });
        QObject::connect(board, &PadBoard::modeRequested, [this](const QString& id, PadMode mode) {
            log << QStringLiteral("mode ") + id + QLatin1Char(' ') + padModeText(mode);
            for (auto& p : pads)
                if (p->id == id) {
                    // The records are const, so the mode is changed on a copy and the pointer
                    // replaced. The other pads keep their records.
                    Pad copy = *p;
                    copy.mode = mode;
                    p = std::make_shared<const Pad>(copy);
                }
            setBoard();
        });
        QObject::connect(board, &PadBoard::pictureRequested,
                         [this](const QString& id) { log << QStringLiteral("dialog ") + id; });
        // Just the file name is logged, as the temporary folder around it differs from run to run.
        QObject::connect(board, &PadBoard::pictureDropped, [this](const QString& id, const QString& path) {
            log << QStringLiteral("picture ") + id + QLatin1Char(' ') + QFileInfo(path).fileName();
        });
        // Takes the place of a real drag, which would run its own event loop until the pointer is
        // released. The kind and the id are enough to tell what would have been dragged.
        board->setDragRunner([this](QWidget*, const DragPayload& p, const QPixmap&) {
            log << QStringLiteral("drag ") + p.kind + QLatin1Char(' ') + p.id;
        });
        // Adding the board to the layout makes the box its parent, so the box deletes it.
        column->addWidget(board);
        setBoard();
        box.resize(600, 300);
    }
    // The board and the library the desk's commands look pads up in.
    void setBoard() {
        // The library and the board get the same list. A press names a pad by its id and the
        // commands look it up in this library, so one set without the other would leave keys that
        // play nothing or the wrong record.
        auto doc = std::make_shared<LibraryDocument>();
        doc->board = boardOf(pads);
        desk.lib = doc;
        board->setBoard(doc->board);
    }
    // Makes the box the active window as well. Without that QApplication::focusWidget(), which
    // many checks read, would not report the focus inside it.
    void show() {
        box.show();
        QApplication::setActiveWindow(&box);
    }
};

// The buttons are those held after the event, so a release passes NoButton while a press and a
// move keep the left one. The position is given both in the widget and on the screen, as Qt's
// mouse events carry both.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release are separate helpers, so that a test can put repeats between them as a held
// key does.
void keyPress(QWidget* w, int key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w, &e);
}

void keyRelease(QWidget* w, int key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(Pads, ThreeModeClicksComeBackToOverlapWithLabelAndTooltips) {
    Section s(1);
    PadKey* k = s.board->keys()[0];
    // Four rows for three modes: the last shows that the cycle is back where it began. A row is
    // checked before its click, so the fourth click leaves the pad on Restart.
    const struct {
        const char* label;
        // Overlap, the mode a pad starts with here, shows no label on the face; the other two do.
        bool corner;
        const char* tip;
    } steps[] = {
        {"Overlap", false, "Overlap: every press adds a copy, a few at most. Click for Restart."},
        {"Restart", true, "Restart: a press cuts the last copy and starts again. Click for Hold."},
        {"Hold", true, "Hold: a press stops it while it sounds. Click for Overlap."},
        {"Overlap", false, "Overlap: every press adds a copy, a few at most. Click for Restart."},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(k->showsModeLabel(), step.corner) << step.label;
        EXPECT_EQ(k->modeButton()->toolTip(), QString::fromLatin1(step.tip));
        EXPECT_EQ(k->modeButton()->accessibleName(), QStringLiteral("Mode of pad Pad 0: ") + QLatin1String(step.label));
        // The click sends a request, and the section answers by replacing the record and setting
        // the board again. All of this is done before the next row is checked.
        k->modeButton()->click();
    }
    EXPECT_EQ(s.board->keys()[0], k); // the same widget throughout
    EXPECT_EQ(s.log.first(), QStringLiteral("mode 0 restart"));
    // Only the three words name a mode (the library reads any other as overlap).
    for (const char* odd : {"", "stutter", "Hold"})
        EXPECT_FALSE(padModeFromText(QString::fromLatin1(odd))) << odd;
    // The cycle closes here: after the last mode comes the first.
    EXPECT_EQ(nextPadMode(PadMode::Hold), PadMode::Overlap);
    EXPECT_EQ(k->pictureButton()->accessibleName(), QStringLiteral("Picture for pad Pad 0"));
    EXPECT_EQ(k->pictureButton()->toolTip(), QStringLiteral("Choose a picture (or drop one on the pad)"));
    EXPECT_EQ(k->removeButton()->accessibleName(), QStringLiteral("Remove pad Pad 0"));
}

TEST(Pads, DropsOnTheSectionAndOnAPad) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("door.png"));
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // Opening it for writing is enough to create the file, which stays empty. It is there as a
    // file that is not a picture.
    QFile(text).open(QIODevice::WriteOnly);
    // Returns data that the caller has to delete, as payload() below does too. The loop deletes it
    // at the end of a round, and the later part holds it in a unique_ptr.
    const auto files = [](const QString& path) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        return data;
    };
    const auto payload = [](const DragPayload& p) { return payloadData(p); };
    // An item of a playlist counts as its track, so "make t7" comes from the item's track id and
    // not from the list. Pads and playlists are refused. A file that is no picture is accepted by
    // the pad but leads to no request, so the last row is accepted and logs nothing.
    const struct {
        const char* what;
        QMimeData* data;
        bool onPad; // dropped on the second pad's face, else on the header area
        bool accepted;
        const char* logged;
    } cases[] = {
        {"track", payload(DragPayload::track(QStringLiteral("t9"))), false, true, "make t9"},
        {"pl-item", payload(DragPayload::playlistItem(QStringLiteral("p1"), 2, QStringLiteral("t7"))), true, true,
         "make t7"},
        {"pad", payload(DragPayload::pad(QStringLiteral("0"), QStringLiteral("t-0"))), false, false, ""},
        {"playlist", payload(DragPayload::playlist(QStringLiteral("p1"))), false, false, ""},
        {"picture file", files(picture), true, true, "picture 1 door.png"},
        {"other file", files(text), true, true, ""},
    };
    for (const auto& c : cases) {
        // A new section for each case, so the log starts empty and no ring or pad is left from the
        // case before.
        Section s;
        s.show();
        // The second pad has the id "1", which is why the picture is logged as "picture 1". The
        // cast gives both branches the same pointer type.
        QWidget* target = c.onPad ? static_cast<QWidget*>(s.board->keys()[1]) : &s.box;
        // Qt hands a drag a pad ignores to the widgets around it, up to the section.
        test::DragOutcome out;
        // dragOnto sends its events to one widget, so passing an ignored drag on to the section is
        // done by hand here. Files are left out of this, as the pad takes them itself.
        if (c.onPad && !hasDroppedFiles(c.data)) {
            out = test::dragOnto(target, *c.data);
            if (!out.enterAccepted)
                out = test::dragOnto(&s.box, *c.data);
        } else {
            out = test::dragOnto(target, *c.data);
        }
        EXPECT_EQ(out.dropAccepted, c.accepted) << c.what;
        EXPECT_EQ(s.log.join(QLatin1Char(',')), QString::fromLatin1(c.logged)) << c.what;
        // The ring has to be gone after any outcome, including a drop that was refused.
        EXPECT_FALSE(s.board->dropRingShown()) << c.what;
        delete c.data;
    }
    // The ring shows while a payload it takes is over the section, not while files are over a pad.
    Section s;
    s.show();
    std::unique_ptr<QMimeData> track(payload(DragPayload::track(QStringLiteral("t1"))));
    // An enter with no move and no drop after it, so the state in the middle of a drag can be
    // looked at.
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, track.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&s.box, &enter);
    EXPECT_TRUE(s.board->dropRingShown());
    // Leaving without a drop has to clear the ring too, or it would stay lit after the drag went
    // elsewhere.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&s.box, &leave);
    EXPECT_FALSE(s.board->dropRingShown());
    std::unique_ptr<QMimeData> file(files(picture));
    QDragEnterEvent onPad(QPoint(4, 4), Qt::CopyAction, file.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.board->keys()[0], &onPad);
    // A file over a pad is meant for that pad, so its own ring lights and the section's stays
    // dark. Two rings would leave it open where the drop goes.
    EXPECT_TRUE(s.board->keys()[0]->dropRing());
    EXPECT_FALSE(s.board->dropRingShown());
}

TEST(Pads, ClickFiresOnReleaseAndAPressDraggedAwayDoesNot) {
    Section s;
    s.show();
    PadKey* k = s.board->keys()[1];
    mouse(k, QEvent::MouseButtonPress, {20, 20});
    EXPECT_TRUE(s.log.isEmpty()); // not on the press
    // The pointer has not moved since the press, so the release counts as a click and the pad is
    // fired once.
    mouse(k, QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
    EXPECT_EQ(s.log, QStringList{QStringLiteral("fire 1")});
    s.log.clear();
    mouse(k, QEvent::MouseButtonPress, {20, 20});
    // Five pixels beyond the distance at which Qt takes a press as a drag, so the move starts one.
    // The release that follows must not fire the pad as well, and the log holds the drag alone.
    mouse(k, QEvent::MouseMove, {20 + QApplication::startDragDistance() + 5, 20});
    mouse(k, QEvent::MouseButtonRelease, {20 + QApplication::startDragDistance() + 5, 20}, Qt::NoButton);
    EXPECT_EQ(s.log, QStringList{QStringLiteral("drag pad 1")});
}

TEST(Pads, AClickSpaceAndTheHubFireAPadThroughTheDesksCommands) {
    Section s(1);
    s.show();
    PadKey* k = s.board->keys()[0];
    mouse(k, QEvent::MouseButtonPress, {20, 20});
    mouse(k, QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
    // Focus first: the second press comes from the keyboard, after the one made with the mouse.
    k->setFocus(Qt::TabFocusReason);
    keyPress(k, Qt::Key_Space);
    keyRelease(k, Qt::Key_Space);
    // A shortcut bound to the pad, pressed through the hub over the same commands.
    auto doc = std::make_shared<LibraryDocument>(*s.desk.lib);
    // The binding joins the key "Ctrl+1" to the action "pad.fire" with the id "0", the one pad of
    // this section. It goes into a copy of the library that still holds the board.
    auto surface = std::make_shared<Surface>();
    surface->id = QStringLiteral("k1");
    surface->kind = QStringLiteral("hotkeys");
    surface->bindings = std::make_shared<const std::vector<Ptr<Binding>>>(std::vector<Ptr<Binding>>{
        std::make_shared<const Binding>(Binding{QStringLiteral("b1"), QStringLiteral("Ctrl+1"),
                                                QStringLiteral("pad.fire"), json::object{{"id", "0"}}, {}})});
    doc->surfaces = std::make_shared<const std::vector<Ptr<Surface>>>(std::vector<Ptr<Surface>>{surface});
    // Built over the section's own commands, so a press through the hub ends at the same fake
    // player as a click.
    control::ControlHub hub(s.desk.commands, {});
    // Setting the library is a coroutine. It is run to its end here, so the hub knows the binding
    // before the key is pressed.
    QCoro::waitFor(hub.setLib(doc));
    EXPECT_TRUE(hub.press(QStringLiteral("k1"), QStringLiteral("Ctrl+1")));
    // The player heard three presses, each through DeskCommands::run: the
    // hub holds no player of its own, and the pad reaches none but the door.
    EXPECT_EQ(s.desk.player.calls, QStringList(3, QStringLiteral("playPad 0")));
}

TEST(Pads, AHeldKeyFiresOnceAndTheArrowsMoveLikeAKeypad) {
    Section s(7);
    // Room for three of the narrowest pads, the two gaps between them and 40 pixels over. The rows
    // are then 0 to 2, 3 to 5 and pad 6 alone.
    s.box.resize(3 * PadKey::kMinWidth + 2 * PadBoard::kGap + 40, 400); // three columns
    s.show();
    // Asserted, as the table of moves below holds for three columns and for no other number.
    ASSERT_EQ(s.board->columns(), 3);
    PadKey* first = s.board->keys()[0];
    first->setFocus(Qt::TabFocusReason);
    keyPress(first, Qt::Key_Space);
    for (int i = 0; i < 5; ++i)
        keyPress(first, Qt::Key_Space, true);
    keyRelease(first, Qt::Key_Space);
    keyPress(first, Qt::Key_Return);
    keyRelease(first, Qt::Key_Return);
    // Two shots for seven presses: one for Space, whose five repeats add nothing, and one for
    // Return.
    EXPECT_EQ(s.log, (QStringList{QStringLiteral("fire 0"), QStringLiteral("fire 0")}));

    // One Tab stop: only the current pad takes Tab, and its buttons come after it.
    const auto tabbable = [&] {
        int n = 0;
        // The policy is compared under the mask of TabFocus because other policies, such as
        // StrongFocus, contain that bit along with more.
        for (PadKey* k : s.board->keys())
            n += (k->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        return n;
    };
    EXPECT_EQ(tabbable(), 1);
    // Starts from pad 0 and goes on from where the last move ended: right to 1, down one row to 4,
    // left to 3, up to 0, then to the last pad and back to the first.
    const struct {
        int key;
        int index;
    } moves[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4 + 0}, {Qt::Key_Left, 3},
                 {Qt::Key_Up, 0},    {Qt::Key_End, 6},  {Qt::Key_Home, 0}};
    // Down from 4 would be 7: past the last pad, it stays.
    for (const auto& m : moves) {
        // Sent to whichever widget has the focus now, so a move that went to the wrong pad also
        // upsets the ones after it.
        keyPress(QApplication::focusWidget(), m.key);
        EXPECT_EQ(QApplication::focusWidget(), s.board->keys()[std::size_t(m.index)]) << m.key;
        EXPECT_EQ(s.board->currentKey(), s.board->keys()[std::size_t(m.index)]);
        // Still one pad that takes Tab: the stop moves along with the current pad, so Tab comes
        // back to where the arrows left off.
        EXPECT_EQ(tabbable(), 1);
    }
    PadKey* k = s.board->keys()[0];
    EXPECT_TRUE(k->buttonsShown()); // shown while the focus is in the pad
    EXPECT_EQ(k->nextInFocusChain(), k->modeButton());
    // With the focus on one of its buttons the pad still shows them; hiding them now would hide
    // the widget that has the focus.
    k->modeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(k->buttonsShown());
    EXPECT_FALSE(s.board->keys()[1]->buttonsShown());
    // Removing the focused pad (asked, then confirmed) hands the focus to
    // the pad in its place.
    k->removeButton()->setFocus(Qt::TabFocusReason);
    k->removeButton()->click();
    // The question takes the focus to the button that confirms it, so the keyboard can go straight
    // on.
    EXPECT_EQ(QApplication::focusWidget(), k->removeVerb());
    k->removeVerb()->click();
    EXPECT_EQ(QApplication::focusWidget(), s.board->keys()[0]);
    // The remaining pads keep their ids, so the first place now belongs to pad "1". The focus has
    // to land there and not vanish along with the removed pad.
    EXPECT_EQ(s.board->keys()[0]->padId(), QStringLiteral("1"));
}

TEST(Pads, APictureIsDecodedOncePerIconAndBadPadsDrawSafely) {
    Section s(0);
    s.show();
    std::vector<Ptr<Pad>> pads;
    const QString url = pngUrl(256, Qt::darkCyan);
    for (int i = 0; i < 64; ++i) {
        // Two in three pads are on Hold. Odd pads get a name that looks like markup, even ones a
        // name of 300 characters, to try what the drawing does with both.
        Pad p = *pad(QString::number(i), i % 3 ? PadMode::Hold : PadMode::Overlap,
                     i % 2 ? QStringLiteral("<b>Boom</b>") : QString(300, QLatin1Char('x')));
        p.icon = Icon::ofImage(url);
        pads.push_back(std::make_shared<const Pad>(p));
    }
    // Goes to the board alone and not through the section's own setBoard, since no pad is pressed
    // in this test and the commands need not know these pads.
    s.board->setBoard(boardOf(pads));
    // Grabbing makes the board paint. Three rounds would show up in the counter if the picture
    // were decoded at each painting.
    for (int i = 0; i < 3; ++i)
        s.box.grab();
    PadKey* k = s.board->keys()[5];
    EXPECT_EQ(k->pictureDecodes(), 1);
    // The name is kept letter for letter: the tags are part of the text and are not read as
    // formatting.
    EXPECT_EQ(k->text(), QStringLiteral("<b>Boom</b>"));
    // A new record with the same icon keeps the picture; a new picture is decoded once.
    Pad renamed = *pads[5];
    renamed.name = QStringLiteral("Bang");
    pads[5] = std::make_shared<const Pad>(renamed);
    s.board->setBoard(boardOf(pads));
    // The key is the same widget after the new list, so it can go on using the picture it has
    // already decoded.
    EXPECT_EQ(s.board->keys()[5], k);
    EXPECT_EQ(k->pictureDecodes(), 1);
    renamed.icon = Icon::ofImage(pngUrl(64, Qt::red));
    pads[5] = std::make_shared<const Pad>(renamed);
    // The record now has another picture, so the one kept from before no longer fits. The counter
    // goes from 1 to 2 and no further, even after the painting that follows.
    s.board->setBoard(boardOf(pads));
    s.box.grab();
    EXPECT_EQ(k->pictureDecodes(), 2);
    EXPECT_EQ(s.board->dashedText(), QStringLiteral("Drop a track"));
    // An empty board says how to begin, where a filled one just marks the place for another drop.
    s.board->setBoard(boardOf({}));
    EXPECT_EQ(s.board->dashedText(), QStringLiteral("No pads yet. Drop a short sound here from the library."));
}

TEST(Pads, InTheDeskDropsMakePadsAndARemovedPadComesBackWithUndo) {
    test::Desk desk;
    desk.show();
    // The dropped payload carries an id, so the library has to hold the track that the new pad
    // takes its name from.
    desk.store->setLib(withDoc(desk.lib(), [](LibraryDocument& d) {
        auto tracks = d.tracks->all();
        tracks.push_back(std::make_shared<const Track>(
            Track{QStringLiteral("t1"), QStringLiteral("r"), QStringLiteral("t1.ogg"), QStringLiteral("t1"),
                  QStringLiteral("Thunder"), {}, 10.0, {}, {}, {}}));
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    }));
    QWidget* section = desk.window->findChild<QWidget*>(QStringLiteral("soundboard"));
    ASSERT_TRUE(section);
    std::unique_ptr<QMimeData> track(payloadData(DragPayload::track(QStringLiteral("t1"))));
    EXPECT_TRUE(test::dragOnto(section, *track).dropAccepted);
    // The same track may be dropped again: a second pad is made and not merged with the first.
    EXPECT_TRUE(test::dragOnto(section, *track).dropAccepted);
    ASSERT_EQ(desk.lib()->board->size(), 2u);
    PadBoard* board = desk.window->pads();
    ASSERT_EQ(board->keys().size(), 2u);
    EXPECT_EQ(board->keys()[0]->text(), QStringLiteral("Thunder"));
    EXPECT_THAT(test::accessibilityFaults(desk.window.get()), testing::IsEmpty());

    // Noted before the removal, to tell afterwards whether undo brought back this pad or made a
    // similar one.
    const QString removed = desk.lib()->board->front()->id;
    board->keys()[0]->removeButton()->click();
    EXPECT_EQ(desk.lib()->board->size(), 2u); // asked first
    board->keys()[0]->removeVerb()->click();
    EXPECT_EQ(desk.lib()->board->size(), 1u);
    EXPECT_EQ(board->keys().size(), 1u);
    EXPECT_TRUE(desk.window->undo());
    ASSERT_EQ(desk.lib()->board->size(), 2u);
    // Undo puts the pad back with its old id and in its old place at the front, so what refers to
    // it by id finds it again.
    EXPECT_EQ(desk.lib()->board->front()->id, removed);
    EXPECT_EQ(board->keys()[0]->padId(), removed);
    EXPECT_TRUE(desk.window->transport());
}

TEST(Pads, ARemovalAsksFirstAndThePadInItsPlaceOffersNoButtonsToAStillPointer) {
    Section s(3);
    // Shown, because the focus is checked at nearly every step and needs an active window.
    s.show();
    PadKey* first = s.board->keys()[0];
    // Cancel and Escape answer no; the focus goes back to the remove button.
    first->removeButton()->setFocus(Qt::TabFocusReason);
    first->removeButton()->click();
    ASSERT_TRUE(first->isAskingToRemove());
    EXPECT_EQ(first->removeQuestion()->accessibleName(), QStringLiteral("Remove pad Pad 0?"));
    EXPECT_EQ(first->removeQuestion()->geometry().width(), first->width() - 2); // over the face
    first->removeCancel()->click();
    EXPECT_FALSE(first->isAskingToRemove());
    EXPECT_EQ(QApplication::focusWidget(), first->removeButton());
    // Asked a second time, so that Escape is tried on a question of its own after Cancel.
    first->removeButton()->click();
    keyPress(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(first->isAskingToRemove());
    EXPECT_EQ(QApplication::focusWidget(), first->removeButton());
    // The focus leaving closes it too.
    first->removeButton()->click();
    // Moving on to another pad is taken as a no. The question must not stay open on a pad the user
    // has left.
    s.board->keys()[2]->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(first->isAskingToRemove());
    // Three questions were asked and none confirmed, so no removal may have been requested up to
    // this point.
    EXPECT_TRUE(s.log.filter(QStringLiteral("remove")).isEmpty());

    // Confirmed: the pad goes, and the one that slides under the pointer
    // shows its buttons only once the pointer moves.
    first->removeButton()->click();
    first->removeVerb()->click();
    EXPECT_EQ(s.log.filter(QStringLiteral("remove")), QStringList{QStringLiteral("remove 0")});
    PadKey* next = s.board->keys()[0];
    // A pad also shows its buttons while it has the focus, and the removal has just handed the
    // focus on. It is taken away, so that what shows from here on depends on the pointer alone.
    next->clearFocus();
    s.board->keys()[1]->clearFocus();
    const QPointF at(20, 20);
    // The enter that comes when a pad slides under a pointer that has not moved. Taken as
    // hovering, it would put a remove button under a finger that has just clicked one.
    QEnterEvent enter(at, next->mapToGlobal(at), next->mapToGlobal(at));
    QApplication::sendEvent(next, &enter);
    EXPECT_FALSE(next->buttonsShown());
    // Old and new position are the same, so this counts as no movement, though it is a hover
    // event.
    QHoverEvent still(QEvent::HoverMove, at, next->mapToGlobal(at), at);
    QApplication::sendEvent(next, &still);
    EXPECT_FALSE(next->buttonsShown());
    // Three pixels to the right of the old position: a real movement, and the buttons appear.
    QHoverEvent moved(QEvent::HoverMove, at + QPointF(3, 0), next->mapToGlobal(at + QPointF(3, 0)), at);
    QApplication::sendEvent(next, &moved);
    EXPECT_TRUE(next->buttonsShown());
}

TEST(Pads, ASoundingPadIsLitAndSaysSoAndAPadWearsItsColour) {
    Section s(2);
    Pad coloured = *s.pads[1];
    // A colour given by its value and not by a name like "amber", so the expected colour is known
    // whatever the theme.
    coloured.icon = Icon::ofColor(QStringLiteral("#2a9d8f"));
    s.pads[1] = std::make_shared<const Pad>(coloured);
    s.setBoard();
    s.show();
    // The themes differ in their accent and surfaces, so the same checks are made under each of
    // them on the same widgets.
    for (const QString& theme : {QStringLiteral("console"), QStringLiteral("candle"), QStringLiteral("steel"), QStringLiteral("contrast")}) {
        SCOPED_TRACE(theme.toStdString());
        applyTheme(theme);
        // The round before may have left the pad lit, and the picture taken next has to be the
        // silent one.
        s.board->setSounding({});
        PadKey* silent = s.board->keys()[0];
        const QImage before = silent->grab().toImage();
        s.board->setSounding({QStringLiteral("0")});
        EXPECT_TRUE(silent->isSounding());
        EXPECT_FALSE(s.board->keys()[1]->isSounding());
        EXPECT_EQ(silent->accessibleDescription(), QStringLiteral("Sounding"));
        const QImage lit = silent->grab().toImage();
        // The face leans to the accent, away from the silent face.
        const QPoint middle(24, 30); // clear of the buttons and the name
        // The differences of the three channels added up: 0 for equal colours and 765 between
        // black and white. (10, 20, 30) and (13, 18, 30) are 5 apart.
        const auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Read after the theme was applied, so it is the accent of the theme in this round.
        const QColor accent = tokenColor(Token::Accent);
        // Compares two distances instead of asking for an exact colour. How strongly the accent is
        // mixed in may then differ between themes, as long as the lit face comes closer to it.
        EXPECT_LT(distance(lit.pixelColor(middle), accent), distance(before.pixelColor(middle), accent));
        s.board->setSounding({});
        EXPECT_EQ(silent->accessibleDescription(), QStringLiteral("Silent"));
        // The colour stands at the left edge of its pad.
        const QImage band = s.board->keys()[1]->grab().toImage();
        // A point three pixels in from the left. The limit of 30 out of 765 leaves room for
        // rounding and a slight blend but not for another colour.
        EXPECT_LT(distance(band.pixelColor(3, 28), QColor(QStringLiteral("#2a9d8f"))), 30);
    }
    // The theme outlives the test, so the usual one is put back for whatever runs next.
    applyTheme(QStringLiteral("console"));
}

TEST(Pads, TheWordsOnAPictureReadInEveryTheme) {
    // A white picture under a hold pad's label and a long name: what lies
    // under the words is dark enough for the theme's ink at 4.5:1.
    Section s(1);
    Pad p = *s.pads[0];
    // White is the hardest case under light letters: whatever darkening the pad lays over a
    // picture has to be enough here.
    p.icon = Icon::ofImage(pngUrl(64, Qt::white));
    p.mode = PadMode::Hold;
    p.name = QStringLiteral("Thunder over the harbour at night");
    s.pads[0] = std::make_shared<const Pad>(p);
    s.setBoard();
    s.show();
    // The relative luminance of WCAG, 0 for black and 1 for white. The channels are made linear
    // before they are weighted, so it cannot be replaced by a plain average.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const char* theme : {"console", "candle", "steel", "contrast"}) {
        SCOPED_TRACE(theme);
        applyTheme(QString::fromLatin1(theme));
        PadKey* k = s.board->keys()[0];
        const QImage face = k->grab().toImage();
        // Read once the theme is in place, as the ink is a colour of the theme.
        const double ink = luminance(tokenColor(Token::Ink));
        // Beside the label, and at the end of the name's line.
        for (const QPoint at : {QPoint(k->width() / 2 + 4, 12), QPoint(k->width() - 6, k->height() - 14)}) {
            const double under = luminance(face.pixelColor(at));
            // The contrast ratio with the ink as the lighter side. White ink on bare white gives
            // 1.05 / 1.05 = 1 and fails; with white ink the ground may have a luminance of about
            // 0.18 at most. An ink darker than its ground gives less than 1 and fails too.
            EXPECT_GE((ink + 0.05) / (under + 0.05), 4.5) << at.x() << "," << at.y();
        }
    }
    applyTheme(QStringLiteral("console"));
}

TEST(Pads, ShiftTabVisitsThePadsButtonsAsTabDoes) {
    Section s(2);
    s.show();
    PadKey* k = s.board->keys()[0];
    // Coming back from past the pad: its last button first, then the others, then the face.
    k->clearFocus();
    // The reason tells the pad that the focus arrives from behind, so it passes it on to its last
    // button. With the reason for Tab the face itself would keep it.
    k->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), k->removeButton());
    EXPECT_TRUE(k->buttonsShown());
    const auto back = [] {
        // Qt reports Shift+Tab as a key of its own, Backtab, with Shift still held. It goes to the
        // current focus widget, so repeated calls walk on.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
    };
    back();
    EXPECT_EQ(QApplication::focusWidget(), k->pictureButton());
    back();
    EXPECT_EQ(QApplication::focusWidget(), k->modeButton());
    // The focus now comes to the face from behind as well, but from the pad's own button. It has
    // to stay there: passed on to the last button again, it would go round in a circle and not
    // leave the pad.
    back();
    EXPECT_EQ(QApplication::focusWidget(), k);
    // Tab goes the same way forward.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(k, &tab);
    EXPECT_EQ(QApplication::focusWidget(), k->modeButton());
}
