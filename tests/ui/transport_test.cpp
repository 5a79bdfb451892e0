/*
 * Tests the transport bar and its parts against a fake player that logs commands and publishes
 * whatever state a test hands it. Two paths run through the bar: published rows and state decide
 * which strips, texts and buttons exist, while times and peaks are read from the player on each
 * frame. Frames come from a virtual timer service, so a test advances the clock by hand and reads
 * the result at once. The fake doesn't act on commands, so a test publishes the consequence, such
 * as a paused row, itself. The faders are also tried alone, by keys, by mouse and in their painted
 * picture.
 */
#include "support/accessibility_check.h"

#include "style/theme.h"
#include "transport/on_air.h"
#include "transport/peak_meter.h"
#include "transport/row_look.h"
#include "transport/transport_bar.h"
#include "widgets/fader.h"
#include "widgets/marks.h"

#include "audio/limiter.h"
#include "support/fake_player.h"
#include "util/timer_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>
#include <limits>

using namespace vorn;
using vorn::test::Call;

namespace {

// The bar over the desk's commands and a fake player: its calls are player.log.
struct Bar {
    // The timers and the desk are declared before the bar, so they outlive it; `player` and
    // `calls` are references into the desk and need it initialised first.
    VirtualTimerService timers;
    test::FakeDesk desk;
    test::FakePlayer& player = desk.player;
    std::vector<Call>& calls = desk.player.log;
    std::unique_ptr<TransportBar> bar;
    // The theme comes first so that the bar is built with its colours in place. The same fake
    // fills two of the bar's arguments.
    Bar() {
        applyTheme(QStringLiteral("console"));
        bar = std::make_unique<TransportBar>(player, desk.commands, player, timers);
        bar->resize(1280, TransportBar::kHeight);
    }
    void rows(std::vector<RowPtr> rows) { player.setRows(std::move(rows)); }
    // Null unless there is exactly one strip, so a test with a single row also notices a doubled
    // or missing strip.
    TransportStrip* only() {
        const auto all = bar->strips();
        return all.size() == 1 ? all.front() : nullptr;
    }
};

// A playlist row that has finished loading and plays "Reel". Tests change their copy, then publish
// it through `ptr`.
ChannelRow playlistRow(const QString& id) {
    ChannelRow r;
    r.key = ChannelKey::playlist(id);
    r.name = QStringLiteral("Tavern");
    r.playlistId = id;
    r.loading = false;
    r.nowPlaying = ItemMeta{QStringLiteral("Reel"), {}, {}, {}};
    return r;
}

// Published rows are shared and constant. A change therefore means a new row object, and a strip
// can be checked by pointer for which row it holds.
RowPtr ptr(ChannelRow r) { return std::make_shared<const ChannelRow>(std::move(r)); }

// A tooltip as the user reads it.
QString tip(const QWidget* w) {
    QTextDocument doc;
    doc.setHtml(w->toolTip());
    return doc.toPlainText();
}

// Sends press and release straight to the widget, so it needs neither the focus nor an active
// window.
void key(QWidget* w, int k) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

TEST(TransportBar, EachRowKindHasItsButtonsToneSecondLineAndStopFade) {
    ChannelRow lane;
    lane.key = ChannelKey::lane(QStringLiteral("s1"), QStringLiteral("l1"));
    lane.name = QStringLiteral("Rain");
    lane.timeline = true;
    lane.loading = false;
    ChannelRow pad;
    pad.key = ChannelKey::padVoice(QStringLiteral("p1"), QStringLiteral("v1"));
    pad.name = QStringLiteral("Door");
    pad.nowPlaying = ItemMeta{QStringLiteral("Door slam"), {}, {}, {}};
    ChannelRow preview;
    preview.key = ChannelKey::preview();
    preview.name = QStringLiteral("Wolves");

    // Takes the row by value, so each case patches its own copy and the shared lane, pad and
    // preview stay as set up above.
    const auto with = [](ChannelRow r, auto patch) {
        patch(r);
        return r;
    };
    // `second` is the strip's second line: the item playing if there is one, else "Lane" for a
    // lane. A preview has "Preview" as its title, so its own name moves to the second line once it
    // has loaded. `fade` is what the stop button passes on: 0.15 for a preview, 1.0 for the
    // others.
    const struct {
        const char* what;
        ChannelRow row;
        bool pause, skip, loop;
        const char* second;
        double fade;
    } cases[] = {
        {"playlist", playlistRow(QStringLiteral("pl1")), true, true, false, "Reel", 1.0},
        {"lane repeating", with(lane, [](ChannelRow& r) { r.repeats = true; r.nowPlaying = ItemMeta{QStringLiteral("Drops"), {}, {}, {}}; }),
         true, false, true, "Drops", 1.0},
        {"lane once", with(lane, [](ChannelRow&) {}), true, false, false, "Lane", 1.0},
        {"pad voice", with(pad, [](ChannelRow&) {}), false, false, false, "Door slam", 1.0},
        {"preview loading", with(preview, [](ChannelRow& r) { r.loading = true; }), true, false, true,
         " decoding\u2026", 0.15},
        {"preview started", with(preview, [](ChannelRow& r) { r.loading = false; }), true, false, false, "Wolves",
         0.15},
    };
    for (const auto& c : cases) {
        // A new bar for each case starts with an empty log, so exactly one call after the click is
        // the stop.
        Bar b;
        b.bar->show();
        b.rows({ptr(c.row)});
        TransportStrip* s = b.only();
        ASSERT_TRUE(s) << c.what;
        // `isHidden` tells whether the button itself was hidden, whatever the state of the widgets
        // around it.
        EXPECT_EQ(!s->pauseButton()->isHidden(), c.pause) << c.what;
        EXPECT_EQ(!s->skipButton()->isHidden(), c.skip) << c.what;
        EXPECT_FALSE(s->stopButton()->isHidden()) << c.what;
        EXPECT_EQ(s->loopTone(), c.loop) << c.what;
        EXPECT_EQ(s->secondText(), QString::fromUtf8(c.second)) << c.what;
        EXPECT_EQ(s->titleText(), c.row.key == ChannelKey::preview() ? QStringLiteral("Preview") : c.row.name)
            << c.what;
        // A loading row has nothing to pause or skip yet; its stop works at once.
        EXPECT_EQ(s->pauseButton()->isEnabled(), !c.row.loading.value_or(false)) << c.what;
        s->stopButton()->click();
        ASSERT_EQ(b.calls.size(), 1u) << c.what;
        EXPECT_EQ(b.calls[0], (Call{"stop", c.row.key.toString(), c.fade})) << c.what;
    }
}

TEST(TransportBar, PauseResumeAndSkipCallThePlayerWithTheRowAsItIsNow) {
    Bar b;
    ChannelRow r = playlistRow(QStringLiteral("pl1"));
    b.rows({ptr(r)});
    // The pointer is kept while the row is published again below. That holds because a row with
    // the same key keeps its strip.
    TransportStrip* s = b.only();
    EXPECT_EQ(s->pauseButton()->accessibleName(), QStringLiteral("Pause Tavern"));
    EXPECT_EQ(s->pauseButton()->toolTip(), QStringLiteral("Pause"));
    s->pauseButton()->click();
    // The fake has only logged the pause, so the test publishes the paused row. The next click on
    // the same button must then resume, by the row as it stands at the click.
    r.paused = true;
    b.rows({ptr(r)});
    EXPECT_EQ(s->pauseButton()->accessibleName(), QStringLiteral("Resume Tavern"));
    EXPECT_EQ(s->pauseButton()->toolTip(), QStringLiteral("Resume"));
    EXPECT_EQ(s->pauseButton()->mark(), Mark::Play);
    s->pauseButton()->click();
    s->skipButton()->click();
    EXPECT_EQ(s->skipButton()->accessibleName(), QStringLiteral("Skip Tavern"));
    EXPECT_EQ(s->stopButton()->accessibleName(), QStringLiteral("Stop Tavern"));
    const QString id = r.key.toString();
    EXPECT_EQ(b.calls, (std::vector<Call>{{"pause", id}, {"resume", id}, {"skip", id}}));
}

TEST(TransportBar, StallTooltip) {
    EXPECT_EQ(gapText(1500), QStringLiteral("1.5 s"));
    EXPECT_EQ(gapText(250), QStringLiteral("250 ms"));
    EXPECT_EQ(gapText(0), QStringLiteral("0 ms"));
    // A huge gap is still written out in plain digits, not with an exponent.
    EXPECT_EQ(gapText(1000000000), QStringLiteral("1000000.0 s"));
    Bar b;
    b.bar->show();
    EXPECT_EQ(b.bar->stallsLabel()->text(), QStringLiteral("Stalls 0"));
    EXPECT_EQ(tip(b.bar->stallsLabel()), QStringLiteral("Audio clock stalls while playing. Should stay at 0"));
    // Built in local time, as the tooltip shows it, so 21:04:05 is expected whatever zone the test
    // runs in.
    const qint64 at = QDateTime(QDate(2026, 3, 1), QTime(21, 4, 5)).toMSecsSinceEpoch();
    b.player.put([&](PlayerState& s) {
        s.glitches = 2;
        s.lastStall = Stall{1500, at};
    });
    EXPECT_EQ(b.bar->stallsLabel()->text(), QStringLiteral("Stalls 2"));
    EXPECT_TRUE(tip(b.bar->stallsLabel()).endsWith(QStringLiteral("The last one was 1.5 s at 21:04:05")))
        << tip(b.bar->stallsLabel()).toStdString();
    // The stall count stays at 2 here; a new last stall alone must renew the tooltip.
    b.player.put([&](PlayerState& s) { s.lastStall = Stall{250, at}; });
    EXPECT_TRUE(tip(b.bar->stallsLabel()).endsWith(QStringLiteral("The last one was 250 ms at 21:04:05")));
}

TEST(TransportBar, SilenceAndHeldTextsWithBothButtonsDisabled) {
    Bar b;
    b.bar->show();
    EXPECT_TRUE(b.bar->emptyText()->isVisible());
    EXPECT_EQ(b.bar->emptyText()->text(), QString::fromLatin1(kSilenceText));
    EXPECT_FALSE(b.bar->pauseAllButton()->isEnabled());
    EXPECT_FALSE(b.bar->stopAllButton()->isEnabled());
    // Held audio changes the text, but with no rows there is still nothing to pause or stop, so
    // the buttons stay disabled.
    b.player.put([](PlayerState& s) { s.suspended = true; });
    EXPECT_EQ(b.bar->emptyText()->text(), QStringLiteral("Audio is held until you click or press a key anywhere in Vorn."));
    EXPECT_FALSE(b.bar->pauseAllButton()->isEnabled());

    // One row is enough to hide the text, although `suspended` is still set.
    b.rows({ptr(playlistRow(QStringLiteral("pl1")))});
    EXPECT_FALSE(b.bar->emptyText()->isVisible());
    EXPECT_TRUE(b.bar->pauseAllButton()->isEnabled());
    b.bar->pauseAllButton()->click();
    // The button goes by the published state, not by its own earlier click: once `allPaused` is
    // set, the label changes and the next click sends `resumeAll`.
    b.player.put([](PlayerState& s) { s.allPaused = true; });
    EXPECT_EQ(b.bar->pauseAllButton()->text(), QStringLiteral("Resume all"));
    b.bar->pauseAllButton()->click();
    b.bar->stopAllButton()->click();
    EXPECT_EQ(b.calls, (std::vector<Call>{{"pauseAll"}, {"resumeAll"}, {"stopAll"}}));
}

TEST(TransportBar, TimesAreReadEachFrameNotPublished) {
    Bar b;
    b.bar->resize(1280, TransportBar::kHeight);
    b.bar->show();
    const RowPtr r = ptr(playlistRow(QStringLiteral("pl1")));
    const QString id = r->key.toString();
    // Inserted before the row is published, so the new strip can show these times without a frame
    // having passed.
    b.player.channelTimes.insert(id, ChannelTimes{432, 180});
    b.rows({r});
    // Past the duration: the time as it is, the bar full.
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("7:12 / 3:00"));
    // 432 / 180 is 2.4, held at 1.0.
    EXPECT_DOUBLE_EQ(b.only()->progressShown(), 1.0);
    // No duration: an empty bar.
    b.player.channelTimes.insert(id, ChannelTimes{12.2, 0});
    // One frame passes with no row published, so a changed text can come only from reading the
    // player again.
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("0:12 / 0:00"));
    // A duration of 0 must give an empty bar and not a division by zero.
    EXPECT_DOUBLE_EQ(b.only()->progressShown(), 0.0);
    // The bar moves between whole seconds; the text changes when the second does.
    b.player.channelTimes.insert(id, ChannelTimes{30.2, 60});
    b.timers.advance(TransportBar::kFrameMs);
    const double fill = b.only()->progressShown();
    b.player.channelTimes.insert(id, ChannelTimes{30.45, 60});
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("0:30 / 1:00"));
    // The fill goes from 30.2 / 60 = 0.503 to 30.45 / 60 = 0.508 while the text stays at 0:30.
    EXPECT_GT(b.only()->progressShown(), fill);
    // No channel under the key (still loading): nothing yet.
    b.player.channelTimes.clear();
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("0:00 / 0:00"));
}

TEST(TransportBar, TheFramesStopInSilenceAndStartWithTheFirstSound) {
    Bar b;
    EXPECT_FALSE(b.bar->framesRunning());
    b.timers.advance(5000);
    // Five silent seconds without one read of the times: the bar has no frame timer running,
    // rather than one that finds nothing to do.
    EXPECT_EQ(b.player.timeReads, 0);
    const RowPtr r = ptr(playlistRow(QStringLiteral("pl1")));
    b.player.peaks.insert(r->key.toString(), 0.8f);
    b.player.master = {0.8f, 0.8f};
    b.rows({r});
    EXPECT_TRUE(b.bar->framesRunning());
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_GT(b.bar->masterMeter()->lit(0), 0.0);
    // The last sound ends: the meters fall for a second, then the frames stop with them at rest.
    b.rows({});
    b.player.master = {0, 0};
    // Half the rest time is still within the fall. The second step brings the total to one and a
    // half times `kRestMs`, past the point where the frames stop.
    b.timers.advance(TransportBar::kRestMs / 2);
    EXPECT_TRUE(b.bar->framesRunning());
    b.timers.advance(TransportBar::kRestMs);
    EXPECT_FALSE(b.bar->framesRunning());
    EXPECT_EQ(b.bar->masterMeter()->lit(0), 0.0);
    // No timer is left waiting either, so a silent desk isn't woken by the bar.
    EXPECT_EQ(b.timers.pending(), 0u);
}

TEST(TransportBar, OnAirTable) {
    // The room key matters only for starting: "live" and "connecting" stay enabled without one so
    // that the stream can be stopped, while "error" and "off" are disabled. An error's own message
    // takes the tooltip in both of its rows.
    const struct {
        const char* status;
        bool key;
        const char* label;
        const char* tip;
        bool pressed, enabled;
        Token ink;
    } cases[] = {
        {"live", true, "On air \u00b7 3", "The desk streams to the listening page; 3 listening. Press to stop.", true, true,
         Token::Accent},
        {"live", false, "On air \u00b7 3", "The desk streams to the listening page; 3 listening. Press to stop.", true,
         true, Token::Accent},
        {"connecting", true, "On air\u2026", "Connecting to the listening page. Press to stop.", true, true, Token::Ink},
        {"connecting", false, "On air\u2026", "Connecting to the listening page. Press to stop.", true, true, Token::Ink},
        {"error", true, "Go on air", "The relay refused the key", false, true, Token::DangerSoft},
        {"error", false, "Go on air", "The relay refused the key", false, false, Token::DangerSoft},
        {"off", true, "Go on air", "Stream the desk to the listening page", false, true, Token::Ink},
        {"off", false, "Go on air", "Set your room key in Settings, Listening page, first", false, false, Token::Ink},
    };
    for (const auto& c : cases) {
        // Each case gets the same count and the same message, so the table also shows that they
        // appear just in the states that use them.
        const OnAirLook look =
            onAirLook({QString::fromLatin1(c.status), 3, QStringLiteral("The relay refused the key")}, c.key);
        const std::string what = std::string(c.status) + (c.key ? " with key" : " without key");
        EXPECT_EQ(look.label, QString::fromUtf8(c.label)) << what;
        EXPECT_EQ(look.tooltip, QString::fromUtf8(c.tip)) << what;
        EXPECT_EQ(look.pressed, c.pressed) << what;
        EXPECT_EQ(look.enabled, c.enabled) << what;
        EXPECT_EQ(look.ink, c.ink) << what;
    }

    Bar b;
    OnAirButton* button = b.bar->onAirButton();
    EXPECT_FALSE(button->isEnabled()); // no broadcaster: the "off" row, disabled
    EXPECT_EQ(button->text(), QStringLiteral("Go on air"));
    EXPECT_EQ(tip(button), QStringLiteral("Set your room key in Settings, Listening page, first"));
    int toggles = 0;
    OnAirStatus status;
    // `setOnAir` refreshes the button itself: a default status with a key enables it at once.
    b.bar->setOnAir(OnAirHandle{[&] { return status; }, [] { return true; }, [&] { ++toggles; }});
    EXPECT_TRUE(button->isEnabled());
    button->click();
    status = {QStringLiteral("live"), 3, {}};
    // The status is pulled through the handle, so the changed local shows only after this call.
    // The toggle count of 1 confirms that refreshing doesn't press the button.
    b.bar->refreshOnAir();
    EXPECT_EQ(button->text(), QStringLiteral("On air \u00b7 3"));
    EXPECT_EQ(toggles, 1);
}

TEST(TransportBar, AFrameKeepsEveryWidgetAndUpdatesTheTimesThatMoved) {
    Bar b;
    b.bar->show();
    std::vector<ChannelRow> rows;
    for (int i = 0; i < 16; ++i) {
        rows.push_back(playlistRow(QStringLiteral("pl%1").arg(i)));
        b.player.channelTimes.insert(rows.back().key.toString(), ChannelTimes{5, 60});
    }
    std::vector<RowPtr> first;
    for (const auto& r : rows)
        first.push_back(ptr(r));
    b.rows(first);
    const auto strips = b.bar->strips();
    ASSERT_EQ(strips.size(), 16u);
    // The whole widget tree by pointer and order, so a label deleted and made again during a frame
    // would show up even if the strips stayed.
    const auto before = b.bar->findChildren<QWidget*>();

    // Every channel but the last moved a second; a new row for the first.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        b.player.channelTimes.insert(rows[i].key.toString(), ChannelTimes{6, 60});
    // Copies the pointers: fifteen rows remain the same objects and just the first is replaced, as
    // when one volume changes.
    std::vector<RowPtr> next = first;
    rows[0].volume = 0.5f;
    next[0] = ptr(rows[0]);
    b.rows(next);
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_EQ(b.bar->strips(), strips);
    EXPECT_EQ(b.bar->findChildren<QWidget*>(), before);
    EXPECT_EQ(strips[0]->timeShown(), QStringLiteral("0:06 / 1:00"));
    // Compared by pointer: the strip holds the row just published, not the earlier one with the
    // same key.
    EXPECT_EQ(strips[0]->row(), next[0]);
    EXPECT_EQ(strips[15]->timeShown(), QStringLiteral("0:05 / 1:00"));

    // Strips come and go only as rows do, and follow the player's order.
    b.rows({next[3], next[1]});
    // The two survivors keep their widgets and swap places, since the new list names row 3 before
    // row 1.
    EXPECT_EQ(b.bar->strips(), (std::vector<TransportStrip*>{strips[3], strips[1]}));
}

TEST(TransportBar, TheFocusMovesOnWhenItsStripGoes) {
    Bar b;
    b.bar->show();
    QApplication::setActiveWindow(b.bar.get());
    const RowPtr a = ptr(playlistRow(QStringLiteral("a")));
    const RowPtr c = ptr(playlistRow(QStringLiteral("c")));
    const RowPtr d = ptr(playlistRow(QStringLiteral("d")));
    b.rows({a, c, d});
    // Taken once and indexed by the first order, so `s[2]` still means the strip of "d" after "c"
    // has gone. `s[1]` must not be used from then on.
    const auto s = b.bar->strips();
    // The keyboard order runs through the strips, then the master section.
    const auto tabFrom = [](QWidget* w) {
        // Gives the widget the focus and sends it a Tab press, then returns where the focus went.
        w->setFocus(Qt::TabFocusReason);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &tab);
        return QApplication::focusWidget();
    };
    // The fader is a strip's first stop and the stop button its last, so Tab from one strip's stop
    // button enters the next strip at its fader.
    EXPECT_EQ(tabFrom(s[0]->stopButton()), s[1]->fader());
    EXPECT_EQ(tabFrom(s[2]->stopButton()), b.bar->masterFader());
    EXPECT_EQ(tabFrom(b.bar->masterFader()), b.bar->pauseAllButton());
    s[1]->skipButton()->setFocus(Qt::TabFocusReason);
    // Removes the row whose skip button has the focus. Each removal below again takes the strip
    // that has it, so the three fallbacks are met in turn.
    b.rows({a, d});
    EXPECT_EQ(QApplication::focusWidget(), s[2]->skipButton()); // the next strip's same control
    b.rows({a});
    EXPECT_EQ(QApplication::focusWidget(), s[0]->skipButton()); // else the previous one's
    s[0]->fader()->setFocus(Qt::TabFocusReason);
    b.rows({});
    EXPECT_EQ(QApplication::focusWidget(), b.bar->masterFader()); // else the master fader
}

TEST(Fader, CapTopEdgeInTheGrabbedPicture) {
    applyTheme(QStringLiteral("console"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cap's top edge is 66 - 60 * level, with the level first held to 0..1: 0.5 gives 36, and
    // 1.3 gives 6 like 1. NaN counts as 0, which a plain pair of comparisons would not ensure.
    const struct {
        double level;
        int top;
    } cases[] = {{0, 66}, {0.5, 36}, {1, 6}, {1.3, 6}, {-0.5, 66}, {nan, 66}};
    for (const auto& c : cases) {
        Fader f;
        f.setLevel(c.level);
        const QImage picture = f.grab().toImage();
        int top = -1;
        // Looks down the column at x = 3 for the first pixel in the cap's colour; -1 remains if
        // none is found. The picture and `capTop` are compared with the same number, so painting
        // and geometry can't drift apart.
        for (int y = 0; y < picture.height() && top < 0; ++y)
            if (picture.pixelColor(3, y) == tokenColor(Token::InkSoft))
                top = y;
        EXPECT_EQ(top, c.top) << c.level;
        EXPECT_EQ(f.capTop(), c.top) << c.level;
    }
}

TEST(Fader, KeysStepFromTheLevelAsDrawnAndTheWheelScrollsTheChannelArea) {
    Bar b;
    // Narrow enough that eight strips don't fit, which the scrolling part below needs.
    b.bar->resize(700, TransportBar::kHeight);
    b.bar->show();
    std::vector<RowPtr> rows;
    for (int i = 0; i < 8; ++i) {
        ChannelRow r = playlistRow(QStringLiteral("pl%1").arg(i));
        r.volume = 1.3f; // published unclamped
        rows.push_back(ptr(r));
    }
    b.rows(rows);
    Fader* f = b.bar->strips()[0]->fader();
    const QString id = rows[0]->key.toString();
    key(f, Qt::Key_Down);
    key(f, Qt::Key_Down);
    key(f, Qt::Key_Up);
    key(f, Qt::Key_PageDown);
    key(f, Qt::Key_End);
    key(f, Qt::Key_Home);
    // The first step starts from 1.0 as drawn, not from the published 1.3, or Down would seem to
    // do nothing for thirty presses. Arrows move by 0.01 and Page Down by 0.1: 0.99, 0.98, 0.99,
    // 0.89, then End and Home go to the ends. No new row comes in between, so each step builds on
    // the fader's own level.
    const std::vector<double> want{0.99, 0.98, 0.99, 0.89, 1.0, 0.0};
    ASSERT_EQ(b.calls.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(b.calls[i].what, "setVolume");
        EXPECT_EQ(b.calls[i].id, id);
        EXPECT_NEAR(b.calls[i].value, want[i], 1e-9);
    }
    // The master by keys too.
    key(b.bar->masterFader(), Qt::Key_Down);
    EXPECT_EQ(b.calls.back(), (Call{"setMaster", {}, 0.99}));

    QApplication::processEvents(); // the channel area lays its strips out
    QScrollBar* h = b.bar->channelArea()->horizontalScrollBar();
    // Without room to scroll, the last check on the scroll bar could not succeed.
    ASSERT_GT(h->maximum(), 0);
    const int level = f->value();
    const QPointF at(14, 40);
    // An angle of -120 is one notch of a common wheel, turned down.
    QWheelEvent wheel(at, f->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f, &wheel);
    EXPECT_EQ(f->value(), level);
    // Ignored, the system's wheel event goes on to the channel area (Qt passes on
    // only the system's own, so the test hands it over).
    EXPECT_FALSE(wheel.isAccepted());
    QWidget* viewport = b.bar->channelArea()->viewport();
    const QPointF there = viewport->mapFromGlobal(f->mapToGlobal(at));
    QWheelEvent onArea(there, f->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &onArea);
    EXPECT_GT(h->value(), 0);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    ASSERT_TRUE(a->valueInterface());
    // Home was the last key, so assistive tools read 0 although the published row still says 1.3.
    EXPECT_DOUBLE_EQ(a->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Volume of Tavern"));
}

TEST(TransportBar, MetersReadInVirtualTimeAndTheClipMarkHoldsTwoSeconds) {
    Bar b;
    const RowPtr r = ptr(playlistRow(QStringLiteral("pl1")));
    b.rows({r});
    b.player.peaks.insert(r->key.toString(), 0.5f);
    // Peaks are read on a frame, so the meter shows nothing of the new value until this step.
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_NEAR(b.only()->meter()->lit(0), PeakMeter::scaleOf(0.5f), 1e-9);
    // One channel at the limiter's ceiling is enough for the clip mark; the other stays low.
    b.player.master = {SafetyLimiter::kCeiling, 0.2f};
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_TRUE(b.bar->masterMeter()->clipShown());
    b.player.master = {0.1f, 0.1f};
    // Measured from the frame at the ceiling: the mark is still there after 1900 ms and gone by
    // 2100 ms.
    b.timers.advance(1900);
    EXPECT_TRUE(b.bar->masterMeter()->clipShown());
    b.timers.advance(200);
    EXPECT_FALSE(b.bar->masterMeter()->clipShown());
    // Without sound the strip's meter falls back to nothing.
    b.player.peaks.clear();
    b.timers.advance(1000);
    EXPECT_EQ(b.only()->meter()->lit(0), 0.0);
}

TEST(TransportBar, OutputTroubleAndLatency) {
    Bar b;
    b.bar->show();
    EXPECT_FALSE(b.bar->outputLabel()->isVisible());
    // The label has room for a short form, and its tooltip gives the full reason. The latency goes
    // to the master fader's tooltip in whole milliseconds, 21.4 as 21.
    b.player.put([](PlayerState& s) {
        s.output.silentReason = QString::fromLatin1(kNoDevice);
        s.output.latencyMs = 21.4;
    });
    EXPECT_TRUE(b.bar->outputLabel()->isVisible());
    EXPECT_EQ(b.bar->outputLabel()->text(), QStringLiteral("No sound device"));
    EXPECT_EQ(tip(b.bar->outputLabel()), QString::fromLatin1(kNoDevice));
    EXPECT_TRUE(tip(b.bar->masterFader()).contains(QStringLiteral("21 ms")));
}

TEST(TransportBar, BadInputNeitherCrashesNorShowsMarkup) {
    Bar b;
    b.bar->show();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<RowPtr> rows;
    for (int i = 0; i < 40; ++i) {
        ChannelRow r = playlistRow(QStringLiteral("pl%1").arg(i));
        // Odd rows carry markup and a NaN volume; even rows carry a name of 2000 letters and a
        // volume below 0. The durations run through 0, 1 and 2 while the positions go far past
        // them.
        r.name = i % 2 ? QStringLiteral("<b>Bold</b><img src=x>") : QString(2000, QLatin1Char('w'));
        r.nowPlaying = ItemMeta{QStringLiteral("<i>x</i>"), {}, {}, {}};
        b.player.channelTimes.insert(r.key.toString(), ChannelTimes{i * 1000.0, double(i % 3)});
        r.volume = float(i % 2 ? nan : -0.5);
        rows.push_back(ptr(r));
    }
    b.rows(rows);
    for (double master : {1.3, -0.5, nan}) {
        b.player.put([&](PlayerState& s) {
            s.master = master;
            s.glitches = 5;
            // A comparison with NaN is false, so the huge gap comes with 1.3 alone and the other
            // two rounds have a gap of 0.
            s.lastStall = Stall{master > 1 ? 1000000000 : 0, 0};
        });
        EXPECT_GE(b.bar->masterFader()->value(), 0);
        EXPECT_LE(b.bar->masterFader()->value(), 100);
    }
    EXPECT_EQ(b.bar->strips().size(), 40u);
    EXPECT_EQ(b.bar->strips()[1]->titleText(), QStringLiteral("<b>Bold</b><img src=x>"));
    // A `QLabel` left at its default guesses the format and would render a name like these as rich
    // text, loading the image it mentions.
    for (QLabel* l : b.bar->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    EXPECT_TRUE(b.bar->strips()[1]->stopButton()->accessibleName().contains(QStringLiteral("<b>")));
    // Grabbing paints the whole bar, so the painting code meets the NaN and the overlong names as
    // well.
    EXPECT_FALSE(b.bar->grab().isNull());
    EXPECT_TRUE(test::accessibilityFaults(b.bar.get()).isEmpty()) << test::accessibilityFaults(b.bar.get()).join(
        QStringLiteral("; ")).toStdString();
    // Runs the frames on with the odd times and volumes in place; getting through is the check.
    b.timers.advance(500);
}

TEST(Fader, DraggingTheCapMovesTheLevelAndHoldsAgainstThePlayer) {
    applyTheme(QStringLiteral("console"));
    Fader f;
    f.setLevel(0.5); // the cap spans 36..48
    std::vector<double> moved;
    QObject::connect(&f, &Fader::levelMoved, [&](double l) { moved.push_back(l); });
    // The fourth argument is the button that caused the event and `buttons` those still held,
    // hence none at the release.
    const auto mouse = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(14, y), f.mapToGlobal(QPointF(14, y)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&f, &e);
    };
    mouse(QEvent::MouseButtonPress, 40, Qt::LeftButton); // taken 4 px into the cap: nothing moves
    EXPECT_TRUE(moved.empty());
    // The grip stays 4 px below the cap's top: y = 25 puts the top at 21, and (66 - 21) / 60 =
    // 0.75.
    mouse(QEvent::MouseMove, 25, Qt::LeftButton);
    f.setLevel(0.2); // the player's word waits while the hand is on the cap
    // Above the widget the top is held at 6, which is level 1.0.
    mouse(QEvent::MouseMove, -50, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, -50, Qt::NoButton);
    // Two moves, two signals: the press, the release and `setLevel` report nothing, so a value
    // from the player isn't sent back to it as a command.
    EXPECT_EQ(moved, (std::vector<double>{0.75, 1.0}));
    // The 0.2 that came during the drag was dropped, not kept for later; the release leaves the
    // level where the hand put it. The next `setLevel` counts again.
    EXPECT_EQ(f.level(), 1.0);
    f.setLevel(0.2);
    EXPECT_EQ(f.level(), 0.2);
}
