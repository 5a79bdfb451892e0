/*
 * Builds a window with a header bar over a desk area that takes the remaining height, and keeps
 * the current route. A route asked for in the header comes to setRoute, which narrows it to a
 * known page, stores it, hands it back to the header and announces it. Moves and resizes go to one
 * optional listener, and a theme change recolours both backgrounds.
 */
#include "main_window.h"

#include "header_bar.h"
#include "style/theme.h"

#include "host/product.h"

#include <QContextMenuEvent>
#include <QVBoxLayout>

namespace vorn {

MainWindow::MainWindow(TimerService& timers, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(kProductName));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kInitialWidth, kInitialHeight);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar(timers, this);
    column->addWidget(m_header);
    connect(m_header, &HeaderBar::routeRequested, this, &MainWindow::setRoute);

    m_desk = new QWidget(this);
    m_desk->setObjectName(QStringLiteral("desk"));
    m_desk->setAccessibleName(QStringLiteral("Desk"));
    m_desk->setAutoFillBackground(true);
    column->addWidget(m_desk, 1);

    // Called once by hand, since the connection below only brings later changes. It writes to
    // m_desk, which must exist by now.
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &MainWindow::restyle);
}

void MainWindow::setRoute(const QString& path) {
    const QString next = (path == QLatin1String("/settings") || path == QLatin1String("/about")) ? path
                                                                                                 : QStringLiteral("/");
    if (next == m_route)
        return;
    // Stored before anyone is told, so a call that comes back with the same route ends at the
    // check above.
    m_route = next;
    m_header->setRoute(next);
    Q_EMIT routeChanged(next);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_geometryListener)
        m_geometryListener();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_geometryListener)
        m_geometryListener();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept(); // the desk has no context menu of its own outside text fields
}

void MainWindow::restyle() {
    QPalette p = palette();
    p.setColor(QPalette::Window, tokenColor(Token::Night));
    setPalette(p);
    QPalette d = m_desk->palette();
    d.setColor(QPalette::Window, tokenColor(Token::Night));
    m_desk->setPalette(d);
}

} // namespace vorn
