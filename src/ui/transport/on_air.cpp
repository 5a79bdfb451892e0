/*
 * Maps a broadcast's status to one row of texts, colours and flags, and paints the on-air button
 * from that row. onAirLook is a plain function without widget state; setLook stores its result and
 * passes label, tip and enabled state to the button, and paintEvent reads the stored row with the
 * current theme's colours.
 */
#include "transport/on_air.h"

#include "style/look.h"
#include "widgets/plain_text.h"

#include <QPainter>

namespace vorn {

// An unknown status falls through to the last branch and looks like "off".
OnAirLook onAirLook(const OnAirStatus& state, bool hasKey) {
    OnAirLook look;
    // A negative count is shown as 0.
    const QString count = QString::number(std::max(0, state.listeners));
    if (state.status == QLatin1String("live")) {
        look.label = QStringLiteral("On air \u00b7 ") + count;
        look.tooltip = QStringLiteral("The desk streams to the listening page; ") + count
                       + QStringLiteral(" listening. Press to stop.");
        look.pressed = true;
        look.ink = Token::Accent;
        look.live = true;
    } else if (state.status == QLatin1String("connecting")) {
        look.label = QStringLiteral("On air\u2026");
        look.tooltip = QStringLiteral("Connecting to the listening page. Press to stop.");
        look.pressed = true;
        look.ink = Token::Ink;
    } else if (state.status == QLatin1String("error")) {
        look.label = QStringLiteral("Go on air");
        look.tooltip = state.message;
        look.ink = Token::DangerSoft;
    } else {
        look.label = QStringLiteral("Go on air");
        look.tooltip = hasKey ? QStringLiteral("Stream the desk to the listening page") : QString::fromLatin1(kNoRoomKeyTip);
        look.ink = Token::Ink;
    }
    // A broadcast that is live or connecting can still be stopped after the key was removed. In
    // the error and off states the button needs a key.
    look.enabled = look.pressed || hasKey;
    return look;
}

OnAirButton::OnAirButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("onAir"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes FocusRing skip this button, because paintEvent draws a focus outline itself.
    setProperty(kOwnFocusRingProperty, true);
    // Starts in the off state without a key, which leaves the button disabled until setLook brings
    // another row.
    setLook(onAirLook({}, false));
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

void OnAirButton::setLook(const OnAirLook& look) {
    m_look = look;
    setText(look.label);
    setAccessibleName(look.label);
    setPlainTip(this, look.tooltip);
    setEnabled(look.enabled);
    // The row may differ only in colour or in the live flag, which no setter above would repaint
    // for.
    update();
}

void OnAirButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted afterwards, so face, mark and label fade together.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor bg = tokenColor(Token::High);
    QColor ring = Qt::transparent;
    if (m_look.live) {
        bg = tokenColor(Token::Accent);
        bg.setAlphaF(0.15);
        ring = tokenColor(Token::Accent);
        ring.setAlphaF(0.7);
    }
    // The ring stays fully transparent unless live, and alpha 0 then selects no outline at all.
    p.setPen(ring.alpha() ? QPen(ring, 1.5) : Qt::NoPen);
    p.setBrush(bg);
    // A pressed face, with its mark and label, sits 1 px lower; the focus outline stays in place.
    const QRectF face = m_look.pressed ? r.translated(0, 1) : r;
    p.drawRoundedRect(face, 8, 8);
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 8, 8);
    }
    const QColor ink = tokenColor(m_look.ink);
    // The 92 px button has a 90 px face starting at 1, so the 24 px mark spans 34 to 58 across and
    // ends 4 px above the label.
    paintMark(p, Mark::Radio, QRectF(face.center().x() - 12, face.top() + 12, 24, 24), ink);
    p.setPen(ink);
    p.setFont(deskFont(12, 500));
    p.drawText(QRectF(face.left() + 4, face.top() + 40, face.width() - 8, 30), Qt::AlignHCenter | Qt::AlignTop,
               fontMetrics().elidedText(m_look.label, Qt::ElideRight, int(face.width()) - 8));
}

} // namespace vorn
