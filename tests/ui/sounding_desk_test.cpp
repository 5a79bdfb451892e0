// The desk with everything sounding: the whole of it by keyboard (Tab and
// Shift+Tab visit the same stops in opposite orders), and a playing scene's
// levels, moved from its lanes or from the transport.

#include "demo_desk.h"
#include "support/accessibility_check.h"

#include "library/library_basics.h"
#include "playback/play_plan.h"
#include "playlists/playlist_inspector.h"
#include "playlists/track_list.h"
#include "scenes/lane_header.h"
#include "shell/main_window.h"
#include "transport/transport_bar.h"
#include "transport/transport_strip.h"
#include "widgets/fader.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <cstdio>

using namespace vorn;

namespace {

// What a screen reader would say of the stop, with its object name to tell
// same-named buttons apart in a failure.
QString stopName(QWidget* w) {
    if (!w)
        return QStringLiteral("(none)");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return (a ? a->text(QAccessible::Name) : QString()) + QStringLiteral(" [") + w->objectName()
        + QStringLiteral("]");
}

// Steps with Tab (or Shift+Tab) from the start until the focus comes back to
// it, and lists the stops on the way (the start last).
QList<QWidget*> walk(QWidget* start, bool forward) {
    QList<QWidget*> stops;
    start->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 600; ++i) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        stops << now;
        if (now == start || now == at)
            break;
    }
    return stops;
}

QStringList names(const QList<QWidget*>& stops) {
    QStringList out;
    for (QWidget* w : stops)
        out << stopName(w);
    return out;
}

} // namespace

TEST(KeyboardOrder, TabAndShiftTabVisitTheSameStopsBackwards) {
    shots::DemoDesk desk(QStringLiteral(VORN_FIXTURES "/audio"));
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(desk.soundEverything());
    MainWindow& window = desk.window();
    window.resize(1600, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    desk.window().edits().select(QStringLiteral("scene"), desk.ids().camp);
    QApplication::processEvents();

    // Every stop has a name and a role, and a screen reader walking down from the window finds it.
    EXPECT_EQ(test::accessibilityFaults(&window), QStringList());

    auto* search = window.findChild<QLineEdit*>(QStringLiteral("librarySearch"));
    const QList<QWidget*> forward = walk(search, true);
    ASSERT_EQ(forward.last(), search) << names(forward).join(QLatin1Char('\n')).toStdString();
    QList<QWidget*> backward = walk(search, false);
    ASSERT_EQ(backward.last(), search) << names(backward).join(QLatin1Char('\n')).toStdString();
    // Forward: a, b, …, start. Backward from the start: …, b, a, start.
    backward.removeLast();
    std::reverse(backward.begin(), backward.end());
    backward << search;
    EXPECT_EQ(names(forward), names(backward));
    if (qEnvironmentVariableIsSet("VORN_PRINT_ORDER"))
        for (const QString& n : names(forward))
            std::printf("%s\n", qPrintable(n));

    // The master's volume follows the strips, before the pads.
    const QStringList order = names(forward);
    const auto at = [&](const QString& start) {
        for (int i = 0; i < order.size(); ++i)
            if (order[i].startsWith(start))
                return i;
        return -1;
    };
    const int master = at(QStringLiteral("Master volume"));
    ASSERT_GE(master, 0);
    EXPECT_GT(master, at(QStringLiteral("Pause all")) - 2);
    for (int i = 0; i < order.size(); ++i) {
        if (order[i].contains(QLatin1String("[stripFader]")) || order[i].contains(QLatin1String("[padKey]"))) {
            EXPECT_NE(i, master + 1) << order.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST(SoundingScene, ALanesLevelMovesWhileItPlaysAndIsOneValueWithItsStrip) {
    shots::DemoDesk desk(QStringLiteral(VORN_FIXTURES "/audio"));
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(desk.soundEverything());
    MainWindow& window = desk.window();
    const QString storm = desk.ids().storm;
    window.edits().select(QStringLiteral("scene"), storm);
    QApplication::processEvents();
    const auto lanes = *findById(desk.store().lib()->scenes, storm)->lanes;
    const QString rain = lanes[0]->id;
    const QString thunder = lanes[1]->id;
    const auto header = [&](const QString& laneName) -> LaneHeader* {
        for (auto* h : window.findChildren<LaneHeader*>())
            if (h->isVisible() && h->level()->accessibleName() == QStringLiteral("Level of ") + laneName)
                return h;
        return nullptr;
    };
    const auto stored = [&](const QString& laneId) {
        return double(laneLevel(*desk.store().lib(), *findLane(*desk.store().lib(), storm, laneId)));
    };
    const auto heard = [&](const QString& laneId) {
        const RowPtr row = desk.player().row(ChannelKey::lane(storm, laneId));
        return row ? double(row->volume) : -1.0;
    };

    // The lane's slider: in reach while the scene sounds (its shape is not),
    // heard at once and kept in the scene.
    LaneHeader* rainHeader = header(QStringLiteral("Rain on the roof"));
    ASSERT_NE(rainHeader, nullptr);
    EXPECT_TRUE(rainHeader->level()->isEnabled());
    EXPECT_FALSE(rainHeader->nameField()->isEnabled());
    rainHeader->level()->setValue(30);
    EXPECT_NEAR(stored(rain), 0.30, 1e-6);
    EXPECT_NEAR(heard(rain), 0.30, 1e-6);

    // The lane's fader in the transport is the same value.
    TransportStrip* strip = nullptr;
    for (TransportStrip* s : window.findChild<TransportBar*>()->strips())
        if (s->row()->key == ChannelKey::lane(storm, thunder))
            strip = s;
    ASSERT_NE(strip, nullptr);
    EXPECT_NEAR(strip->fader()->level(), 0.70, 1e-6);
    strip->fader()->setValue(40);
    EXPECT_NEAR(stored(thunder), 0.40, 1e-6);
    QApplication::processEvents();
    EXPECT_EQ(header(QStringLiteral("Thunder"))->level()->value(), 40);

    // An undo moves the sound back with the library.
    ASSERT_TRUE(window.undo());
    EXPECT_NEAR(stored(thunder), 0.70, 1e-6);
    EXPECT_NEAR(heard(thunder), 0.70, 1e-6);
    QApplication::processEvents();
    EXPECT_NEAR(strip->fader()->level(), 0.70, 1e-6);
}

TEST(SoundingPlaylist, ItsOpenListMarksTheEntryHeardNow) {
    // Queue positions skip entries whose tracks are gone; a position that
    // names another track marks nothing.
    TrackTable tracks({std::make_shared<const Track>(Track{QStringLiteral("a"), {}, {}, {}, QStringLiteral("A"), {}, 1.0, {}, {}, {}}),
                       std::make_shared<const Track>(Track{QStringLiteral("b"), {}, {}, {}, QStringLiteral("B"), {}, 1.0, {}, {}, {}})});
    const QStringList entries{QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("b"), QStringLiteral("a")};
    const struct {
        int queueIndex;
        const char* trackId;
        int entry;
    } cases[] = {{0, "a", 0}, {1, "b", 2}, {2, "a", 3}, {1, "a", -1}, {3, "a", -1}, {-1, "a", -1}, {0, "", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(playingEntry(entries, tracks, c.queueIndex, QString::fromLatin1(c.trackId)), c.entry)
            << c.queueIndex << " " << c.trackId;

    shots::DemoDesk desk(QStringLiteral(VORN_FIXTURES "/audio"));
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(desk.soundEverything());
    desk.window().edits().select(QStringLiteral("playlist"), desk.ids().tavern);
    QApplication::processEvents();
    auto* list = desk.window().findChild<PlaylistInspector*>()->findChild<TrackListView*>();
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    const RowPtr row = desk.player().row(ChannelKey::playlist(desk.ids().tavern));
    ASSERT_TRUE(row && row->nowPlaying);
    int marked = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->index(i, 0).data(PlaylistEntriesModel::PlayingRole).toBool())
            marked = i;
    ASSERT_GE(marked, 0);
    EXPECT_EQ(model->index(marked, 0).data(PlaylistEntriesModel::TrackIdRole).toString(), row->nowPlaying->trackId);
    EXPECT_TRUE(model->index(marked, 0).data(Qt::AccessibleTextRole).toString().endsWith(QLatin1String(", playing")));

    // Stopped, nothing is marked.
    desk.player().stop(ChannelKey::playlist(desk.ids().tavern), 0.1);
    QApplication::processEvents();
    for (int i = 0; i < model->rowCount(); ++i)
        EXPECT_FALSE(model->index(i, 0).data(PlaylistEntriesModel::PlayingRole).toBool());
}

TEST(SoundingDesk, AtTheFirstStartSizeTheDeskMakesRoomForTheInspector) {
    shots::DemoDesk desk(QStringLiteral(VORN_FIXTURES "/audio"));
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(desk.soundEverything());
    MainWindow& window = desk.window();
    for (const QSize size : {QSize(1152, 780), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.show();
        window.edits().select(QStringLiteral("scene"), desk.ids().camp);
        QApplication::processEvents();
        // The desk's content is no wider than its view: nothing sits under the inspector.
        auto* content = window.findChild<QWidget*>(QStringLiteral("deskContent"));
        ASSERT_NE(content, nullptr);
        QScrollArea* area = nullptr;
        for (QWidget* w = content; w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        ASSERT_NE(area, nullptr);
        EXPECT_LE(area->widget()->width(), area->viewport()->width());
        // No button with words is cut below them, by its own size or by what holds it.
        for (QPushButton* b : content->findChildren<QPushButton*>()) {
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            const QRect seen = b->visibleRegion().boundingRect();
            if (seen.isEmpty())
                continue; // scrolled out of sight
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
            EXPECT_EQ(seen.width(), b->width()) << b->text().toStdString();
        }
        window.edits().clearSelection();
    }
}
