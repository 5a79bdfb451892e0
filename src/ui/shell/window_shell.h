#pragma once

// What the host does with its main window: put it back where the user left
// it (or size it to the screen), say where it is now for the window-state
// file, and bring it forward from the tray.
//
// Threading: GUI thread.

#include "host/window_state.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vorn {

inline constexpr const char* kMainWindowLabel = "main";

// The monitors, in physical pixels of the virtual screen.
std::vector<QRect> monitorRects();

// Applies the saved entry of "main" when it fits a monitor, else the screen-based
// default: 72 % × 78 % of the window's monitor, at most 1400 × 900, centred.
void restoreWindow(QWidget& window, const WindowStates& saved);

// The window's maximised state, frame position and client size in physical
// pixels; a minimised window reports no size.
WindowSnapshot snapshotOf(const QWidget& window);

// Un-minimises, shows and focuses the window; nothing without one.
void showMain(QWidget* window);

// The application icon in its three sizes, from the program's resources.
QIcon applicationIcon();

// The tray icon with the menu "Show Vorn" / "Quit". Any click on the icon
// brings the window forward; the menu opens on a right click.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QWidget* mainWindow, const QIcon& icon, QObject* parent = nullptr);
    ~TrayIcon() override;

    // False where the desktop has no tray area; Vorn then runs without one.
    static bool available();
    QMenu* menu() const { return m_menu; }
    // What a menu item with that id does ("show", "quit"; others do nothing).
    void triggerItem(const QString& id);

private:
    QPointer<QWidget> m_window;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace vorn
