/*
 * Builds and runs the timeline of one scene: a head with name, status and length field, a ruler, a
 * row of clip blocks per lane, and the drop row for a new lane. setScene takes in a document and
 * scene, rebuild matches the lane and clip widgets to them by id, and relayout works out the time
 * scale and places the blocks and the playhead. User changes go out through the DocumentEdits
 * reference and show once setScene brings the edited scene. The player's channel rows separately
 * choose the lane whose position the playhead follows on a frame timer. While the scene sounds,
 * m_sounding bars changes to length and clips.
 */
#include "scenes/timeline_editor.h"

#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include "util/watch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

// The first timeline lane of the scene that the player lists.
std::optional<ChannelKey> leadLaneOf(const Rows& rows, const QString& sceneId) {
    // The id is empty until the first setScene, so player rows that arrive earlier give no lead
    // lane.
    if (!rows || sceneId.isEmpty())
        return std::nullopt;
    // A scene may have several lanes sounding; the first match in the player's order is taken,
    // since one playhead can follow only one position.
    for (const auto& row : *rows)
        if (row && row->timeline && row->key.kind == ChannelKey::Kind::Lane && row->key.sceneId() == sceneId)
            return row->key;
    return std::nullopt;
}

} // namespace

// The veil and the playhead are children of the editor but in no layout, so their geometry is set
// by hand in placeVeil and movePlayhead. The subscription and restyle come last because both reach
// widgets made above them.
TimelineEditor::TimelineEditor(DocumentEdits& actions, Observable<PlayerState>& sound, SoundReadings& readings,
                               TimerService& timers, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_readings(readings), m_timers(timers) {
    setObjectName(QStringLiteral("timeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("timelineHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    // The name over the status, so a narrow desk keeps both readable and
    // never needs more width than the length field and the close button.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_name = new ElidedLabel(QString(), head);
    m_name->setObjectName(QStringLiteral("timelineName"));
    m_name->setFont(deskFont(14, 600));
    titles->addWidget(m_name);
    m_status = new QLabel(QStringLiteral("Timeline"), head);
    m_status->setObjectName(QStringLiteral("timelineStatus"));
    m_status->setFont(deskFont(12));
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(60);
    // With the width hint ignored, the longer text shown while playing wraps instead of pushing
    // the length field and the close button aside.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_status);
    row->addLayout(titles, 1);
    row->addSpacing(12);
    auto* lengthLabel = new QLabel(QStringLiteral("Length"), head);
    lengthLabel->setObjectName(QStringLiteral("lengthLabel"));
    lengthLabel->setFont(deskFont(12));
    row->addWidget(lengthLabel);
    m_length = new LengthField(head);
    m_length->setObjectName(QStringLiteral("lengthField"));
    m_length->setAccessibleName(QStringLiteral("Length"));
    m_length->setFixedWidth(72);
    m_length->setMaxLength(24);
    lengthLabel->setBuddy(m_length);
    row->addWidget(m_length);
    m_suffix = new QLabel(head);
    m_suffix->setObjectName(QStringLiteral("lengthSuffix"));
    m_suffix->setFont(deskFont(12));
    // The minimum width steadies the length field when the text changes between "s" and "auto"
    // with a time.
    m_suffix->setMinimumWidth(70);
    row->addWidget(m_suffix);
    m_close = new QPushButton(head);
    m_close->setObjectName(QStringLiteral("timelineClose"));
    m_close->setAccessibleName(QStringLiteral("Close timeline"));
    m_close->setToolTip(QStringLiteral("Close timeline"));
    m_close->setFixedSize(28, 28);
    m_close->setIconSize(QSize(16, 16));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);
    column->addWidget(head);

    m_ruler = new Ruler(*this, this);
    column->addWidget(m_ruler);

    m_lanes = new QWidget(this);
    m_lanes->setObjectName(QStringLiteral("timelineLanes"));
    m_playhead = new QWidget(this);
    m_playhead->setObjectName(QStringLiteral("playhead"));
    m_playhead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playhead->setAutoFillBackground(true);
    m_playhead->hide();
    // Locked lanes are drawn at 60 % under a veil of the panel's colour at
    // 40 %, not through a graphics effect: an effect renders every lane and
    // clip again for each move of the playhead.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("laneVeil"));
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->setAutoFillBackground(true);
    m_veil->hide();
    // The layout moves and resizes the lanes on its own schedule, for instance after a row is
    // added, so the veil follows through eventFilter rather than through calls at each change.
    m_lanes->installEventFilter(this);
    m_laneColumn = new QVBoxLayout(m_lanes);
    m_laneColumn->setContentsMargins(0, 0, 0, 0);
    m_laneColumn->setSpacing(0);

    auto* newBox = new QWidget(m_lanes);
    newBox->setFixedHeight(kNewLaneRowPx);
    auto* newRow = new QHBoxLayout(newBox);
    newRow->setContentsMargins(0, 0, 0, 0);
    newRow->setSpacing(0);
    m_newLaneLabel = new QLabel(QStringLiteral("New lane"), newBox);
    m_newLaneLabel->setObjectName(QStringLiteral("newLaneLabel"));
    m_newLaneLabel->setFixedWidth(kLaneHeaderPx);
    m_newLaneLabel->setContentsMargins(12, 0, 0, 0);
    m_newLaneLabel->setFont(deskFont(12, 500));
    newRow->addWidget(m_newLaneLabel);
    m_newLane = new TimeRow(*this, newBox);
    // A null lane is what marks this row as the new-lane row; isNewLane tests for it, and dropOn
    // and pasteInto depend on that.
    m_newLane->setLane(nullptr);
    newRow->addWidget(m_newLane, 1);
    m_laneColumn->addWidget(newBox);
    column->addWidget(m_lanes);

    connect(m_close, &QPushButton::clicked, this, &TimelineEditor::closeRequested);
    connect(m_length, &QLineEdit::editingFinished, this, &TimelineEditor::applyLength);
    connect(m_length, &LengthField::stepped, this, [this](int delta) {
        if (!m_scene || m_sounding)
            return;
        // A scene without a fixed length steps from its automatic one, so the first step fixes it:
        // an automatic 37.6 s rounds to 38, and a step of +1 sets 39.
        const double from = m_scene->lengthS ? *m_scene->lengthS : std::round(automaticLength(*m_doc, *m_scene));
        // Rounding first lands steps on whole seconds: 12.4 with +1 gives 13. A step down from 1
        // stays at 1.
        const double to = std::clamp(std::round(from) + delta, 1.0, kMaxLengthS);
        m_length->setText(QString::number(to));
        applyLength();
    });

    m_playerSub = watch(
        sound, [](const PlayerState& s) { return s.channels; }, [this](const Rows& rows) { followLanes(rows); });
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &TimelineEditor::restyle);
}

// The subscription goes first, so that no change of rows can start a new frame timer after the
// cancel. The timer's callback holds this and must not run once the editor is gone.
TimelineEditor::~TimelineEditor() {
    m_playerSub.reset();
    m_timers.cancel(m_frame);
}

// Called when the player's channels change and when another scene opens. The rows are kept because
// opening a scene changes which lane leads without the player reporting anything. The timer runs
// only while there is a lead lane; a change from one lead to another keeps the running timer, as
// movePlayhead reads m_lead afresh.
void TimelineEditor::followLanes(const Rows& rows) {
    m_rowsSeen = rows;
    m_lead = leadLaneOf(rows, m_id);
    if (m_lead && m_frame == TimerService::kNoTimer)
        m_frame = m_timers.every(kFrameMs, [this] { movePlayhead(); });
    else if (!m_lead && m_frame != TimerService::kNoTimer) {
        m_timers.cancel(m_frame);
        // Without this reset the next lead lane would look as if it already had a timer, and the
        // playhead would stand still.
        m_frame = TimerService::kNoTimer;
    }
    // Moves the line now instead of a frame later, and hides it when the lead lane has gone, since
    // no timer is left to do so.
    movePlayhead();
}

// Goes through m_order because m_rows is keyed by lane id and does not keep the scene's lane
// order.
QList<LaneHeader*> TimelineEditor::laneHeaders() const {
    QList<LaneHeader*> out;
    for (const QString& id : m_order)
        out << m_rows.value(id).header;
    return out;
}

QList<TimeRow*> TimelineEditor::laneRows() const {
    QList<TimeRow*> out;
    for (const QString& id : m_order)
        out << m_rows.value(id).time;
    return out;
}

// The Tab order inside the editor: the close button, then for each lane its header controls, its
// time row and its clips by time, and last the new-lane row. A clip belongs to the lane whose time
// row is its parent widget.
QList<QWidget*> TimelineEditor::keyOrder() const {
    QList<QWidget*> order{m_close};
    const QList<ClipBlock*> ordered = clips();
    for (const QString& id : m_order) {
        const Row& row = m_rows[id];
        order << row.header->nameField() << row.header->level() << row.header->repeat() << row.header->removeButton()
              << row.time;
        for (ClipBlock* b : ordered)
            if (b->parentWidget() == row.time)
                order << b;
    }
    order << m_newLane;
    return order;
}

bool TimelineEditor::focusNextPrevChild(bool next) {
    // The lanes' controls are made and dropped as scenes open, so they are not
    // placed in the window's focus chain (each placement there walks the whole
    // chain): Tab goes through them here, in lane order and then time order,
    // between the close button and the new-lane row, which hold their places.
    const QList<QWidget*> order = keyOrder();
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    // Any focus policy but none will do here, so lane rows, which have ClickFocus and are passed
    // over by Qt's own Tab handling, are still reached.
    const auto takesTab = [](const QWidget* w) {
        return w->isVisibleTo(w->window()) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
    };
    QWidget* to = nullptr;
    // Steps past controls that are hidden or disabled, such as the length-locked scene's disabled
    // ones. When the end of the list is reached, to stays null.
    for (qsizetype i = at + (next ? 1 : -1); !to && i >= 0 && i < order.size(); i += next ? 1 : -1)
        if (takesTab(order[i]))
            to = order[i];
    if (!to) {
        // Out of the lanes: on from the row or the button that keeps its place.
        QWidget* edge = next ? static_cast<QWidget*>(m_newLane) : static_cast<QWidget*>(m_close);
        // The editor's own controls also sit in the window's chain, wherever they were created, so
        // those in order are skipped; otherwise Tab could jump back into the lanes. The chain is a
        // ring, and coming round to the edge again ends the search.
        for (QWidget* w = next ? edge->nextInFocusChain() : edge->previousInFocusChain(); w && w != edge;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && takesTab(w) && !order.contains(w)) {
                to = w;
                break;
            }
    }
    if (!to)
        return QWidget::focusNextPrevChild(next);
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Focus set by hand does not scroll by itself, so the nearest enclosing scroll area is asked
    // to bring the control into view.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(to);
            break;
        }
    return true;
}

QList<ClipBlock*> TimelineEditor::clips() const {
    // Lane order, then time order: the keyboard's order.
    QList<ClipBlock*> out;
    for (const QString& id : m_order) {
        QList<ClipBlock*> lane = m_rows.value(id).clips.values();
        // Clips that start together are ordered by id, so the keyboard order does not depend on
        // how the map hands them out: starts 5, 0 and 5 give the one at 0, then the two at 5 by
        // id.
        std::stable_sort(lane.begin(), lane.end(), [](ClipBlock* a, ClipBlock* b) {
            return a->at() != b->at() ? a->at() < b->at() : a->clipId() < b->clipId();
        });
        out += lane;
    }
    return out;
}

ClipBlock* TimelineEditor::clip(const QString& clipId) const {
    for (const auto& row : m_rows)
        if (ClipBlock* b = row.clips.value(clipId))
            return b;
    return nullptr;
}

// Takes in the state to show; a null document or scene leaves the present one standing, and an
// unchanged set of arguments costs nothing. The members are set before rebuild and followLanes,
// which read them.
void TimelineEditor::setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding) {
    if (!doc || !scene)
        return;
    if (doc == m_doc && scene == m_scene && sounding == m_sounding)
        return;
    const bool other = !m_scene || m_scene->id != scene->id;
    m_doc = doc;
    m_scene = scene;
    m_id = scene->id;
    m_sounding = sounding;
    setAccessibleName(QStringLiteral("Timeline of ") + shownText(scene->name));
    m_name->setFullText(scene->name);
    m_status->setText(sounding ? QStringLiteral("Playing. Stop the scene to make changes.")
                               : QStringLiteral("Timeline"));
    m_status->setStyleSheet(
        QStringLiteral("color: %1;").arg(tokenColor(sounding ? Token::Accent : Token::InkMuted).name()));

    const double automatic = automaticLength(*doc, *scene);
    // The placeholder shows only while the field is empty, which is how an automatic length
    // appears: 37.6 s reads as a grey 38.
    m_length->setPlaceholderText(QString::number(std::llround(std::min(automatic, kMaxShownS))));
    // An update of the same scene must not overwrite what the user is typing, so a focused field
    // is left alone. Opening another scene replaces the text regardless, as it belonged to the old
    // one.
    if (other || !m_length->hasFocus())
        m_length->setText(scene->lengthS ? QString::number(*scene->lengthS, 'g', 12) : QString());
    m_suffix->setText(scene->lengthS ? QStringLiteral("s") : QStringLiteral("auto ") + timeText(automatic));
    m_length->setEnabled(!sounding);

    m_veil->setVisible(sounding);
    placeVeil();
    rebuild();
    // The lead lane was chosen for the previous id. The player may have nothing new to send, so
    // the last rows are searched again for this scene.
    if (other)
        followLanes(m_rowsSeen);
}

// Matches widgets to the scene by lane id and clip id, keeping those that still exist so that
// focus and editing state survive an update. Widgets whose id has gone are dropped, and relayout
// runs last because the blocks' places depend on the new contents.
void TimelineEditor::rebuild() {
    const bool locked = m_sounding;
    QSet<QString> seen;
    m_order.clear();
    int index = 0;
    for (const auto& lane : *m_scene->lanes) {
        Row& row = m_rows[lane->id];
        // A lane id seen for the first time gets an empty entry from the lookup above, so a null
        // box means that its widgets have yet to be made.
        if (!row.box) {
            row.box = new QWidget(m_lanes);
            row.box->setFixedHeight(kLaneRowPx);
            auto* h = new QHBoxLayout(row.box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            row.header = new LaneHeader(*this, row.box);
            h->addWidget(row.header);
            row.time = new TimeRow(*this, row.box);
            row.time->setFocusPolicy(Qt::ClickFocus);
            h->addWidget(row.time, 1);
        }
        // Rows stand in lane order, before the new-lane row.
        if (m_laneColumn->indexOf(row.box) != index) {
            // A new box is not in the layout and has index -1, so it is inserted too. When lanes
            // A, B, C become C, A, B, only C moves: once it is at 0, A and B already stand at 1
            // and 2.
            m_laneColumn->removeWidget(row.box);
            m_laneColumn->insertWidget(index, row.box);
        }
        row.box->show();
        row.header->setLane(m_doc, lane, locked);
        row.time->setLane(lane);
        QSet<QString> clipIds;
        for (const auto& clip : *lane->clips) {
            ClipBlock* block = row.clips.value(clip->id);
            if (!block) {
                block = new ClipBlock(*this, row.time);
                row.clips.insert(clip->id, block);
                // A child made after its parent became visible stays hidden until it is shown
                // explicitly.
                block->show();
            }
            block->setClip(m_doc, lane, clip, locked);
            clipIds.insert(clip->id);
        }
        for (auto it = row.clips.begin(); it != row.clips.end();) {
            if (!clipIds.contains(it.key())) {
                // Hidden at once, so it vanishes now and removeClip will not focus it, but deleted
                // only from the event loop: one of the block's own event handlers may still be on
                // the stack.
                it.value()->hide();
                it.value()->deleteLater();
                it = row.clips.erase(it);
            } else {
                ++it;
            }
        }
        seen.insert(lane->id);
        m_order << lane->id;
        ++index;
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!seen.contains(it.key())) {
            // The header, time row and blocks are children of the box and go with it.
            it->box->hide();
            it->box->deleteLater();
            m_laneColumn->removeWidget(it->box);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_newLane->setText(m_scene->lanes->empty()
                           ? QStringLiteral("Drop a track or a playlist here. A track alone on a lane loops; more "
                                            "of them play at their times.")
                           : QStringLiteral("Drop a track or a playlist here for another lane"));

    relayout();
}

// Works out the scale from the scene's length, its last clip end and the width for time, then
// places everything that uses it. The scale must come first, since blocks and playhead read it.
// Does nothing before the first scene, when the constructor's restyle and early resizes already
// call it.
void TimelineEditor::relayout() {
    if (!m_scene || !m_doc)
        return;
    const double length = sceneLength(*m_doc, *m_scene);
    m_scale = timelineScale(length, lastClipEnd(*m_doc, *m_scene), m_timeWidth);
    for (const auto& row : std::as_const(m_rows))
        for (ClipBlock* b : row.clips)
            b->place();
    // Forced, so the line is set and raised again even if its rectangle came out the same.
    movePlayhead(true);
    m_ruler->update();
    for (const auto& row : std::as_const(m_rows))
        row.time->update();
}

void TimelineEditor::movePlayhead(bool always) {
    // One line over every lane's time row. It is the editor's own child, not
    // under the lanes' dimming effect, so moving it repaints a pixel's column
    // from the effect's cached picture instead of every lane and clip again.
    QRect line;
    // The line stays null, and the playhead hidden, when no lane leads, the scene has no lanes, or
    // the readings have no times for the lead.
    if (m_lead && !m_order.isEmpty())
        if (const auto times = m_readings.times(*m_lead)) {
            const TimeRow* first = m_rows.value(m_order.first()).time;
            const TimeRow* last = m_rows.value(m_order.last()).time;
            if (first && last) {
                const int x = int(std::lround(m_scale.x(times->positionS)));
                const QPoint top = first->mapTo(this, QPoint(x, 0));
                const QPoint bottom = last->mapTo(this, QPoint(x, last->height()));
                // One pixel wide and at least one high, so a line to be shown is never taken for
                // the null one.
                line = QRect(top.x(), top.y(), 1, std::max(1, bottom.y() - top.y()));
            }
        }
    if (line == m_playheadLine && !always)
        return; // most frames move it by less than a pixel
    m_playheadLine = line;
    if (line.isNull()) {
        m_playhead->hide();
        return;
    }
    m_playhead->setGeometry(line);
    m_playhead->show();
    m_playhead->raise();
}

// Runs when editing finishes, by Enter or by leaving the field, and after a step. The entry has
// two levels: the outer is empty for text that is no length, the inner is empty for an automatic
// length.
void TimelineEditor::applyLength() {
    if (!m_scene || m_sounding)
        return;
    const auto entry = lengthEntry(m_length->text());
    if (!entry) {
        // Not a number: nothing changes, and the field shows the length again.
        m_length->setText(m_scene->lengthS ? QString::number(*m_scene->lengthS, 'g', 12) : QString());
        return;
    }
    if (*entry)
        m_length->setText(QString::number(**entry, 'g', 12));
    // Leaving the field without a change also ends editing, so only a differing length becomes an
    // edit.
    if (*entry != m_scene->lengthS)
        m_actions.updateScene(m_id, {.lengthS = *entry});
}

void TimelineEditor::moveClip(const QString& laneId, const QString& clipId, double at) {
    if (m_sounding)
        return;
    // A block moved past the left end stops at the start: -2.5 becomes 0.
    m_actions.updateClip(m_id, laneId, clipId, {.at = std::clamp(at, 0.0, kMaxShownS)});
}

void TimelineEditor::removeClip(const QString& laneId, const QString& clipId) {
    if (m_sounding)
        return;
    // The focus goes to the next clip of the keyboard order, else the lane's row.
    QWidget* next = nullptr;
    // Only a clip that holds the focus passes it on. The neighbour is chosen before the edit,
    // while the clip is still in the order.
    if (ClipBlock* gone = clip(clipId); gone && gone->hasFocus()) {
        const QList<ClipBlock*> ordered = clips();
        const auto i = ordered.indexOf(gone);
        // Neighbours count only within the same lane. With A, B and C on a lane, removing B
        // focuses C and removing C focuses B; removing a lone clip focuses the row.
        if (i + 1 < ordered.size() && ordered[i + 1]->parentWidget() == gone->parentWidget())
            next = ordered[i + 1];
        else if (i > 0 && ordered[i - 1]->parentWidget() == gone->parentWidget())
            next = ordered[i - 1];
        else
            next = gone->parentWidget();
    }
    m_actions.removeClip(m_id, laneId, clipId);
    // The edit may already have rebuilt the rows, and a widget dropped by that is hidden.
    if (next && next->isVisible())
        next->setFocus(Qt::OtherFocusReason);
}

void TimelineEditor::pasteInto(TimeRow* row) {
    const auto payload = pastedPayload();
    if (!payload || !m_scene)
        return;
    // A new lane has no clips to paste after, and its row has no lane to read, so the paste starts
    // at 0.
    const double at = row->isNewLane() ? 0.0 : pasteTime(*m_doc, *row->lane());
    dropOn(row, *payload, at);
}

void TimelineEditor::dropOn(TimeRow* row, const DragPayload& payload, double at) {
    if (!m_scene)
        return;
    // The new-lane test must come first: that row's lane is null and must not be dereferenced.
    const DropTarget target = row->isNewLane()              ? DropTarget::NewLane
                              : isPlaylistLane(*row->lane()) ? DropTarget::PlaylistLane
                                                             : DropTarget::TrackLane;
    // dropEdit decides whether this payload fits the target in the scene's present state; an empty
    // result means that nothing is changed.
    const auto edit = dropEdit(*m_doc, *m_scene, target, payload, m_sounding, at);
    if (!edit)
        return;
    if (edit->newLane)
        m_actions.addLane(m_id, edit->clip);
    else
        m_actions.addClip(m_id, row->lane()->id, edit->clip);
}

void TimelineEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The 2 is the layout's one-pixel margin on both sides. At least 1 is kept, so a very narrow
    // editor never gives the scale a zero or negative width. A change of height alone needs no new
    // scale.
    const int width = std::max(1, this->width() - 2 - kLaneHeaderPx);
    if (width != m_timeWidth) {
        m_timeWidth = width;
        relayout();
    }
}

void TimelineEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokenColor(Token::Line), 1));
    p.setBrush(tokenColor(Token::Panel));
    // The half-pixel inset centres the one-pixel pen on whole pixels, so the border is sharp; the
    // layout's margin keeps the children off it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void TimelineEditor::placeVeil() {
    // Over the clips only: the lanes' levels stay in reach while the scene sounds.
    m_veil->setGeometry(m_lanes->geometry().adjusted(kLaneHeaderPx, 0, 0, 0));
    m_veil->raise();
    // Raised after the veil, so the playhead stays above it at full colour.
    m_playhead->raise();
}

bool TimelineEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lanes && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeVeil();
    // The event is only observed here; the lanes still handle it themselves.
    return QWidget::eventFilter(watched, event);
}

// Runs once at construction and again at each theme change. The playhead and the veil fill
// themselves with their palette's Window colour, so they are coloured there and not in the style
// sheet, whose selectors depend on the object names.
void TimelineEditor::restyle() {
    QPalette line = m_playhead->palette();
    line.setColor(QPalette::Window, tokenColor(Token::Accent));
    m_playhead->setPalette(line);
    QPalette veil = m_veil->palette();
    QColor panel = tokenColor(Token::Panel);
    panel.setAlphaF(0.4);
    veil.setColor(QPalette::Window, panel);
    m_veil->setPalette(veil);
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#timelineName { color: %1; }"
                                 "#lengthLabel, #lengthSuffix, #newLaneLabel { color: %2; }"
                                 "#timelineClose { background: transparent; border: none; border-radius: 6px; }"
                                 "#timelineClose:hover, #timelineClose:focus { background: %3; }"
                                 "#laneHeader { background: %4; }"
                                 "QLineEdit#laneName { background: transparent; color: %1; border: 1px solid transparent;"
                                 " border-radius: 4px; padding: 0 4px; }"
                                 "QLineEdit#laneName:hover { border-color: %5; }"
                                 "QLineEdit#laneName:focus { border-color: %6; background: %7; }")
                      .arg(c(Token::Ink), c(Token::InkMuted), c(Token::Raised), c(Token::Panel), c(Token::Line),
                           c(Token::Accent), c(Token::Surface)));
    m_close->setIcon(lineIconImage(LineIcon::Cross, 16, tokenColor(Token::InkSoft)));
    // Repaints the ruler and the time rows, which then pick up the new theme.
    relayout();
}

} // namespace vorn
