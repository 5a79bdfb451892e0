/*
 * Draws the browser's icons as vector paths on a 24 by 24 grid, either straight into a painter or
 * into a pixmap wrapped as a QIcon. shape() gives the bare outline, paintBrowserIcon() scales it
 * to a box and picks pen and fill, and browserIconImage() calls that on a transparent pixmap sized
 * for the screen. No state is kept between calls.
 */
#include "browser/browser_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace vorn {

namespace {

QPainterPath shape(BrowserIcon icon) {
    QPainterPath p;
    switch (icon) {
    case BrowserIcon::Tag:
        p.moveTo(3, 4);
        p.lineTo(3, 11);
        p.lineTo(13, 21);
        p.lineTo(21, 13);
        p.lineTo(11, 3);
        p.lineTo(4, 3);
        p.closeSubpath();
        p.addEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    case BrowserIcon::Folder:
        p.moveTo(3, 6);
        p.lineTo(3, 18);
        p.lineTo(21, 18);
        p.lineTo(21, 8);
        p.lineTo(11, 8);
        p.lineTo(9, 6);
        p.closeSubpath();
        break;
    case BrowserIcon::Refresh:
        // Qt counts arc angles counter-clockwise from three o'clock, so the ring runs from 60 to
        // 340 degrees and leaves an 80-degree gap. Without arcMoveTo() first, arcTo() would draw a
        // line from 0,0.
        p.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        p.arcTo(QRectF(4, 4, 16, 16), 60, 280);
        p.moveTo(16, 3);
        p.lineTo(16.2, 6.9);
        p.lineTo(12.3, 7.5);
        break;
    case BrowserIcon::Settings:
        p.addEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.moveTo(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
            p.lineTo(12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
        }
        p.addEllipse(QPointF(12, 12), 6, 6);
        break;
    case BrowserIcon::Play:
        p.moveTo(8, 5);
        p.lineTo(19, 12);
        p.lineTo(8, 19);
        p.closeSubpath();
        break;
    case BrowserIcon::Pause:
        p.addRect(QRectF(7, 5, 3, 14));
        p.addRect(QRectF(14, 5, 3, 14));
        break;
    }
    return p;
}

} // namespace

void paintBrowserIcon(QPainter& p, BrowserIcon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Pen widths scale with the grid: in a 12-pixel box the 1.8 stroke comes out 0.9 pixels wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    const bool solid = icon == BrowserIcon::Play || icon == BrowserIcon::Pause;
    p.setPen(solid ? QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                   : QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(solid ? QBrush(color) : Qt::NoBrush);
    p.drawPath(shape(icon));
    p.restore();
}

QIcon browserIconImage(BrowserIcon icon, int px, const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Rounds up, so 15 px at a ratio of 1.5 gets 23 device pixels for 22.5; with the ratio set on
    // the pixmap, painting still uses 0 to px.
    QPixmap pm(int(std::ceil(px * ratio)), int(std::ceil(px * ratio)));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintBrowserIcon(p, icon, QRectF(0, 0, px, px), color);
    p.end();
    return QIcon(pm);
}

} // namespace vorn
