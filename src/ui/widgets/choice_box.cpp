#include "widgets/choice_box.h"

#include "style/theme.h"
#include "widgets/line_icons.h"

#include <QPainter>

namespace vorn {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {}

void ChoiceBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event); // the style sheet draws the box and the text, no arrow
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = 12;
    const QRectF box(width() - side - 9, (height() - side) / 2.0, side, side);
    paintLineIcon(p, LineIcon::ChevronDown, box, tokenColor(isEnabled() ? Token::InkSoft : Token::InkFaint));
}

} // namespace vorn
