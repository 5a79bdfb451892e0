#pragma once

// An on/off control: a 30 × 18 track with fully rounded ends (line-bright when
// off, accent when on) and a 14-pixel ink knob 2 pixels inside it that moves
// 12 pixels to the right when on; colour and movement take 0.15 s. With the
// keyboard focus it is ringed by 2 pixels of night, then 2 of accent.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace vorn {

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // 0 (off) … 1 (on), where the knob is drawn now.
    qreal knobPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animateTo(bool on);

    QVariantAnimation m_animation;
    qreal m_position = 0;
    bool m_keyboardFocus = false;
};

} // namespace vorn
