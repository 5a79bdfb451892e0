/*
 * Paints a round button by hand and limits its clicks to the disc. setState keeps the sounding
 * flag and the name, refreshes the spoken label and tip, and asks for a repaint; paintEvent then
 * picks shape and colours from that flag, the enabled state and the pointer.
 */
#include "playlists/play_button.h"

#include "style/theme.h"
#include "widgets/plain_text.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

PlayButton::PlayButton(int diameter, QWidget* parent) : QAbstractButton(parent), m_diameter(diameter) {
    setObjectName(QStringLiteral("playButton"));
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() tests in
    // paintEvent depend on.
    setAttribute(Qt::WA_Hover);
    setState(false, {});
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

void PlayButton::setState(bool sounding, const QString& name) {
    // The constructor's call passes the members' default values, so only the empty accessible name
    // lets it through to set the first label.
    if (sounding == m_sounding && name == m_name && !accessibleName().isEmpty())
        return;
    m_sounding = sounding;
    m_name = name;
    const QString label = (sounding ? QStringLiteral("Stop ") : QStringLiteral("Play ")) + shownText(name);
    setAccessibleName(label);
    setPlainTip(this, label);
    update();
}

bool PlayButton::hitButton(const QPoint& pos) const {
    const QPointF c = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - c;
    // Compares squared distances. At diameter 32 the point (2, 2) is 14 px off centre on both
    // axes: 392 > 256, so a corner misses.
    return d.x() * d.x() + d.y() * d.y() <= (m_diameter / 2.0) * (m_diameter / 2.0);
}

void PlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    QColor ink = tokenColor(enabled ? Token::Ink : Token::InkFaint);
    if (m_sounding) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(underMouse() ? Token::AccentBright : Token::Accent));
        p.drawEllipse(box);
        ink = tokenColor(Token::Night);
    } else {
        p.setPen(QPen(tokenColor(enabled && underMouse() ? Token::LineBright : Token::LineStrong), 1.2));
        p.setBrush(tokenColor(enabled && underMouse() ? Token::High : Token::Raised));
        p.drawEllipse(box);
    }
    const qreal s = box.width();
    const QPointF c = box.center();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (m_sounding) {
        const qreal h = s * 0.14;
        p.drawRoundedRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h), 1.2, 1.2);
    } else {
        // At diameter 32 the box is 30 wide and h is 5.1. The tip reaches further right (1.1 h)
        // than the base does left (0.75 h), which offsets the triangle's heavier left side.
        const qreal h = s * 0.17;
        QPainterPath tri;
        tri.moveTo(c.x() - h * 0.75, c.y() - h);
        tri.lineTo(c.x() + h * 1.1, c.y());
        tri.lineTo(c.x() - h * 0.75, c.y() + h);
        tri.closeSubpath();
        p.drawPath(tri);
    }
}

} // namespace vorn
