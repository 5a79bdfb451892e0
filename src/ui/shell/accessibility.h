#pragma once

// Roles Qt cannot guess for the desk's own widgets: the page links are page
// tabs (not check boxes), the main window is a window frame (not a plain
// container), the problem banner is an alert and a sheet's panel a dialog;
// a list choice is named by its name, its choice its value; any widget can
// be given a role of its own.
//
// Threading: GUI thread.

#include <QAccessible>

class QWidget;

namespace vorn {

// Installs the desk's accessibility factory once; later calls do nothing.
void installDeskAccessibility();
// The role a screen reader is told for this widget (a container as a list,
// a region or a group; a checkable button as a radio button), whatever its
// class; its name is its accessible name. Set before anything a screen
// reader is told of the widget (its name): the reader keeps what it asked.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace vorn
