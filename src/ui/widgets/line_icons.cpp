/*
 * Builds each icon as a path on a 24-unit grid and strokes or fills it in one colour. shape gives
 * the path and paintLineIcon scales it into a box; both lineIconImage, which keeps finished icons
 * in a cache, and LineIconView, which paints straight onto its widget, draw through paintLineIcon.
 * A new icon therefore needs its enum value and a case in shape, and a filled one also a place in
 * the solid test.
 */
#include "widgets/line_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// A folder outline, with room at the lower right for a mark.
QPainterPath folder() {
    // Two open strokes: the left side with part of the bottom, then the right side with the top.
    // The gap between (12, 19) and (21, 11) is where callers add their mark. The ends at (3, 7)
    // and (3, 6) look joined because the round caps, at least 0.8 units each, overlap.
    QPainterPath f;
    f.moveTo(3, 7);
    f.lineTo(3, 18);
    f.quadTo(3, 19, 4, 19);
    f.lineTo(12, 19);
    f.moveTo(21, 11);
    f.lineTo(21, 8);
    f.quadTo(21, 7, 20, 7);
    f.lineTo(11, 7);
    f.lineTo(9, 5);
    f.lineTo(4, 5);
    f.quadTo(3, 5, 3, 6);
    return f;
}

// r is the reach along each axis, not the length of an arm: centre (18, 17) with r 2.5 spans x
// 15.5 to 20.5 and y 14.5 to 19.5.
void crossAt(QPainterPath& path, QPointF centre, qreal r) {
    path.moveTo(centre + QPointF(-r, -r));
    path.lineTo(centre + QPointF(r, r));
    path.moveTo(centre + QPointF(r, -r));
    path.lineTo(centre + QPointF(-r, r));
}

// Every part starts with its own moveTo or an add call, since a lineTo without one would join it
// to the part before. A value without a case gives an empty path, which draws nothing.
QPainterPath shape(LineIcon icon) {
    QPainterPath p;
    switch (icon) {
    case LineIcon::FolderSearch:
        p = folder();
        p.addEllipse(QPointF(17, 16), 2.6, 2.6);
        p.moveTo(19, 18);
        p.lineTo(21.5, 20.5);
        break;
    case LineIcon::FolderCross:
        p = folder();
        crossAt(p, QPointF(18, 17), 2.5);
        break;
    case LineIcon::Speaker:
        p.moveTo(4, 9);
        p.lineTo(8, 9);
        p.lineTo(13, 5);
        p.lineTo(13, 19);
        p.lineTo(8, 15);
        p.lineTo(4, 15);
        p.closeSubpath();
        p.moveTo(16, 9);
        p.quadTo(18, 12, 16, 15);
        p.moveTo(18.5, 6.5);
        p.quadTo(22.5, 12, 18.5, 17.5);
        break;
    case LineIcon::Floppy:
        p.moveTo(4, 4);
        p.lineTo(17, 4);
        p.lineTo(20, 7);
        p.lineTo(20, 20);
        p.lineTo(4, 20);
        p.closeSubpath();
        p.addRect(QRectF(8, 4, 7, 5));
        p.addRect(QRectF(7, 13, 10, 7));
        break;
    case LineIcon::PictureCross:
        p.addRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
        p.addEllipse(QPointF(9, 10), 1.5, 1.5);
        p.moveTo(4, 17);
        p.lineTo(10, 13);
        p.lineTo(14, 16);
        p.lineTo(20, 12);
        p.moveTo(3, 3);
        p.lineTo(21, 21);
        break;
    case LineIcon::FileWarning:
        p.moveTo(6, 3);
        p.lineTo(14, 3);
        p.lineTo(19, 8);
        p.lineTo(19, 21);
        p.lineTo(6, 21);
        p.closeSubpath();
        p.moveTo(14, 3);
        p.lineTo(14, 8);
        p.lineTo(19, 8);
        p.moveTo(12.5, 11);
        p.lineTo(12.5, 15);
        p.moveTo(12.5, 17.5);
        // A stroke of half a unit: with the round caps it shows as the dot of the exclamation
        // mark.
        p.lineTo(12.5, 18);
        break;
    case LineIcon::Warning:
        p.moveTo(12, 3.5);
        p.lineTo(21.5, 20);
        p.lineTo(2.5, 20);
        p.closeSubpath();
        p.moveTo(12, 9.5);
        p.lineTo(12, 14);
        p.moveTo(12, 16.8);
        p.lineTo(12, 17.2);
        break;
    case LineIcon::Cross:
        crossAt(p, QPointF(12, 12), 6);
        break;
    case LineIcon::Bin:
        p.moveTo(4, 6.5);
        p.lineTo(20, 6.5);
        p.moveTo(9, 6.5);
        p.lineTo(9, 4);
        p.lineTo(15, 4);
        p.lineTo(15, 6.5);
        p.moveTo(6, 6.5);
        p.lineTo(7, 20);
        p.lineTo(17, 20);
        p.lineTo(18, 6.5);
        p.moveTo(10, 10);
        p.lineTo(10, 16.5);
        p.moveTo(14, 10);
        p.lineTo(14, 16.5);
        break;
    case LineIcon::ChevronDown:
        p.moveTo(7, 10);
        p.lineTo(12, 15);
        p.lineTo(17, 10);
        break;
    case LineIcon::ChevronRight:
        p.moveTo(10, 7);
        p.lineTo(15, 12);
        p.lineTo(10, 17);
        break;
    case LineIcon::Check:
        p.moveTo(5, 12.5);
        p.lineTo(10, 17.5);
        p.lineTo(19, 7);
        break;
    case LineIcon::Plus:
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
        break;
    case LineIcon::Tag:
        p.moveTo(3, 4);
        p.lineTo(3, 11);
        p.lineTo(13, 21);
        p.lineTo(21, 13);
        p.lineTo(11, 3);
        p.lineTo(4, 3);
        p.closeSubpath();
        p.addEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    case LineIcon::Folder:
        p.moveTo(3, 6);
        p.lineTo(3, 18);
        p.lineTo(21, 18);
        p.lineTo(21, 8);
        p.lineTo(11, 8);
        p.lineTo(9, 6);
        p.closeSubpath();
        break;
    case LineIcon::Refresh:
        // Angles run counter-clockwise from three o'clock, so the arc goes from 60 to 340 degrees
        // and leaves an 80-degree gap on the right. Without arcMoveTo, a line would be drawn from
        // the path's origin to the start of the arc.
        p.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        p.arcTo(QRectF(4, 4, 16, 16), 60, 280);
        p.moveTo(16, 3);
        p.lineTo(16.2, 6.9);
        p.lineTo(12.3, 7.5);
        break;
    case LineIcon::Settings:
        p.addEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth 45 degrees apart, each from the ring at radius 6 out to radius 9; the
            // first runs from (18, 12) to (21, 12).
            const double a = i * M_PI / 4;
            p.moveTo(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
            p.lineTo(12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
        }
        p.addEllipse(QPointF(12, 12), 6, 6);
        break;
    case LineIcon::Keyboard:
        p.addRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 5; ++k) {
                // Keys sit at x 5.5 to 18.5 in rows at y 9 and 12; their half-unit strokes become
                // dots through the round caps.
                const double x = 5.5 + k * 3.25;
                const double y = 9 + row * 3;
                p.moveTo(x, y);
                p.lineTo(x + 0.5, y);
            }
        p.moveTo(8, 15.5);
        p.lineTo(16, 15.5);
        break;
    case LineIcon::Faders:
        for (const double x : {6.0, 12.0, 18.0}) {
            p.moveTo(x, 4);
            p.lineTo(x, 20);
        }
        for (const auto& [x, y] : {std::pair{6.0, 14.0}, std::pair{12.0, 8.0}, std::pair{18.0, 16.0}}) {
            p.moveTo(x - 2.5, y);
            p.lineTo(x + 2.5, y);
        }
        break;
    case LineIcon::Play:
        p.moveTo(8, 5);
        p.lineTo(19, 12);
        p.lineTo(8, 19);
        p.closeSubpath();
        break;
    case LineIcon::Pause:
        p.addRect(QRectF(7, 5, 3, 14));
        p.addRect(QRectF(14, 5, 3, 14));
        break;
    }
    return p;
}

} // namespace

// Leaves the caller's painter as it was: the transform, pen, brush and render hints set here are
// undone by restore.
void paintLineIcon(QPainter& p, LineIcon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const qreal scale = side / 24.0;
    // The grid is a square centred in the box, so a 40 by 20 box gets a 20-pixel icon that starts
    // 10 pixels in from the left.
    p.translate(box.center() - QPointF(side / 2, side / 2));
    p.scale(scale, scale);
    // The width is in grid units, so it grows with the icon but never falls below 1.2 of the
    // caller's units. A 12-pixel box has scale 0.5 and a pen of 2.4, which comes out as 1.2; from
    // 18 pixels up the 1.6 applies.
    QPen pen(color, std::max(1.6, 1.2 / scale));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Play and pause are filled; the rest are strokes.
    const bool solid = icon == LineIcon::Play || icon == LineIcon::Pause;
    if (solid)
        pen.setWidthF(1.5);
    p.setPen(pen);
    p.setBrush(solid ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPath(shape(icon));
    p.restore();
}

QIcon lineIconImage(LineIcon icon, int px, const QColor& color) {
    // Drawn once per look: lists ask for the same few icons hundreds of times.
    static QHash<quint64, QIcon> drawn;
    // Icon, size and colour with alpha take separate bits, so looks do not collide for sizes up to
    // 65535. Speaker (value 1) at 16 pixels in opaque black gives 0x00010010ff000000.
    const quint64 key = (quint64(icon) << 48) | (quint64(quint16(px)) << 32) | color.rgba();
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    // Bounds the cache, which would otherwise grow with each new colour or size. Icons already
    // handed out stay valid, as QIcon shares its data by reference count.
    if (drawn.size() > 512)
        drawn.clear();
    QIcon out;
    // One pixmap each for normal and double density: px 16 gives 16 and 32 device pixels. With the
    // ratio set, painting stays in logical pixels, so the same box serves both.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pm(QSize(px, px) * ratio);
        pm.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, so it has to be cleared before the strokes go on.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintLineIcon(p, icon, QRectF(0, 0, px, px), color);
        // Painting must end before the pixmap is copied into the icon.
        p.end();
        out.addPixmap(pm);
    }
    drawn.insert(key, out);
    return out;
}

LineIconView::LineIconView(LineIcon icon, int size, QWidget* parent) : QWidget(parent), m_icon(icon) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    // Clicks and hovering go to the widget underneath, so an icon laid over a button does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineIconView::setIcon(LineIcon icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void LineIconView::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LineIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An invalid colour, the initial state, means the palette's text colour, read at each paint;
    // passing QColor() to setColor returns to it.
    paintLineIcon(p, m_icon, rect(), m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
}

} // namespace vorn
