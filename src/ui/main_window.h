#pragma once

// The desk's one window: the header over the desk area. It holds the current
// page ("/", "/settings", "/about") as an internal route.
//
// Threading: GUI thread.

#include "util/timer_service.h"

#include <QWidget>

#include <functional>

namespace vorn {

class HeaderBar;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 520;
    static constexpr int kInitialWidth = 1100;
    static constexpr int kInitialHeight = 720;

    explicit MainWindow(TimerService& timers, QWidget* parent = nullptr);

    QString route() const { return m_route; }
    // Any path but "/settings" and "/about" shows the desk as "/".
    void setRoute(const QString& path);
    HeaderBar* header() const { return m_header; }

    // Called after every move or resize of the window (the window-state saver).
    void setGeometryListener(std::function<void()> listener) { m_geometryListener = std::move(listener); }

Q_SIGNALS:
    void routeChanged(const QString& path);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void restyle();

    HeaderBar* m_header = nullptr;
    QWidget* m_desk = nullptr;
    QString m_route = QStringLiteral("/");
    std::function<void()> m_geometryListener;
};

} // namespace vorn
