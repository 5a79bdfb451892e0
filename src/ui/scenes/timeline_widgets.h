#pragma once

// What the timeline's parts share: the accessible roles of clip blocks
// (buttons) and time rows (lists), and the small remove cross of clips and
// lanes.
//
// Threading: GUI thread.

class QPushButton;
class QString;
class QWidget;

namespace vorn {

// Installed once, by the first part made.
void installTimelineAccessibility();
// A 20 px button with a 12 px cross, for removing a clip or a lane.
QPushButton* smallCross(QWidget* parent, const QString& name);

} // namespace vorn
