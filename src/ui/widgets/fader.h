#pragma once

// The desk's vertical fader (the master and every channel strip): 28 by
// 84 px, a 4 px slot filled from the bottom in its tone colour, and a
// 24 by 12 px cap. The level runs from 0 to 1 in steps of 0.01; it answers
// to dragging and to the keys (arrows 0.01, Page Up and Page Down 0.1, Home
// and End to the ends) but not to the wheel, which scrolls what holds it.
//
// A level from outside (the player's) may lie outside 0..1 or not be a
// number: it is drawn at the nearer end (0 for not a number), and a key or a
// drag steps from the level as drawn, so Down under 1.3 gives 0.99.
//
// Threading: GUI thread.

#include <QAbstractSlider>
#include <QColor>

namespace vorn {

class Fader : public QAbstractSlider {
    Q_OBJECT
public:
    static constexpr int kWidth = 28;
    static constexpr int kHeight = 84;
    static constexpr int kInset = 6; // the slot's distance from the top and the bottom
    static constexpr int kCapWidth = 24;
    static constexpr int kCapHeight = 12;

    explicit Fader(QWidget* parent = nullptr);

    // The level as drawn: 0..1 in steps of 0.01.
    double level() const { return value() / 100.0; }
    // A level from outside; moves nothing and says nothing back.
    void setLevel(double level);
    static double shownLevel(double level);
    // The cap's top edge for a level, in the fader's pixels.
    int capTop() const;

    // Tone of the slot's fill (accent, or loop-tone on loop rows).
    void setToneLoop(bool loop);

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user moved the level (by keys or by dragging).
    void levelMoved(double level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int valueAt(int y) const;
    void moveTo(int value);

    bool m_loop = false;
    bool m_dragging = false;
    int m_grabOffset = 0; // where in the cap the pointer took it
};

} // namespace vorn
