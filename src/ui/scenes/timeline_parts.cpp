/*
 * Draws the timeline's parts and turns input on them into edits: clip blocks, the time rows they
 * lie in, lane headers and the ruler. These parts hold a reference to the editor and read its
 * scale, document or scene when they need it, so marks and clips line up. setClip and setLane hand
 * over the lane and clip that later handlers dereference, so they must run before input arrives.
 * The parts do not write to those objects; a change leaves through the editor or its edits, and a
 * later setClip or setLane shows the result.
 */
#include "scenes/timeline_editor.h"

#include "shell/desk_actions.h"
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

namespace vorn {

namespace {

// Replaces only the role; name, description and state still come from QAccessibleWidget, which
// reads them off the widget.
class RoleOf : public QAccessibleWidget {
public:
    RoleOf(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
};

// Qt passes the meta-object's class name, so the strings must carry the namespace and change along
// with a renamed class. Null means "not mine" and lets Qt go on to other factories.
QAccessibleInterface* timelineFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("vorn::ClipBlock"))
        return new RoleOf(w, QAccessible::Button);
    if (className == QLatin1String("vorn::TimeRow"))
        return new RoleOf(w, QAccessible::List);
    return nullptr;
}

void installTimelineAccessibility() {
    // The static's initialiser runs once, however many blocks and rows call this from their
    // constructors.
    static const bool installed = [] {
        QAccessible::installFactory(timelineFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The parent owns the button. Colours are read when it is made; the caller sets the accessible
// name, tooltip and click handler, as the button has no text.
QPushButton* smallCross(QWidget* parent, const QString& name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(20, 20);
    b->setIconSize(QSize(12, 12));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(lineIconImage(LineIcon::Cross, 12, tokenColor(Token::InkSoft)));
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 4px; }"
                                    "QPushButton:hover, QPushButton:focus { background: %1; }")
                         .arg(tokenColor(Token::High).name()));
    return b;
}

// Rounds to the nearest half second, then clamps: 3.3 doubles to 6.6, rounds to 7 and gives 3.5,
// while -0.4 gives -0.5 and is clamped to 0.
double halfSecond(double seconds) { return std::clamp(std::round(seconds * 2.0) / 2.0, 0.0, kMaxShownS); }

} // namespace

// --- the "Length" field

void LengthField::keyPressEvent(QKeyEvent* event) {
    // The field does not change its own text here: it reports one step up or down and consumes the
    // key. Other keys edit the text as usual.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Q_EMIT stepped(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- clip blocks

ClipBlock::ClipBlock(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    installTimelineAccessibility();
    setObjectName(QStringLiteral("clipBlock"));
    // Tab reaches it through the editor, not the window's chain.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Falls back to plain words when a name is empty, so that a screen reader still gets a whole
// phrase: "Remove clip from lane".
QString ClipBlock::removeName() const {
    return QStringLiteral("Remove ") + (m_name.isEmpty() ? QStringLiteral("clip") : m_name) + QStringLiteral(" from ")
           + (m_laneName.isEmpty() ? QStringLiteral("lane") : m_laneName);
}

// Takes over the lane and clip and derives from them what paintEvent, the tooltip and the edits
// use later. It may run during a drag: names and colours then change, but the block stays under
// the pointer.
void ClipBlock::setClip(const Doc& doc, const Ptr<Lane>& lane, const Ptr<Clip>& clip, bool locked) {
    m_lane = lane;
    m_clip = clip;
    m_locked = locked;
    // A kind other than "playlist" is looked up among the tracks. A reference that is not found
    // keeps its block, named "missing" and painted in the danger tone, so it can still be moved or
    // removed.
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
    m_name = m_missing ? QStringLiteral("missing") : name;
    m_duration = clipLength(*doc, *clip);
    m_laneName = laneShownName(*doc, *lane);
    const QString at = timeText(clip->at);
    setAccessibleName(m_name + QStringLiteral(" at ") + at);
    QString tip = m_name + QStringLiteral("\nat ") + at;
    // A length of zero or less is left out of the tooltip; placeAt still gives such a block its
    // minimum width.
    if (m_duration > 0)
        tip += QStringLiteral(", ") + timeText(m_duration);
    setToolTip(tooltipText(tip));
    // The cross exists only once refreshRemove has made it. From then on its name must follow the
    // clip and lane names set above.
    if (m_remove) {
        m_remove->setAccessibleName(removeName());
        m_remove->setToolTip(tooltipText(m_remove->accessibleName()));
    }
    setEnabled(!locked);
    if (!m_dragging)
        place();
    refreshRemove();
    update();
}

void ClipBlock::place() { placeAt(m_dragging ? m_dragAt : m_clip->at); }

// Shows the block at a start time without touching the clip. Width follows the duration, but is at
// least kMinClipPx, so a short clip can be grabbed, and at most the visible span plus kMinClipPx.
// At 4 px per second and a span of 100 s, a 600 s clip gets 400 px plus kMinClipPx instead of
// 2400.
void ClipBlock::placeAt(double at) {
    const TimelineScale& s = m_editor.scale();
    const double left = s.x(at);
    const double area = s.span * s.pxPerS;
    const double width = std::max(double(kMinClipPx), std::min(m_duration * s.pxPerS, area + kMinClipPx));
    setGeometry(int(std::lround(left)), 5, int(std::lround(width)), kLaneRowPx - 10);
}

// The one place that decides whether the cross is seen; called whenever the lock, hover, focus or
// size changes.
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
        m_remove->setToolTip(tooltipText(m_remove->accessibleName()));
        // The ids are read at the click, not when the button is made, so the handler follows a
        // later setClip.
        connect(m_remove, &QPushButton::clicked, this, [this] { m_editor.removeClip(m_lane->id, m_clip->id); });
    }
    m_remove->setVisible(shown);
    m_remove->move(width() - m_remove->width() - 3, (height() - m_remove->height()) / 2);
}

// The cross sits 3 px from the right edge, so a new width has to move it.
void ClipBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshRemove();
}

void ClipBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Token tone = m_missing ? Token::Danger : m_playlist ? Token::Accent : Token::LoopTone;
    QColor fill = tokenColor(tone);
    fill.setAlphaF(0.28);
    // Inset by half a pixel so that the 1 px outline falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokenColor(tone), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    // The ring of a drag wins over the focus ring, as the pressed block has focus too.
    if (m_dragging || hasFocus()) {
        p.setPen(QPen(tokenColor(m_dragging ? Token::Ink : Token::AccentBright), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    p.setPen(tokenColor(Token::Ink));
    p.setFont(deskFont(12, 500));
    // The name gives way to the cross only while that is visible: 20 px of button and a 4 px gap.
    // On a narrow block the text width can turn negative, hence the floor of 0 when eliding.
    const int right = m_remove && m_remove->isVisible() ? m_remove->width() + 4 : 0;
    const QRect text = rect().adjusted(7, 0, -6 - right, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(0, text.width())));
}

void ClipBlock::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_locked) {
        m_dragging = true;
        // Global, because the block itself moves under the pointer and its local coordinates would
        // shift with it.
        m_dragStartX = event->globalPosition().x();
        m_dragAt = m_clip->at;
        setCursor(Qt::ClosedHandCursor);
        setFocus(Qt::MouseFocusReason);
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Counts from the press, not from the last move, so rounding does not add up. With a clip at 10 s
// and 4 px per second, 9 px to the right give 12.25 s, which snaps to 12.5 s.
void ClipBlock::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    const double pps = m_editor.scale().pxPerS;
    // Guards the division below; written this way round, it also stops a scale that is not a
    // number.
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
    // Cleared before the edit goes out, so that a setClip following from it places the block again
    // instead of leaving it to the drag.
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    const double at = m_dragAt;
    update();
    // A click without a move keeps the exact start taken at the press, even one off the
    // half-second grid, and so writes nothing. place() then brings the block back to the clip's
    // start, which setClip does not do during a drag.
    if (at != m_clip->at)
        m_editor.moveClip(m_lane->id, m_clip->id, at);
    else
        place();
    event->accept();
}

// While locked, keys go on to the base class and so up to the parent; nothing here edits.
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
        // The stored start is clamped before the step, so a clip beyond the shown range moves from
        // the limit. Unlike a drag, keys do not snap: 2.3 goes to 3.3, and 0.4 with Left goes to
        // 0. A clip already at the limit causes no edit, but the key is still consumed.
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
    // A block takes no paste itself; it passes it to the row it lies in, as if the row had the
    // focus.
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

void ClipBlock::leaveEvent(QEvent* event) {
    m_hover = false;
    refreshRemove();
    QWidget::leaveEvent(event);
}

// By the time focus events arrive hasFocus() already gives the new state, so refreshRemove can
// rely on it. The repaint is for the ring.
void ClipBlock::focusInEvent(QFocusEvent* event) {
    refreshRemove();
    update();
    QWidget::focusInEvent(event);
}

void ClipBlock::focusOutEvent(QFocusEvent* event) {
    refreshRemove();
    update();
    QWidget::focusOutEvent(event);
}

// --- time rows

TimeRow::TimeRow(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    installTimelineAccessibility();
    setObjectName(QStringLiteral("timeRow"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // A child widget, so moving the line does not need the row's own painting to draw it. It lets
    // the mouse through, so clips under it can still be pressed.
    m_playhead = new QWidget(this);
    m_playhead->setObjectName(QStringLiteral("playhead"));
    m_playhead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playhead->setAutoFillBackground(true);
    m_playhead->hide();
}

// A null lane is accepted and names the row "New lane"; with a lane, the name comes from the
// editor's document, which must be set by then.
void TimeRow::setLane(const Ptr<Lane>& lane) {
    m_lane = lane;
    if (lane) {
        const QString shown = laneShownName(*m_editor.doc(), *lane);
        setAccessibleName(QStringLiteral("Clips of ") + (shown.isEmpty() ? QStringLiteral("lane") : shown));
    } else {
        setAccessibleName(QStringLiteral("New lane"));
    }
    update();
}

void TimeRow::setText(const QString& text) {
    m_text = text;
    // The text is only painted, so assistive tools get it through the description.
    setAccessibleDescription(text);
    update();
}

// x is in the row's own pixels; no value hides the line, and the new-lane row does not show it at
// all.
void TimeRow::setPlayhead(std::optional<double> x) {
    if (!x || isNewLane()) {
        m_playhead->hide();
        return;
    }
    QPalette pal = m_playhead->palette();
    pal.setColor(QPalette::Window, tokenColor(Token::Accent));
    m_playhead->setPalette(pal);
    m_playhead->setGeometry(int(std::lround(*x)), 0, 1, height());
    m_playhead->show();
    // Clip blocks are siblings of the line, and one made later would otherwise lie over it.
    m_playhead->raise();
}

void TimeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = tokenColor(isNewLane() ? Token::Panel : Token::Surface);
    // m_tint holds the last answer of takes(), so the row lights up only for a drag it would
    // accept.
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
            // Rounded just as in the ruler, so that the grid lines continue its marks.
            const int x = int(std::lround(s.x(t)));
            p.drawLine(x, 0, x, height());
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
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
    QWidget::keyPressEvent(event);
}

// The single test for hovering and dropping, so the tint cannot promise what the drop refuses. It
// fails without a readable payload, a document or a scene, or when dropEdit yields no edit, as the
// lock is passed to it too. Only with apply does it hand the drop to the editor.
bool TimeRow::takes(QDropEvent* event, bool apply) {
    const auto payload = readDrag(event->mimeData());
    const Doc& doc = m_editor.doc();
    const Ptr<Scene>& scene = m_editor.scene();
    if (payload && doc && scene) {
        const DropTarget target = isNewLane()             ? DropTarget::NewLane
                                  : isPlaylistLane(*m_lane) ? DropTarget::PlaylistLane
                                                            : DropTarget::TrackLane;
        const double at = dropTime(event->position().x(), m_editor.scale().pxPerS);
        if (dropEdit(*doc, *scene, target, *payload, m_editor.isLocked(), at)) {
            // Set before accept(), so that the source is told this action and not the one it
            // proposed.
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

// The time under the pointer changes with each move, so the question is asked again; a repaint
// follows only when the answer flips.
void TimeRow::dragMoveEvent(QDragMoveEvent* event) {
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

// Qt sends no leave event after a drop, so the tint has to be cleared here.
void TimeRow::dropEvent(QDropEvent* event) {
    m_tint = false;
    update();
    takes(event, true);
}

// --- lane headers

LaneHeader::LaneHeader(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("laneHeader"));
    setFixedWidth(kLaneHeaderPx);
    setAttribute(Qt::WA_Hover);
    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(8, 2, 6, 2);
    grid->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("laneName"));
    m_name->setMaxLength(200);
    m_name->setFont(deskFont(12, 500));
    m_name->setFixedHeight(22);
    m_name->setFrame(false);
    top->addWidget(m_name, 1);
    m_remove = smallCross(this, QStringLiteral("laneRemove"));
    top->addWidget(m_remove);
    grid->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(QStringLiteral("laneLevel"));
    m_level->setRange(0, 100);
    m_level->setPageStep(10);
    m_level->setFixedHeight(20);
    bottom->addWidget(m_level, 1);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("lanePercent"));
    m_percent->setFont(deskFont(11));
    m_percent->setFixedWidth(34);
    bottom->addWidget(m_percent);
    m_repeat = new Switch(this);
    m_repeat->setObjectName(QStringLiteral("laneRepeat"));
    bottom->addWidget(m_repeat);
    m_repeatCaption = new QLabel(QStringLiteral("Repeat"), this);
    m_repeatCaption->setFont(deskFont(11));
    bottom->addWidget(m_repeatCaption);
    grid->addLayout(bottom);
    // Tab reaches these through the editor, not the window's chain.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_level),
                       static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_remove)}) {
        // The header gets no focus events of its own when a child gains or loses focus; the filter
        // lets refreshRemove hear of them.
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::ClickFocus);
    }

    // textEdited comes only from the user's typing, so setLane can call setText without a guard.
    // Each keystroke sends an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) {
        m_editor.actions().updateLane(m_editor.sceneId(), m_lane->id, {.name = name});
    });
    // valueChanged also fires when setLane moves the slider; m_setting keeps that from going out
    // as an edit, while the label follows either way. A value of 35 is sent as 0.35.
    connect(m_level, &QSlider::valueChanged, this, [this](int value) {
        m_percent->setText(QStringLiteral("%1 %").arg(value));
        if (!m_setting)
            m_editor.actions().updateLane(m_editor.sceneId(), m_lane->id, {.volume = value / 100.0});
    });
    connect(m_repeat, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_setting)
            m_editor.actions().updateLane(m_editor.sceneId(), m_lane->id, {.loop = on});
    });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_editor.actions().removeLane(m_editor.sceneId(), m_lane->id); });
}

void LaneHeader::setLane(const Doc& doc, const Ptr<Lane>& lane, bool locked) {
    m_lane = lane;
    // Without this guard, showing a lane would write to it: a level of 0.333 sets the slider to
    // 33, which would go back as 0.33.
    m_setting = true;
    const QString shown = laneShownName(*doc, *lane);
    const QString spoken = shown.isEmpty() ? QStringLiteral("lane") : shown;
    m_name->setPlaceholderText(shown.isEmpty() ? QStringLiteral("Lane") : shown);
    // A field with the focus keeps its text, so an update arriving while the user types does not
    // replace it or move the cursor.
    if (m_name->text() != lane->name && !m_name->hasFocus())
        m_name->setText(lane->name);
    m_name->setAccessibleName(QStringLiteral("Name of lane ") + (shown.isEmpty() ? lane->id : shown));
    m_level->setAccessibleName(QStringLiteral("Level of ") + spoken);
    m_repeat->setAccessibleName(QStringLiteral("Repeat ") + spoken);
    m_remove->setAccessibleName(QStringLiteral("Remove lane ") + (shown.isEmpty() ? lane->id : shown));
    m_remove->setToolTip(tooltipText(m_remove->accessibleName()));
    const int percent = int(std::lround(laneShownLevel(*doc, *lane) * 100));
    m_level->setValue(percent);
    // Set here as well, since the slider emits nothing when its value stays the same.
    m_percent->setText(QStringLiteral("%1 %").arg(percent));
    // A lane that does not say whether it loops is shown as repeating.
    m_repeat->setChecked(lane->loop.value_or(true));
    const QColor fill = tokenColor(isPlaylistLane(*lane) ? Token::Accent : Token::LoopTone);
    m_level->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                          "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                          "QSlider::handle:horizontal { background: %3; width: 12px; margin: -5px 0;"
                                          " border-radius: 6px; }"
                                          "QSlider::handle:horizontal:focus { background: %4; }")
                               .arg(tokenColor(Token::LineStrong).name(), fill.name(), tokenColor(Token::Ink).name(),
                                    tokenColor(Token::AccentBright).name()));
    m_percent->setStyleSheet(QStringLiteral("color: %1;").arg(tokenColor(Token::InkMuted).name()));
    m_repeatCaption->setStyleSheet(QStringLiteral("color: %1;").arg(tokenColor(Token::InkMuted).name()));
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_level),
                       static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_remove)})
        w->setEnabled(!locked);
    m_setting = false;
    refreshRemove();
}

void LaneHeader::refreshRemove() {
    // Shown under the pointer, and while the keyboard is in the header, so Tab reaches it.
    const bool shown = m_hover || isAncestorOf(QApplication::focusWidget());
    // The button stays visible to Qt and only its icon turns transparent: a hidden widget could
    // not take the focus, and the name field would change width as the cross came and went.
    m_remove->setVisible(true);
    m_remove->setIcon(lineIconImage(LineIcon::Cross, 12, shown ? tokenColor(Token::InkSoft) : QColor(Qt::transparent)));
}

void LaneHeader::enterEvent(QEnterEvent* event) {
    m_hover = true;
    refreshRemove();
    QWidget::enterEvent(event);
}

void LaneHeader::leaveEvent(QEvent* event) {
    m_hover = false;
    refreshRemove();
    QWidget::leaveEvent(event);
}

// Only listens: the event goes on to the control as usual.
bool LaneHeader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        refreshRemove();
    return QWidget::eventFilter(watched, event);
}

// --- the ruler

Ruler::Ruler(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("ruler"));
    setFixedHeight(kRulerPx);
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TimelineScale& s = m_editor.scale();
    p.setFont(deskFont(11));
    // The ruler also spans the column of lane headers, so times start after it, where the time
    // rows begin.
    const int left = kLaneHeaderPx;
    for (const double t : s.marks()) {
        const int x = left + int(std::lround(s.x(t)));
        p.setPen(tokenColor(Token::LineStrong));
        p.drawLine(x, height() - 6, x, height());
        p.setPen(tokenColor(Token::InkFaint));
        // The label starts 3 px after its mark and is kMinMarkGapPx - 4 wide, so with marks that
        // far apart it ends 1 px before the next one.
        p.drawText(QRect(x + 3, 0, kMinMarkGapPx - 4, height() - 2), Qt::AlignLeft | Qt::AlignVCenter, timeText(t));
    }
    // The set length, marked where it ends.
    if (const Ptr<Scene>& scene = m_editor.scene(); scene && scene->lengthS && *scene->lengthS > 0) {
        // Reached only for a length above zero; a scene without one gets no mark.
        const int x = left + int(std::lround(s.x(*scene->lengthS)));
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.drawLine(x, 2, x, height());
    }
    p.setPen(tokenColor(Token::Line));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace vorn
