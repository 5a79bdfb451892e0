#include "header_bar.h"
#include "main_window.h"
#include "style/theme.h"
#include "window_shell.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace vorn;

namespace {

QPushButton* link(MainWindow& w, const char* text) {
    for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("pageLink")))
        if (b->text() == QLatin1String(text))
            return b;
    return nullptr;
}

} // namespace

TEST(MainWindow, HeaderShowsNameBuildAndTicksTheClock) {
    applyTheme(QStringLiteral("console"));
    VirtualTimerService timers;
    MainWindow w(timers);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vorn"));
    EXPECT_EQ(w.minimumSize(), QSize(760, 520));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("productName"))->text(), QStringLiteral("Vorn"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("buildLabel"))->text(),
              QStringLiteral("Vorn 0.3.7 \u00b7 build 80 \u00b7 17db1e8"));
    EXPECT_EQ(timers.pending(), 1u);
    EXPECT_EQ(timers.nextDueMs(), 1000);
    EXPECT_EQ(w.header()->clockShown().size(), 8);
}

TEST(MainWindow, PageLinksSwitchTheRoute) {
    VirtualTimerService timers;
    MainWindow w(timers);
    EXPECT_EQ(w.route(), QStringLiteral("/"));
    EXPECT_TRUE(link(w, "Desk")->isChecked());
    link(w, "Settings")->click();
    EXPECT_EQ(w.route(), QStringLiteral("/settings"));
    EXPECT_TRUE(link(w, "Settings")->isChecked());
    EXPECT_FALSE(link(w, "Desk")->isChecked());
    link(w, "About")->click();
    EXPECT_EQ(w.route(), QStringLiteral("/about"));
    w.setRoute(QStringLiteral("/other"));
    EXPECT_EQ(w.route(), QStringLiteral("/"));
    EXPECT_TRUE(link(w, "Desk")->isChecked());
}

TEST(Clock, TwoDigitHoursMinutesSeconds) {
    VirtualTimerService timers;
    QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 3));
    HeaderBar bar(timers, nullptr, [&] { return t; });
    EXPECT_EQ(bar.clockShown(), QStringLiteral("09:05:03"));
    t = t.addSecs(3600 * 14 + 60);
    timers.advance(1000);
    EXPECT_EQ(bar.clockShown(), QStringLiteral("23:06:03"));
}

TEST(WindowShell, RestoresASavedWindowOrSizesItToTheScreen) {
    VirtualTimerService timers;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    MainWindow saved(timers);
    WindowStates states;
    states.put("main", WinState{screen.x() + 10, screen.y() + 20, 900, 600, false});
    restoreWindow(saved, states);
    EXPECT_EQ(saved.size(), QSize(900, 600));
    EXPECT_EQ(saved.pos(), QPoint(screen.x() + 10, screen.y() + 20));
    const WindowSnapshot snap = snapshotOf(saved);
    EXPECT_EQ(snap.pos, QPoint(screen.x() + 10, screen.y() + 20));
    EXPECT_EQ(snap.size, QSize(900, 600));

    // Off every monitor: the default, centred on the screen (never below the minimum).
    MainWindow lost(timers);
    states.put("main", WinState{screen.right() + 5000, 0, 900, 600, false});
    restoreWindow(lost, states);
    const QSizeF want = defaultClientSize(screen.size(), 1.0);
    EXPECT_EQ(lost.width(), std::max(760, qRound(want.width())));
    EXPECT_EQ(lost.height(), std::max(520, qRound(want.height())));
    EXPECT_EQ(lost.geometry().center().x() / 2, screen.center().x() / 2);
}

TEST(WindowShell, ShowMainBringsBackAMinimisedWindow) {
    VirtualTimerService timers;
    MainWindow w(timers);
    showMain(nullptr); // no window: nothing happens
    w.setWindowState(Qt::WindowMinimized);
    showMain(&w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
}
