/*
 * Paints one row of the timeline and turns pastes and drops on it into calls to the editor. The
 * row keeps just its lane, text and tint; it reads the document, scene, scale and lock from the
 * editor at each event, so it follows the editor without being told of changes. Drag enter, move
 * and drop go through the same check, which makes the tint agree with what a drop would do. A row
 * with no lane stands for a lane yet to be made.
 */
#include "scenes/time_row.h"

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

TimeRow::TimeRow(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    installTimelineAccessibility();
    setObjectName(QStringLiteral("timeRow"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TimeRow::setLane(const Ptr<Lane>& lane) {
    m_lane = lane;
    if (lane) {
        // The editor must have its document before a lane is set, since it is dereferenced here.
        // Null needs no document, which lets the editor's constructor set up the new-lane row.
        const QString shown = laneShownName(*m_editor.doc(), *lane);
        setAccessibleName(QStringLiteral("Clips of ") + (shown.isEmpty() ? QStringLiteral("lane") : shown));
    } else {
        setAccessibleName(QStringLiteral("New lane"));
    }
    update();
}

void TimeRow::setText(const QString& text) {
    m_text = text;
    setAccessibleDescription(text);
    update();
}

void TimeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = tokenColor(isNewLane() ? Token::Panel : Token::Surface);
    if (m_tint)
        fill = tokenColor(Token::Accent).darker(isNewLane() ? 260 : 220);
    p.fillRect(rect(), fill);
    p.setPen(tokenColor(Token::Line));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    // Faint lines at the ruler's marks, and the set length.
    const TimelineScale& s = m_editor.scale();
    if (!isNewLane()) {
        QColor grid = tokenColor(Token::Line);
        grid.setAlphaF(0.5);
        p.setPen(grid);
        for (const double t : s.marks()) {
            const int x = int(std::lround(s.x(t)));
            p.drawLine(x, 0, x, height());
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        // The 2 px pen is centred on the outline, so the frame is moved in by 1 px to keep its
        // outer half from being cut off.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
    if (!m_text.isEmpty()) {
        p.setPen(tokenColor(Token::InkMuted));
        p.setFont(deskFont(12));
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_text);
    }
}

void TimeRow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        m_editor.pasteInto(this);
        event->accept();
        return;
    }
    // Other keys go to QWidget, which leaves them unaccepted so that a parent can handle them.
    QWidget::keyPressEvent(event);
}

// Tests the drag and sets the event's answer; only with apply does it also make the edit.
bool TimeRow::takes(QDropEvent* event, bool apply) {
    const auto payload = readDrag(event->mimeData());
    const Doc& doc = m_editor.doc();
    const Ptr<Scene>& scene = m_editor.scene();
    if (payload && doc && scene) {
        // The new-lane case must be tested first, because the next test dereferences the lane.
        const DropTarget target = isNewLane()             ? DropTarget::NewLane
                                  : isPlaylistLane(*m_lane) ? DropTarget::PlaylistLane
                                                            : DropTarget::TrackLane;
        const double at = dropTime(event->position().x(), m_editor.scale().pxPerS);
        if (dropEdit(*doc, *scene, target, *payload, m_editor.isLocked(), at)) {
            event->setDropAction(payloadAction(*payload));
            event->accept();
            if (apply)
                m_editor.dropOn(this, *payload, at);
            return true;
        }
    }
    event->ignore();
    return false;
}

void TimeRow::dragEnterEvent(QDragEnterEvent* event) {
    m_tint = takes(event, false);
    update();
}

void TimeRow::dragMoveEvent(QDragMoveEvent* event) {
    // Tested again on each move, since the time under the pointer is part of the check. The row
    // repaints only when the answer changes.
    const bool tint = takes(event, false);
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void TimeRow::dragLeaveEvent(QDragLeaveEvent*) {
    m_tint = false;
    update();
}

void TimeRow::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the tint is cleared here.
    m_tint = false;
    update();
    takes(event, true);
}

} // namespace vorn
