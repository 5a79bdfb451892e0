#pragma once

// Small filled marks of the live controls (play, pause, skip, stop, the
// preview's headphones, the on-air radio, the pad modes, a picture), drawn
// on a 24-unit grid scaled to their box, and the square button that shows
// one: `high` background, the mark in a token colour, another token under
// the pointer, its own 2 px accent focus ring.
//
// Threading: GUI thread.

#include "style/theme.h"

#include <QAbstractButton>
#include <QRectF>

class QPainter;

namespace vorn {

enum class Mark { Play, Pause, Skip, Stop, Headphones, Radio, Overlap, Restart, Hold, Picture, Remove };

void paintMark(QPainter& p, Mark mark, const QRectF& box, const QColor& color);

class MarkButton : public QAbstractButton {
    Q_OBJECT
public:
    MarkButton(Mark mark, int side, QWidget* parent = nullptr);
    void setMark(Mark mark);
    Mark mark() const { return m_mark; }
    void setTones(Token ink, Token hoverInk);
    // The background; none for a button drawn over a picture.
    void setBackground(Token background, bool filled = true);
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Mark m_mark;
    Token m_ink = Token::InkSoft;
    Token m_hoverInk = Token::Ink;
    Token m_background = Token::High;
    bool m_filled = true;
    bool m_hover = false;
};

} // namespace vorn
