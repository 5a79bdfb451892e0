#include "support/accessibility_check.h"

#include "style/theme.h"
#include "transport/on_air.h"
#include "transport/peak_meter.h"
#include "transport/row_look.h"
#include "transport/transport_bar.h"
#include "transport/transport_calls.h"
#include "widgets/fader.h"
#include "widgets/marks.h"

#include "audio/limiter.h"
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

namespace {

struct FakePlayer : Observable<PlayerState> {
    template <typename Patch> void put(Patch&& patch) { publish(std::forward<Patch>(patch)); }
    void rows(std::vector<RowPtr> rows) {
        put([&](PlayerState& s) { s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows)); });
    }
};

struct Call {
    std::string what;
    QString id;
    double value = 0;
    Call(const char* w, QString i = {}, double v = 0) : what(w), id(std::move(i)), value(v) {}
    bool operator==(const Call&) const = default;
};

struct FakeCalls final : TransportCalls {
    std::vector<Call>* log;
    QHash<QString, float> peaks;
    std::pair<float, float> master{0, 0};
    explicit FakeCalls(std::vector<Call>* l) : log(l) {}
    void setVolume(const ChannelKey& k, double v) override { log->push_back({"setVolume", k.toString(), v}); }
    void pause(const ChannelKey& k) override { log->push_back({"pause", k.toString()}); }
    void resume(const ChannelKey& k) override { log->push_back({"resume", k.toString()}); }
    void skip(const ChannelKey& k) override { log->push_back({"skip", k.toString()}); }
    void stop(const ChannelKey& k, double fade) override { log->push_back({"stop", k.toString(), fade}); }
    void setMaster(double v) override { log->push_back({"setMaster", {}, v}); }
    void pauseAll() override { log->push_back({"pauseAll"}); }
    void resumeAll() override { log->push_back({"resumeAll"}); }
    void stopAll() override { log->push_back({"stopAll"}); }
    float takePeak(const ChannelKey& k) override { return peaks.value(k.toString()); }
    std::pair<float, float> takeMasterPeak() override { return master; }
};

struct Bar {
    VirtualTimerService timers;
    FakePlayer player;
    std::vector<Call> calls;
    FakeCalls* fake = nullptr;
    std::unique_ptr<TransportBar> bar;
    Bar() {
        applyTheme(QStringLiteral("console"));
        auto c = std::make_unique<FakeCalls>(&calls);
        fake = c.get();
        bar = std::make_unique<TransportBar>(player, std::move(c), timers);
        bar->resize(1280, TransportBar::kHeight);
    }
    TransportStrip* only() {
        const auto all = bar->strips();
        return all.size() == 1 ? all.front() : nullptr;
    }
};

ChannelRow playlistRow(const QString& id) {
    ChannelRow r;
    r.key = ChannelKey::playlist(id);
    r.id = r.key.toString();
    r.name = QStringLiteral("Tavern");
    r.playlistId = id;
    r.loading = false;
    r.nowPlaying = ItemMeta{QStringLiteral("Reel"), {}, {}, {}};
    r.position = 5;
    r.duration = 60;
    return r;
}

RowPtr ptr(ChannelRow r) { return std::make_shared<const ChannelRow>(std::move(r)); }

// A tooltip as the user reads it.
QString tip(const QWidget* w) {
    QTextDocument doc;
    doc.setHtml(w->toolTip());
    return doc.toPlainText();
}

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
    pad.oneShot = true;
    pad.nowPlaying = ItemMeta{QStringLiteral("Door slam"), {}, {}, {}};
    ChannelRow preview;
    preview.key = ChannelKey::preview();
    preview.name = QStringLiteral("Wolves");
    preview.preview = true;
    ChannelRow audit; // a row the audit adds: no kind of its own
    audit.key = ChannelKey::lane(QStringLiteral("s9"), QStringLiteral("l9"));
    audit.name = QStringLiteral("Lost");

    const auto with = [](ChannelRow r, auto patch) {
        patch(r);
        r.id = r.key.toString();
        return r;
    };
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
        {"audit row", with(audit, [](ChannelRow&) {}), true, true, true, "Loop", 1.0},
    };
    for (const auto& c : cases) {
        Bar b;
        b.bar->show();
        b.player.rows({ptr(c.row)});
        TransportStrip* s = b.only();
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(!s->pauseButton()->isHidden(), c.pause) << c.what;
        EXPECT_EQ(!s->skipButton()->isHidden(), c.skip) << c.what;
        EXPECT_FALSE(s->stopButton()->isHidden()) << c.what;
        EXPECT_EQ(s->loopTone(), c.loop) << c.what;
        EXPECT_EQ(s->secondText(), QString::fromUtf8(c.second)) << c.what;
        EXPECT_EQ(s->titleText(), c.row.preview ? QStringLiteral("Preview") : c.row.name) << c.what;
        // A loading row has nothing to pause or skip yet; its stop works at once.
        EXPECT_EQ(s->pauseButton()->isEnabled(), !c.row.loading.value_or(false)) << c.what;
        s->stopButton()->click();
        ASSERT_EQ(b.calls.size(), 1u) << c.what;
        EXPECT_EQ(b.calls[0], (Call{"stop", c.row.id, c.fade})) << c.what;
    }
}

TEST(TransportBar, PauseResumeAndSkipCallThePlayerWithTheRowAsItIsNow) {
    Bar b;
    ChannelRow r = playlistRow(QStringLiteral("pl1"));
    b.player.rows({ptr(r)});
    TransportStrip* s = b.only();
    EXPECT_EQ(s->pauseButton()->accessibleName(), QStringLiteral("Pause Tavern"));
    EXPECT_EQ(s->pauseButton()->toolTip(), QStringLiteral("Pause"));
    s->pauseButton()->click();
    r.paused = true;
    b.player.rows({ptr(r)});
    EXPECT_EQ(s->pauseButton()->accessibleName(), QStringLiteral("Resume Tavern"));
    EXPECT_EQ(s->pauseButton()->toolTip(), QStringLiteral("Resume"));
    EXPECT_EQ(s->pauseButton()->mark(), Mark::Play);
    s->pauseButton()->click();
    s->skipButton()->click();
    EXPECT_EQ(s->skipButton()->accessibleName(), QStringLiteral("Skip Tavern"));
    EXPECT_EQ(s->stopButton()->accessibleName(), QStringLiteral("Stop Tavern"));
    EXPECT_EQ(b.calls, (std::vector<Call>{{"pause", r.id}, {"resume", r.id}, {"skip", r.id}}));
}

TEST(TransportBar, StallTooltipAndSilencedCounter) {
    EXPECT_EQ(gapText(1500), QStringLiteral("1.5 s"));
    EXPECT_EQ(gapText(250), QStringLiteral("250 ms"));
    EXPECT_EQ(gapText(0), QStringLiteral("0 ms"));
    EXPECT_EQ(gapText(1000000000), QStringLiteral("1000000.0 s"));
    Bar b;
    b.bar->show();
    EXPECT_EQ(b.bar->stallsLabel()->text(), QStringLiteral("Stalls 0"));
    EXPECT_EQ(tip(b.bar->stallsLabel()), QStringLiteral("Audio clock stalls while playing. Should stay at 0"));
    EXPECT_FALSE(b.bar->silencedLabel()->isVisible());
    const qint64 at = QDateTime(QDate(2026, 3, 1), QTime(21, 4, 5)).toMSecsSinceEpoch();
    b.player.put([&](PlayerState& s) {
        s.glitches = 2;
        s.lastStall = Stall{1500, at};
        s.orphans = 1000000;
    });
    EXPECT_EQ(b.bar->stallsLabel()->text(), QStringLiteral("Stalls 2"));
    EXPECT_TRUE(tip(b.bar->stallsLabel()).endsWith(QStringLiteral("The last one was 1.5 s at 21:04:05")))
        << tip(b.bar->stallsLabel()).toStdString();
    EXPECT_TRUE(b.bar->silencedLabel()->isVisible());
    EXPECT_EQ(b.bar->silencedLabel()->text(), QStringLiteral("Silenced 1000000"));
    EXPECT_EQ(b.bar->silencedLabel()->toolTip(), QString::fromLatin1(kSilencedTip));
    b.player.put([&](PlayerState& s) {
        s.lastStall = Stall{250, at};
        s.orphans = 0;
    });
    EXPECT_TRUE(tip(b.bar->stallsLabel()).endsWith(QStringLiteral("The last one was 250 ms at 21:04:05")));
    EXPECT_FALSE(b.bar->silencedLabel()->isVisible());
}

TEST(TransportBar, SilenceAndHeldTextsWithBothButtonsDisabled) {
    Bar b;
    b.bar->show();
    EXPECT_TRUE(b.bar->emptyText()->isVisible());
    EXPECT_EQ(b.bar->emptyText()->text(), QString::fromLatin1(kSilenceText));
    EXPECT_FALSE(b.bar->pauseAllButton()->isEnabled());
    EXPECT_FALSE(b.bar->stopAllButton()->isEnabled());
    b.player.put([](PlayerState& s) { s.suspended = true; });
    EXPECT_EQ(b.bar->emptyText()->text(), QStringLiteral("Audio is held until you click or press a key anywhere in Vorn."));
    EXPECT_FALSE(b.bar->pauseAllButton()->isEnabled());

    b.player.rows({ptr(playlistRow(QStringLiteral("pl1")))});
    EXPECT_FALSE(b.bar->emptyText()->isVisible());
    EXPECT_TRUE(b.bar->pauseAllButton()->isEnabled());
    b.bar->pauseAllButton()->click();
    b.player.put([](PlayerState& s) { s.allPaused = true; });
    EXPECT_EQ(b.bar->pauseAllButton()->text(), QStringLiteral("Resume all"));
    b.bar->pauseAllButton()->click();
    b.bar->stopAllButton()->click();
    EXPECT_EQ(b.calls, (std::vector<Call>{{"pauseAll"}, {"resumeAll"}, {"stopAll"}}));
}

TEST(TransportBar, TimeAndProgressPastTheDurationAndWithoutOne) {
    Bar b;
    ChannelRow r = playlistRow(QStringLiteral("pl1"));
    r.position = 432;
    r.duration = 180;
    b.player.rows({ptr(r)});
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("7:12 / 3:00"));
    EXPECT_DOUBLE_EQ(b.only()->progressShown(), 1.0);
    r.position = 12;
    r.duration = 0;
    b.player.rows({ptr(r)});
    EXPECT_EQ(b.only()->timeShown(), QStringLiteral("0:12 / 0:00"));
    EXPECT_DOUBLE_EQ(b.only()->progressShown(), 0.0);
}

TEST(TransportBar, OnAirTable) {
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
    b.bar->setOnAir(OnAirHandle{[&] { return status; }, [] { return true; }, [&] { ++toggles; }});
    EXPECT_TRUE(button->isEnabled());
    button->click();
    status = {QStringLiteral("live"), 3, {}};
    b.bar->refreshOnAir();
    EXPECT_EQ(button->text(), QStringLiteral("On air \u00b7 3"));
    EXPECT_EQ(toggles, 1);
}

TEST(TransportBar, ATickKeepsEveryWidgetAndUpdatesTheRowsThatMoved) {
    Bar b;
    b.bar->show();
    std::vector<ChannelRow> rows;
    for (int i = 0; i < 16; ++i)
        rows.push_back(playlistRow(QStringLiteral("pl%1").arg(i)));
    std::vector<RowPtr> first;
    for (const auto& r : rows)
        first.push_back(ptr(r));
    b.player.rows(first);
    const auto strips = b.bar->strips();
    ASSERT_EQ(strips.size(), 16u);
    const auto before = b.bar->findChildren<QWidget*>();

    // Every row but the last moved a second.
    std::vector<RowPtr> next;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == rows.size() - 1) {
            next.push_back(first[i]);
            continue;
        }
        rows[i].position += 1;
        next.push_back(ptr(rows[i]));
    }
    b.player.rows(next);
    EXPECT_EQ(b.bar->strips(), strips);
    EXPECT_EQ(b.bar->findChildren<QWidget*>(), before);
    EXPECT_EQ(strips[0]->timeShown(), QStringLiteral("0:06 / 1:00"));
    EXPECT_EQ(strips[0]->row(), next[0]);
    EXPECT_EQ(strips[15]->timeShown(), QStringLiteral("0:05 / 1:00"));

    // Strips come and go only as rows do, and follow the player's order.
    b.player.rows({next[3], next[1]});
    EXPECT_EQ(b.bar->strips(), (std::vector<TransportStrip*>{strips[3], strips[1]}));
}

TEST(TransportBar, TheFocusMovesOnWhenItsStripGoes) {
    Bar b;
    b.bar->show();
    QApplication::setActiveWindow(b.bar.get());
    const RowPtr a = ptr(playlistRow(QStringLiteral("a")));
    const RowPtr c = ptr(playlistRow(QStringLiteral("c")));
    const RowPtr d = ptr(playlistRow(QStringLiteral("d")));
    b.player.rows({a, c, d});
    const auto s = b.bar->strips();
    // The keyboard order runs through the strips, then the master section.
    const auto tabFrom = [](QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tabFrom(s[0]->stopButton()), s[1]->fader());
    EXPECT_EQ(tabFrom(s[2]->stopButton()), b.bar->masterFader());
    EXPECT_EQ(tabFrom(b.bar->masterFader()), b.bar->pauseAllButton());
    s[1]->skipButton()->setFocus(Qt::TabFocusReason);
    b.player.rows({a, d});
    EXPECT_EQ(QApplication::focusWidget(), s[2]->skipButton()); // the next strip's same control
    b.player.rows({a});
    EXPECT_EQ(QApplication::focusWidget(), s[0]->skipButton()); // else the previous one's
    s[0]->fader()->setFocus(Qt::TabFocusReason);
    b.player.rows({});
    EXPECT_EQ(QApplication::focusWidget(), b.bar->masterFader()); // else the master fader
}

TEST(Fader, CapTopEdgeInTheGrabbedPicture) {
    applyTheme(QStringLiteral("console"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double level;
        int top;
    } cases[] = {{0, 66}, {0.5, 36}, {1, 6}, {1.3, 6}, {-0.5, 66}, {nan, 66}};
    for (const auto& c : cases) {
        Fader f;
        f.setLevel(c.level);
        const QImage picture = f.grab().toImage();
        int top = -1;
        for (int y = 0; y < picture.height() && top < 0; ++y)
            if (picture.pixelColor(3, y) == tokenColor(Token::InkSoft))
                top = y;
        EXPECT_EQ(top, c.top) << c.level;
        EXPECT_EQ(f.capTop(), c.top) << c.level;
    }
}

TEST(Fader, KeysStepFromTheLevelAsDrawnAndTheWheelScrollsTheChannelArea) {
    Bar b;
    b.bar->resize(700, TransportBar::kHeight);
    b.bar->show();
    std::vector<RowPtr> rows;
    for (int i = 0; i < 8; ++i) {
        ChannelRow r = playlistRow(QStringLiteral("pl%1").arg(i));
        r.volume = 1.3f; // published unclamped
        rows.push_back(ptr(r));
    }
    b.player.rows(rows);
    Fader* f = b.bar->strips()[0]->fader();
    const QString id = rows[0]->id;
    key(f, Qt::Key_Down);
    key(f, Qt::Key_Down);
    key(f, Qt::Key_Up);
    key(f, Qt::Key_PageDown);
    key(f, Qt::Key_End);
    key(f, Qt::Key_Home);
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
    ASSERT_GT(h->maximum(), 0);
    const int level = f->value();
    const QPointF at(14, 40);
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
    EXPECT_DOUBLE_EQ(a->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Volume of Tavern"));
}

TEST(TransportBar, MetersReadInVirtualTimeAndTheClipMarkHoldsTwoSeconds) {
    Bar b;
    const RowPtr r = ptr(playlistRow(QStringLiteral("pl1")));
    b.player.rows({r});
    b.fake->peaks.insert(r->id, 0.5f);
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_NEAR(b.only()->meter()->lit(0), PeakMeter::scaleOf(0.5f), 1e-9);
    b.fake->master = {SafetyLimiter::kCeiling, 0.2f};
    b.timers.advance(TransportBar::kFrameMs);
    EXPECT_TRUE(b.bar->masterMeter()->clipShown());
    b.fake->master = {0.1f, 0.1f};
    b.timers.advance(1900);
    EXPECT_TRUE(b.bar->masterMeter()->clipShown());
    b.timers.advance(200);
    EXPECT_FALSE(b.bar->masterMeter()->clipShown());
    // Without sound the strip's meter falls back to nothing.
    b.fake->peaks.clear();
    b.timers.advance(1000);
    EXPECT_EQ(b.only()->meter()->lit(0), 0.0);
}

TEST(TransportBar, OutputTroubleAndLatency) {
    Bar b;
    b.bar->show();
    EXPECT_FALSE(b.bar->outputLabel()->isVisible());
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
        r.name = i % 2 ? QStringLiteral("<b>Bold</b><img src=x>") : QString(2000, QLatin1Char('w'));
        r.nowPlaying = ItemMeta{QStringLiteral("<i>x</i>"), {}, {}, {}};
        r.position = i * 1000;
        r.duration = i % 3;
        r.volume = float(i % 2 ? nan : -0.5);
        rows.push_back(ptr(r));
    }
    b.player.rows(rows);
    for (double master : {1.3, -0.5, nan}) {
        b.player.put([&](PlayerState& s) {
            s.master = master;
            s.glitches = 5;
            s.lastStall = Stall{master > 1 ? 1000000000 : 0, 0};
            s.orphans = 1000000;
        });
        EXPECT_GE(b.bar->masterFader()->value(), 0);
        EXPECT_LE(b.bar->masterFader()->value(), 100);
    }
    EXPECT_EQ(b.bar->strips().size(), 40u);
    EXPECT_EQ(b.bar->strips()[1]->titleText(), QStringLiteral("<b>Bold</b><img src=x>"));
    for (QLabel* l : b.bar->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    EXPECT_TRUE(b.bar->strips()[1]->stopButton()->accessibleName().contains(QStringLiteral("<b>")));
    EXPECT_FALSE(b.bar->grab().isNull());
    EXPECT_TRUE(test::accessibilityFaults(b.bar.get()).isEmpty()) << test::accessibilityFaults(b.bar.get()).join(
        QStringLiteral("; ")).toStdString();
    b.timers.advance(500);
}

TEST(Fader, DraggingTheCapMovesTheLevelAndHoldsAgainstThePlayer) {
    applyTheme(QStringLiteral("console"));
    Fader f;
    f.setLevel(0.5); // the cap spans 36..48
    std::vector<double> moved;
    QObject::connect(&f, &Fader::levelMoved, [&](double l) { moved.push_back(l); });
    const auto mouse = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(14, y), f.mapToGlobal(QPointF(14, y)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&f, &e);
    };
    mouse(QEvent::MouseButtonPress, 40, Qt::LeftButton); // taken 4 px into the cap: nothing moves
    EXPECT_TRUE(moved.empty());
    mouse(QEvent::MouseMove, 25, Qt::LeftButton);
    f.setLevel(0.2); // the player's word waits while the hand is on the cap
    mouse(QEvent::MouseMove, -50, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, -50, Qt::NoButton);
    EXPECT_EQ(moved, (std::vector<double>{0.75, 1.0}));
    EXPECT_EQ(f.level(), 1.0);
    f.setLevel(0.2);
    EXPECT_EQ(f.level(), 0.2);
}
