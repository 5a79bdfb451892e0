/*
 * Shows one clip as a widget whose place and width come from the editor's time scale. setClip has
 * to run before anything else, because placing, painting and input read the clip and lane it
 * stores. During a drag the position is held in the block alone; on release, as with the arrow
 * keys and the remove cross, the change goes to the editor by lane id and clip id. Hover, focus,
 * lock and size changes all lead to refreshRemove, which decides whether the cross shows and
 * where.
 */
#include "scenes/clip_block.h"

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

namespace {

// Clips land on half seconds.
double halfSecond(double seconds) { return std::clamp(std::round(seconds * 2.0) / 2.0, 0.0, kMaxShownS); }

} // namespace

// The block keeps a reference to the editor, which must outlive it. Until setClip is called there
// is no clip or lane.
ClipBlock::ClipBlock(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    installTimelineAccessibility();
    setObjectName(QStringLiteral("clipBlock"));
    // Tab reaches it through the editor, not the window's chain.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Falls back to plain words for an empty clip or lane name, so the button still has a readable
// name.
QString ClipBlock::removeName() const {
    return QStringLiteral("Remove ") + (m_name.isEmpty() ? QStringLiteral("clip") : m_name) + QStringLiteral(" from ")
           + (m_laneName.isEmpty() ? QStringLiteral("lane") : m_laneName);
}

// Takes over the present state of the clip and derives name, length, tip and lock from it. The
// lane and the clip must not be null. A kind other than "playlist" is looked up among the tracks,
// and a failed lookup marks the clip as missing.
void ClipBlock::setClip(const Doc& doc, const Ptr<Lane>& lane, const Ptr<Clip>& clip, bool locked) {
    m_lane = lane;
    m_clip = clip;
    m_locked = locked;
    m_playlist = clip->kind == QLatin1String("playlist");
    QString name;
    if (m_playlist) {
        const auto p = findById(doc->playlists, clip->refId);
        m_missing = !p;
        if (p)
            name = p->name;
    } else {
        const auto t = doc->tracks->find(clip->refId);
        m_missing = !t;
        if (t)
            name = t->title;
    }
    m_name = m_missing ? QStringLiteral("missing") : shownText(name);
    m_duration = clipLength(*doc, *clip);
    m_laneName = laneShownName(*doc, *lane);
    const QString at = timeText(clip->at);
    setAccessibleName(m_name + QStringLiteral(" at ") + at);
    QString tip = m_name + QStringLiteral("\nat ") + at;
    if (m_duration > 0)
        tip += QStringLiteral(", ") + timeText(m_duration);
    setPlainTip(this, tip);
    if (m_remove) {
        m_remove->setAccessibleName(removeName());
        setPlainTip(m_remove, m_remove->accessibleName());
    }
    setEnabled(!locked);
    // An update that arrives during a drag must not pull the block away from the pointer.
    if (!m_dragging)
        place();
    refreshRemove();
    update();
}

void ClipBlock::place() { placeAt(m_dragging ? m_dragAt : m_clip->at); }

void ClipBlock::placeAt(double at) {
    const TimelineScale& s = m_editor.scale();
    const double left = s.x(at);
    const double area = s.span * s.pxPerS;
    // Keeps the width between kMinClipPx and the shown span plus kMinClipPx, so a clip without
    // length can still be grabbed and a very long one gives no huge widget. At 10 px per second
    // and a span of 600 s, a clip of two hours would be 72000 px wide and is cut to 6000 +
    // kMinClipPx.
    const double width = std::max(double(kMinClipPx), std::min(m_duration * s.pxPerS, area + kMinClipPx));
    setGeometry(int(std::lround(left)), 5, int(std::lround(width)), kLaneRowPx - 10);
}

void ClipBlock::refreshRemove() {
    const bool shown = !m_locked && (m_hover || hasFocus());
    if (!m_remove) {
        // Made when first shown: a scene holds hundreds of clips, and most
        // are never pointed at.
        if (!shown)
            return;
        m_remove = smallCross(this, QStringLiteral("clipRemove"));
        m_remove->setFocusPolicy(Qt::NoFocus); // Delete on the block does the same by key
        m_remove->setAccessibleName(removeName());
        setPlainTip(m_remove, m_remove->accessibleName());
        // The ids are read at the time of the click, so the button follows whatever clip setClip
        // stored last.
        connect(m_remove, &QPushButton::clicked, this, [this] { m_editor.removeClip(m_lane->id, m_clip->id); });
    }
    m_remove->setVisible(shown);
    // Placed on each call, because the block's width changes with the scale and the clip's length.
    m_remove->move(width() - m_remove->width() - 3, (height() - m_remove->height()) / 2);
}

void ClipBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshRemove();
}

void ClipBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Missing wins over the kind of the clip.
    const Token tone = m_missing ? Token::Danger : m_playlist ? Token::Accent : Token::LoopTone;
    QColor fill = tokenColor(tone);
    fill.setAlphaF(0.28);
    // The half pixel puts the 1 px outline on pixel centres, which keeps it sharp and inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokenColor(tone), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    if (m_dragging || hasFocus()) {
        p.setPen(QPen(tokenColor(m_dragging ? Token::Ink : Token::AccentBright), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    p.setPen(tokenColor(Token::Ink));
    p.setFont(deskFont(12, 500));
    // Room is kept for the cross only while it shows, so the name may shorten under the pointer.
    const int right = m_remove && m_remove->isVisible() ? m_remove->width() + 4 : 0;
    const QRect text = rect().adjusted(7, 0, -6 - right, 0);
    const QString shown = elidedLine(p.fontMetrics(), m_name, text.width());
    // A name needs a few letters to be of use; a shorter clip shows its start
    // mark alone, so neighbours do not read as a row of ellipses.
    if (shown.size() >= 4 || shown == m_name) {
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(tone));
        p.drawRoundedRect(QRectF(3, 4, 3, height() - 8), 1.5, 1.5);
    }
}

void ClipBlock::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_locked) {
        m_dragging = true;
        // Measured in global coordinates, because the block moves under the pointer and local ones
        // would shift with it.
        m_dragStartX = event->globalPosition().x();
        // Starting from the clip's own time means that a click without a move changes nothing on
        // release.
        m_dragAt = m_clip->at;
        setCursor(Qt::ClosedHandCursor);
        setFocus(Qt::MouseFocusReason);
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Adds the whole distance since the press to the clip's time instead of summing small steps, so
// rounding does not build up. A clip at 10.3 s dragged 37 px at 20 px per second comes to 12.15 s
// and lands on 12.0 s.
void ClipBlock::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    const double pps = m_editor.scale().pxPerS;
    // Written this way round so that NaN is refused as well as zero and negative scales.
    if (!(pps > 0))
        return;
    // Only the block moves while dragging; the document hears of it on release.
    m_dragAt = halfSecond(std::clamp(m_clip->at, 0.0, kMaxShownS) + (event->globalPosition().x() - m_dragStartX) / pps);
    placeAt(m_dragAt);
    event->accept();
}

void ClipBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the editor is told, since setClip does not place the block while a drag is
    // on.
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    const double at = m_dragAt;
    update();
    // Nothing is written when the time ends where it began; place then puts the block back at the
    // clip's time.
    if (at != m_clip->at)
        m_editor.moveClip(m_lane->id, m_clip->id, at);
    else
        place();
    event->accept();
}

void ClipBlock::keyPressEvent(QKeyEvent* event) {
    if (m_locked) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const double step = (shift ? 10.0 : 1.0) * (event->key() == Qt::Key_Left ? -1 : 1);
        // Key steps are not rounded to half seconds: 10.3 s goes to 11.3 s. The result is held at
        // the limits, so Shift+Left at 4 s gives 0.
        const double at = std::clamp(std::clamp(m_clip->at, 0.0, kMaxShownS) + step, 0.0, kMaxShownS);
        if (at != m_clip->at)
            m_editor.moveClip(m_lane->id, m_clip->id, at);
        event->accept();
        return;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_editor.removeClip(m_lane->id, m_clip->id);
        event->accept();
        return;
    default:
        break;
    }
    // The lane row that holds the block takes the paste. The key is accepted even if the parent is
    // no such row.
    if (event->matches(QKeySequence::Paste)) {
        if (auto* row = qobject_cast<TimeRow*>(parentWidget()))
            m_editor.pasteInto(row);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipBlock::enterEvent(QEnterEvent* event) {
    m_hover = true;
    refreshRemove();
    QWidget::enterEvent(event);
}

// Moving onto the cross does not end the hover, as Qt sends a parent no leave event when the
// pointer enters its child.
void ClipBlock::leaveEvent(QEvent* event) {
    m_hover = false;
    refreshRemove();
    QWidget::leaveEvent(event);
}

void ClipBlock::focusInEvent(QFocusEvent* event) {
    refreshRemove();
    update();
    QWidget::focusInEvent(event);
}

// The cross stays after the focus goes if the pointer is still over the block.
void ClipBlock::focusOutEvent(QFocusEvent* event) {
    refreshRemove();
    update();
    QWidget::focusOutEvent(event);
}

} // namespace vorn
