/*
 * Paints the time marks over the lanes, with the editor's scale and scene read afresh at each
 * paint. Nothing is kept here, so a change of either needs an update() to show.
 */
#include "scenes/ruler.h"

#include "scenes/timeline_editor.h"
#include "scenes/timeline_widgets.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include "util/texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

#include <algorithm>

namespace vorn {

Ruler::Ruler(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("ruler"));
    setFixedHeight(kRulerPx);
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TimelineScale& s = m_editor.scale();
    p.setFont(deskFont(11));
    // The scale counts from the start of the lane area, so the header's width is added: a mark at
    // 200 px is drawn at kLaneHeaderPx + 200.
    const int left = kLaneHeaderPx;
    for (const double t : s.marks()) {
        const int x = left + int(std::lround(s.x(t)));
        p.setPen(tokenColor(Token::LineStrong));
        p.drawLine(x, height() - 6, x, height());
        p.setPen(tokenColor(Token::InkFaint));
        // Starting 3 px in and 4 px narrower, the text ends 1 px before a mark that is
        // kMinMarkGapPx away.
        p.drawText(QRect(x + 3, 0, kMinMarkGapPx - 4, height() - 2), Qt::AlignLeft | Qt::AlignVCenter, timeText(t));
    }
    // The set length, marked where it ends.
    if (const Ptr<Scene>& scene = m_editor.scene(); scene && scene->lengthS && *scene->lengthS > 0) {
        // Reached only for a set length above zero; otherwise no end is marked.
        const int x = left + int(std::lround(s.x(*scene->lengthS)));
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.drawLine(x, 2, x, height());
    }
    p.setPen(tokenColor(Token::Line));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace vorn
