/*
 * Draws and drives a vertical slider whose whole-number value, 0 to 100, is the level in
 * hundredths. The user's changes by mouse, key or screen reader go through setValue(), and
 * valueChanged is passed on as levelMoved. Levels from outside come through setLevel(), which
 * blocks signals so they are not echoed, and which is ignored while the mouse holds the slider.
 * capTop() and valueAt() turn levels into pixels and back for painting and dragging.
 */
#include "widgets/fader.h"

#include "style/look.h"
#include "style/theme.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace vorn {

namespace {

// A slider with its level as the value (0..1), for screen readers.
class FaderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FaderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}
    // Qt's accessibility asks for the value methods through this cast; without it a screen reader
    // could not read or set the level as a number.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(qRound(fader()->level() * 100)) + QLatin1Char('%');
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return fader()->level(); }
    // Signals stay on, so a change made here is reported by levelMoved like a key press.
    void setCurrentValue(const QVariant& value) override {
        const int v = qRound(Fader::shownLevel(value.toDouble()) * 100);
        if (v != fader()->value())
            fader()->setValue(v);
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.01; }

private:
    Fader* fader() const { return static_cast<Fader*>(widget()); }
};

// The name is matched with its namespace. Null for other classes lets Qt try further factories.
QAccessibleInterface* faderFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vorn::Fader"))
        if (auto* w = qobject_cast<QWidget*>(object))
            return new FaderAccessible(w);
    return nullptr;
}

} // namespace

Fader::Fader(QWidget* parent) : QAbstractSlider(parent) {
    // A static local, so the factory is installed once, with the first fader, however many are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(faderFactory);
        return true;
    }();
    (void)installed;
    setOrientation(Qt::Vertical);
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    // Comes before valueChanged is connected, so the starting level is not reported as a move by
    // the user.
    setValue(100);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeVerCursor);
    setProperty(kOwnFocusRingProperty, true);
    // Changes from keys, drags and screen readers are the user's; setLevel blocks signals.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int v) { Q_EMIT levelMoved(v / 100.0); });
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

double Fader::shownLevel(double level) {
    // Tested first, because clamp would hand a NaN back and rounding it gives no usable number.
    if (std::isnan(level))
        return 0;
    return std::clamp(level, 0.0, 1.0);
}

void Fader::setLevel(double level) {
    // The level is dropped, not kept for when the mouse lets go.
    if (isSliderDown())
        return; // the hand on the cap wins over what the player says
    const int v = int(std::lround(shownLevel(level) * 100));
    if (v == value())
        return;
    // The earlier state is put back, so a block set by the caller outlasts this one.
    const bool was = blockSignals(true);
    setValue(v);
    blockSignals(was);
    update();
}

void Fader::setToneLoop(bool loop) {
    if (loop == m_loop)
        return;
    m_loop = loop;
    update();
}

// The travel is 84 - 2 * 12 = 60 pixels: level 1 gives 6, 0.5 gives 36 and 0 gives 66, where the
// cap ends at 78 with the slot. The ends meet because the cap is twice as high as the inset;
// change the two together.
int Fader::capTop() const {
    return kInset + int(std::lround((1.0 - level()) * (height() - 2 * kCapHeight)));
}

// The reverse of capTop(), for the cap's top edge: y 36 gives 1 - 30 / 60, so 50. Beyond the ends
// it stays at 0 or 100, and the travel is kept at 1 or more to avoid dividing by zero.
int Fader::valueAt(int y) const {
    const int travel = std::max(1, height() - 2 * kCapHeight);
    const double l = 1.0 - double(y - kInset) / travel;
    return int(std::lround(std::clamp(l, 0.0, 1.0) * 100));
}

void Fader::moveTo(int v) {
    if (v != value())
        setValue(v);
}

void Fader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const int slotX = (w - 4) / 2;
    const QRect slot(slotX, kInset, 4, h - 2 * kInset);
    p.fillRect(slot, tokenColor(Token::LineStrong));
    // The slot is 72 pixels high, so level 0.25 starts the fill at 6 + 54 = 60 and leaves 18 down
    // to the slot's end at 78. The + 1 below is there because QRect::bottom() is the last row
    // inside.
    const int fillTop = kInset + int(std::lround((1.0 - level()) * slot.height()));
    p.fillRect(QRect(slotX, fillTop, 4, slot.bottom() + 1 - fillTop),
               tokenColor(m_loop ? Token::LoopTone : Token::Accent));
    const QRect cap((w - kCapWidth) / 2, capTop(), kCapWidth, kCapHeight);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(cap).adjusted(-2, -2, 2, 2), 3, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.fillRect(cap, tokenColor(Token::InkSoft));
    p.fillRect(QRect(cap.left() + 3, cap.top() + kCapHeight / 2 - 1, kCapWidth - 6, 1), tokenColor(Token::Night));
}

void Fader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int y = int(event->position().y());
    const int top = capTop();
    // Taken on the cap, the cap keeps its place under the pointer; elsewhere it jumps there.
    m_grabOffset = (y >= top && y < top + kCapHeight) ? y - top : kCapHeight / 2;
    // Set before the first move, so a setLevel() called by a levelMoved listener is already
    // ignored.
    setSliderDown(true);
    m_dragging = true;
    moveTo(valueAt(y - m_grabOffset));
    event->accept();
}

void Fader::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    moveTo(valueAt(int(event->position().y()) - m_grabOffset));
    event->accept();
}

void Fader::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    setSliderDown(false);
    event->accept();
}

void Fader::wheelEvent(QWheelEvent* event) {
    event->ignore(); // the channel area scrolls instead
}

// Right raises and Left lowers, whatever the layout direction. Steps past an end are cut: Page Up
// at 95 gives 100.
void Fader::keyPressEvent(QKeyEvent* event) {
    int v = value();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        v += 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        v -= 1;
        break;
    case Qt::Key_PageUp:
        v += 10;
        break;
    case Qt::Key_PageDown:
        v -= 10;
        break;
    case Qt::Key_Home:
        v = 0;
        break;
    case Qt::Key_End:
        v = 100;
        break;
    default:
        QAbstractSlider::keyPressEvent(event);
        return;
    }
    moveTo(std::clamp(v, 0, 100));
    // Taken even when the level is already at its end, so the key does not go on to the widget
    // around the fader.
    event->accept();
}

} // namespace vorn
