/*
 * Draws the marks from fixed shapes on a 24-unit grid and shows one of them in a square button.
 * paintMark moves and scales the painter to the box, switches on the mark, and leaves the painter
 * as it found it. MarkButton keeps the mark, its colour tokens and the hover flag as plain state;
 * the setters and the enter and leave events change that state and ask for a repaint, and
 * paintEvent turns tokens into colours and calls paintMark last.
 */
#include "widgets/marks.h"

#include "style/look.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

void paintMark(QPainter& p, Mark mark, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so a mark keeps its proportions and sits centred in an
    // oblong box. A 48 x 36 box gives s = 36 / 24 = 1.5, and the grid starts at (24 - 18, 18 - 18)
    // = (6, 0).
    const qreal s = std::min(box.width(), box.height()) / 24.0;
    p.translate(box.center().x() - 12 * s, box.center().y() - 12 * s);
    p.scale(s, s);
    // Filling without a pen is the starting state for the cases below. Those that draw lines swap
    // in the pen and drop the brush, and swap back before any further filled part.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPen line(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (mark) {
    case Mark::Play:
        p.drawPolygon(QPolygonF{QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)});
        break;
    case Mark::Pause:
        p.drawRect(QRectF(7, 5, 3.5, 14));
        p.drawRect(QRectF(13.5, 5, 3.5, 14));
        break;
    case Mark::Skip:
        p.drawPolygon(QPolygonF{QPointF(6, 5), QPointF(15, 12), QPointF(6, 19)});
        p.drawRect(QRectF(15.5, 5, 3, 14));
        break;
    case Mark::Stop:
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
        break;
    case Mark::Headphones:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, hence the *
        // 16. This half circle ends at y = 12, where the two ear pieces begin.
        p.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(3, 12, 5, 8), 1.5, 1.5);
        p.drawRoundedRect(QRectF(16, 12, 5, 8), 1.5, 1.5);
        break;
    case Mark::Radio:
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 7, 10, 10), -50 * 16, 100 * 16);
        p.drawArc(QRectF(7, 7, 10, 10), 130 * 16, 100 * 16);
        p.drawArc(QRectF(3, 3, 18, 18), -50 * 16, 100 * 16);
        p.drawArc(QRectF(3, 3, 18, 18), 130 * 16, 100 * 16);
        break;
    case Mark::Overlap:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9.5, 12), 5, 5);
        p.drawEllipse(QPointF(14.5, 12), 5, 5);
        break;
    case Mark::Restart: {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // Runs from 100 to 390 degrees, which is 30, leaving a 70 degree gap at the upper right.
        // The arrow head covers the arc's start near (10.8, 5.1).
        p.drawArc(QRectF(5, 5, 14, 14), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{QPointF(8, 2.5), QPointF(13.5, 5.5), QPointF(8, 9)});
        break;
    }
    case Mark::Hold:
        p.drawRoundedRect(QRectF(6, 11, 12, 9), 1.5, 1.5);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8.5, 4.5, 7, 10), 0, 180 * 16);
        // The half circle above ends at y = 9.5; these two lines carry it down to the body's top
        // at 11.
        p.drawLine(QPointF(8.5, 9.5), QPointF(8.5, 11));
        p.drawLine(QPointF(15.5, 9.5), QPointF(15.5, 11));
        break;
    case Mark::Picture:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(5, 17), QPointF(10, 12), QPointF(13, 15), QPointF(15, 13), QPointF(19, 17)});
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(15.5, 9), 1.6, 1.6);
        break;
    case Mark::Remove:
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    }
    p.restore();
}

MarkButton::MarkButton(Mark mark, int side, QWidget* parent) : QAbstractButton(parent), m_mark(mark) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kOwnFocusRingProperty, true);
    // Tokens are looked up at paint time, so a repaint is enough to follow a new theme.
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

void MarkButton::setMark(Mark mark) {
    if (mark == m_mark)
        return;
    m_mark = mark;
    update();
}

void MarkButton::setTones(Token ink, Token hoverInk) {
    m_ink = ink;
    m_hoverInk = hoverInk;
    update();
}

void MarkButton::setBackground(Token background, bool filled) {
    m_background = background;
    m_filled = filled;
    update();
}

void MarkButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MarkButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MarkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    // The focus ring's 2 px pen is centred on this edge, so 1 px of inset keeps it whole inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_filled) {
        QColor bg = tokenColor(m_background);
        if (!m_filled)
            bg.setAlphaF(0.0);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(r, 5, 5);
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 5, 5);
    }
    // A 30 px button leaves 6 px on every side and an 18 px box, so the mark is drawn at scale
    // 0.75.
    const qreal inset = width() * 0.2;
    paintMark(p, m_mark, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
              tokenColor(m_hover && isEnabled() ? m_hoverInk : m_ink));
}

} // namespace vorn
