/*
 * Draws a sliding on/off switch on top of QAbstractButton, which holds the checked state. Every
 * change of that state, by click or by code, emits toggled and runs animateTo, which moves
 * m_position towards 0 or 1. paintEvent derives both the knob's place and the track's colour from
 * m_position, so the two stay in step.
 */
#include "widgets/switch.h"

#include "style/look.h"
#include "style/theme.h"

#include <QFocusEvent>
#include <QPainter>

namespace vorn {

namespace {
constexpr int kTrackW = 30;
constexpr int kTrackH = 18;
// The knob and an inset on either side fill the track's height: 14 + 2 * 2 = 18.
constexpr int kKnob = 14;
constexpr int kInset = 2;
constexpr int kRing = 4; // 2 of night, then 2 of accent
} // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setProperty(kOwnFocusRingProperty, true);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &Switch::animateTo);
    // Colours are looked up at paint time, so a theme change needs only a repaint.
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

// Leaves room for the focus ring around the track: 38 by 26.
QSize Switch::sizeHint() const { return {kTrackW + 2 * kRing, kTrackH + 2 * kRing}; }

bool Switch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void Switch::animateTo(bool on) {
    const qreal target = on ? 1.0 : 0.0;
    const int ms = motionMs(150);
    // A running animation would otherwise overwrite the position set by the jump below.
    m_animation.stop();
    if (ms <= 0 || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    m_animation.setDuration(ms);
    // Starts from where the knob is, so a switch turned back at 0.4 slides from 0.4 to 0 without a
    // leap.
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(target);
    m_animation.start();
}

void Switch::focusInEvent(QFocusEvent* event) {
    const auto r = event->reason();
    // Only focus gained from the keyboard shows the ring; a click or a setFocus with
    // OtherFocusReason, as Sheet::open uses, does not.
    m_keyboardFocus = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void Switch::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - kTrackW) / 2.0, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
    if (m_keyboardFocus && hasFocus()) {
        const QRectF outer = track.adjusted(-kRing, -kRing, kRing, kRing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(Token::Accent));
        p.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        const QRectF inner = track.adjusted(-2, -2, 2, 2);
        p.setBrush(tokenColor(Token::Night));
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
    const QColor off = tokenColor(Token::LineBright);
    const QColor on = tokenColor(Token::Accent);
    const qreal t = m_position;
    const QColor mixed = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                          off.greenF() + (on.greenF() - off.greenF()) * t,
                                          off.blueF() + (on.blueF() - off.blueF()) * t);
    p.setPen(Qt::NoPen);
    // A disabled switch has the off colour even when checked; only the knob's place still tells
    // its state.
    p.setBrush(isEnabled() ? mixed : off);
    p.drawRoundedRect(track, kTrackH / 2.0, kTrackH / 2.0);
    // The travel of 12 is 30 - 14 - 2 * 2, so it must change along with the track, knob or inset
    // sizes.
    const QRectF knob(track.left() + kInset + 12 * t, track.top() + kInset, kKnob, kKnob);
    p.setBrush(tokenColor(Token::Ink));
    p.drawEllipse(knob);
}

} // namespace vorn
