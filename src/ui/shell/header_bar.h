#pragma once

// The strip across the top of the window: the name "Vorn", the page links
// "Desk", "Settings" and "About", the build label and a clock that is
// updated every second.
//
// Threading: GUI thread.

#include "util/timer_service.h"

#include <QDateTime>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

// A link to a page: a page tab to a screen reader, selected while its page shows.
class PageLink : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // clock gives the time shown (the system's local time by default).
    HeaderBar(TimerService& timers, QWidget* parent = nullptr, Clock clock = {});
    ~HeaderBar() override;

    // Highlights the link of a page: "/settings", "/about", or "Desk" for any other path.
    void setRoute(const QString& path);
    QString clockShown() const;

Q_SIGNALS:
    void routeRequested(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    void restyle();

    TimerService& m_timers;
    TimerService::TimerId m_tick = TimerService::kNoTimer;
    Clock m_clock;
    QLabel* m_name = nullptr;
    QLabel* m_build = nullptr;
    QLabel* m_time = nullptr;
    PageLink* m_desk = nullptr;
    PageLink* m_settings = nullptr;
    PageLink* m_about = nullptr;
};

} // namespace vorn
