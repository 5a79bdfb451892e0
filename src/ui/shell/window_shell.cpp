/*
 * Carries the window's place and size between Qt's logical coordinates and the native pixels they
 * are saved in, and gives the application its icon and tray menu. snapshotOf converts outwards and
 * restoreWindow converts back, so the two must keep to the same mapping: screen origins stay as
 * they are and only distances within a screen are scaled. Tray clicks and the "show" item both end
 * in showMain.
 */
#include "shell/window_shell.h"

#include "host/product.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cmath>

namespace vorn {

namespace {

// Qt places each screen at its native origin and scales sizes within it.
QPoint toPhysical(const QPoint& logical, const QScreen* screen) {
    if (!screen)
        return logical;
    // With the origin at (1920, 0) and a ratio of 1.5, logical (2020, 100) becomes (2070, 150).
    const QPoint origin = screen->geometry().topLeft();
    const qreal dpr = screen->devicePixelRatio();
    return origin + QPoint(qRound((logical.x() - origin.x()) * dpr), qRound((logical.y() - origin.y()) * dpr));
}

// Inverse of toPhysical. The screen is found by its native rectangle, because the point is still
// in native pixels; a point on no screen comes back unchanged.
QPoint toLogical(const QPoint& physical) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QPoint origin = screen->geometry().topLeft();
        const qreal dpr = screen->devicePixelRatio();
        const QRect native(origin, screen->geometry().size() * dpr);
        if (native.contains(physical))
            return origin + QPoint(qRound((physical.x() - origin.x()) / dpr), qRound((physical.y() - origin.y()) / dpr));
    }
    return physical;
}

// Falls back to 1.0 off every screen, which agrees with toLogical leaving such a point unscaled.
qreal ratioAt(const QPoint& physical) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect native(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        if (native.contains(physical))
            return screen->devicePixelRatio();
    }
    return 1.0;
}

} // namespace

std::vector<QRect> monitorRects() {
    std::vector<QRect> out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.emplace_back(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
    return out;
}

void restoreWindow(QWidget& window, const WindowStates& saved) {
    // The saved entry and monitorRects are both in native pixels. A missing or refused entry falls
    // through to the default size, centred.
    if (const auto entry = saved.find(kMainWindowLabel); entry && shouldRestoreSaved(*entry, monitorRects())) {
        const QPoint at(entry->x, entry->y);
        const qreal dpr = ratioAt(at);
        // The ratio comes from the screen holding the saved top-left corner: 1650 native pixels at
        // 1.5 give a width of 1100.
        window.resize(qRound(entry->w / dpr), qRound(entry->h / dpr));
        window.move(toLogical(at));
        // Set after the normal geometry, so that leaving the maximized state has the saved
        // rectangle to return to.
        if (entry->maximized)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return; // keep the configured size
    const qreal dpr = screen->devicePixelRatio();
    const QSizeF size = defaultClientSize(screen->geometry().size() * dpr, dpr);
    window.resize(qRound(size.width()), qRound(size.height()));
    const QRect area = screen->geometry();
    // Must follow the resize, since the centring uses the new width and height.
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

WindowSnapshot snapshotOf(const QWidget& window) {
    WindowSnapshot s;
    s.maximized = window.isMaximized();
    const QScreen* screen = window.screen();
    s.pos = toPhysical(window.pos(), screen);
    // A minimized window leaves the size as WindowSnapshot initialises it; position and maximized
    // flag are still recorded.
    if (!window.isMinimized()) {
        const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
        s.size = QSize(qRound(window.width() * dpr), qRound(window.height() * dpr));
    }
    return s;
}

void showMain(QWidget* window) {
    if (!window)
        return;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {32, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vorn-%1.png").arg(size), QSize(size, size));
    return icon;
}

TrayIcon::TrayIcon(QWidget* mainWindow, const QIcon& icon, QObject* parent)
    : QObject(parent), m_window(mainWindow) {
    // Has no parent and setContextMenu takes no ownership, so the destructor must delete it.
    m_menu = new QMenu();
    auto* show = m_menu->addAction(QStringLiteral("Show %1").arg(QLatin1String(kProductName)));
    show->setObjectName(QStringLiteral("show"));
    auto* quit = m_menu->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(show, &QAction::triggered, this, [this] { triggerItem(QStringLiteral("show")); });
    connect(quit, &QAction::triggered, this, [this] { triggerItem(QStringLiteral("quit")); });

    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(QString::fromLatin1(kProductName));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) { showMain(m_window); });
    m_icon->show();
}

TrayIcon::~TrayIcon() {
    // The icon goes before the menu it refers to. Deleting it here also removes it from this
    // object's children, so it is not deleted twice.
    delete m_icon;
    delete m_menu;
}

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Unknown ids do nothing.
void TrayIcon::triggerItem(const QString& id) {
    if (id == QLatin1String("show"))
        showMain(m_window);
    else if (id == QLatin1String("quit"))
        QCoreApplication::exit(0);
}

} // namespace vorn
