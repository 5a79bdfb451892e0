#pragma once

// Roles Qt cannot guess for the desk's own widgets: the page links are page
// tabs (not check boxes), the main window is a window frame (not a plain
// container), the problem banner is an alert and a sheet's panel a dialog.
//
// Threading: GUI thread.

namespace vorn {

// Installs the desk's accessibility factory once; later calls do nothing.
void installDeskAccessibility();

} // namespace vorn
