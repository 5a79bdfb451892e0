#pragma once

// The browser's own line icons (tag, folder, refresh, settings, play, pause),
// drawn like the desk's shared ones on a 24-unit grid in one stroke colour;
// the chevrons, plus and bin come from the shared set.
//
// Threading: GUI thread.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace vorn {

enum class BrowserIcon { Tag, Folder, Refresh, Settings, Play, Pause };

void paintBrowserIcon(QPainter& p, BrowserIcon icon, const QRectF& box, const QColor& color);
QIcon browserIconImage(BrowserIcon icon, int px, const QColor& color);

} // namespace vorn
