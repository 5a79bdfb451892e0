/*
 * Turns a list of track ids and a track table into rows, paints them, and turns keys, clicks and
 * drops into requests. Entries come in through setEntries, which works out the smallest changed
 * stretch and signals it, so the view keeps its place. The delegate reads each row through the
 * model's roles and takes the remove button's area from the view, which uses the same area to test
 * clicks. The view changes no entries itself: it emits move, remove and insert signals, and the
 * result returns through setEntries. The lock and the insertion point live in the view and steer
 * both input and painting.
 */
#include "playlists/track_list.h"

#include "playlists/playlist_texts.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include "util/texts.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <cmath>
#include <limits>
#include <utility>

namespace vorn {

// --- model

PlaylistEntriesModel::PlaylistEntriesModel(QObject* parent) : QAbstractListModel(parent) {}

// Finds the common start and end of the old and new lists and treats what lies between as the
// change. With old [a,b,c,d] and new [a,x,d], prefix and suffix are both 1, so rows 1 to 2 are
// removed and one row is inserted at 1.
void PlaylistEntriesModel::setEntries(const QStringList& trackIds, const Ptr<TrackTable>& tracks) {
    // A null table is replaced by a fresh empty one, so m_tracks can be dereferenced without a
    // check elsewhere. Tables are compared by pointer, not by content.
    const Ptr<TrackTable> table = tracks ? tracks : std::make_shared<const TrackTable>();
    const bool sameTracks = table == m_tracks;
    if (sameTracks && trackIds == m_ids)
        return;
    const qsizetype oldSize = m_ids.size();
    const qsizetype newSize = trackIds.size();
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(oldSize, newSize);
    while (prefix < shorter && m_ids[prefix] == trackIds[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix, or repeated ids would be counted twice: for old
    // [a,a] and new [a] the prefix is 1, the suffix must stay 0, and one row is removed.
    while (suffix < shorter - prefix && m_ids[oldSize - 1 - suffix] == trackIds[newSize - 1 - suffix])
        ++suffix;
    const qsizetype removed = oldSize - prefix - suffix;
    const qsizetype added = newSize - prefix - suffix;
    m_tracks = table;
    // Equal counts keep the number of rows, so the stretch is told as changed data. A swap from
    // [a,b,c] to [b,a,c] arrives here as rows 0 to 1. Both counts are 0 when the table alone is
    // new.
    if (removed == added) {
        m_ids = trackIds;
        if (removed > 0)
            Q_EMIT dataChanged(index(int(prefix)), index(int(prefix + removed - 1)));
    } else {
        // The removal is finished before the insertion begins, because a view may ask for rowCount
        // between the two. At that point m_ids holds just the common start and end, which is what
        // the signals have announced.
        if (removed > 0) {
            beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
            m_ids.remove(prefix, removed);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, int(prefix), int(prefix + added - 1));
            m_ids = trackIds;
            endInsertRows();
        }
        m_ids = trackIds;
        // The positions after the change are numbered anew.
        if (prefix + added < newSize)
            Q_EMIT dataChanged(index(int(prefix + added)), index(int(newSize - 1)));
    }
    // A new table can change the title, duration or missing state of any row, even with the same
    // ids.
    if (!sameTracks && newSize > 0)
        Q_EMIT dataChanged(index(0), index(int(newSize - 1)));
}

// The list is flat, so a valid parent has no children. The count is capped at what an int can
// hold.
int PlaylistEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_ids.size(), std::numeric_limits<int>::max()));
}

// Walks the entries and counts those found in the library until the count reaches queueIndex. For
// [a,x,b] with x not in the library, queueIndex 1 and trackId b, x is skipped and the result is 2.
// If the entry found there has another id, the answer is -1 instead of a search for the id
// elsewhere, since a playlist may hold the same track twice.
int playingEntry(const QStringList& trackIds, const TrackTable& tracks, int queueIndex, const QString& trackId) {
    if (queueIndex < 0 || trackId.isEmpty())
        return -1;
    int queued = 0;
    for (int i = 0; i < trackIds.size(); ++i) {
        if (!tracks.contains(trackIds[i]))
            continue;
        if (queued == queueIndex)
            return trackIds[i] == trackId ? i : -1;
        ++queued;
    }
    return -1;
}

// The row is checked against the present entries, so setEntries has to come first when both
// change. A row out of range counts as none.
void PlaylistEntriesModel::setPlayingRow(int row) {
    if (row < 0 || row >= m_ids.size())
        row = -1;
    if (row == m_playing)
        return;
    // Both the row that loses the mark and the one that gains it need a repaint; -1 on either side
    // is skipped.
    const int before = std::exchange(m_playing, row);
    for (int r : {before, row})
        if (r >= 0)
            Q_EMIT dataChanged(index(r), index(r));
}

QVariant PlaylistEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const QString& id = m_ids[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        return entryTitle(*m_tracks, id);
    }
    // Builds one spoken line from what the delegate shows in separate places: the position counted
    // from 1, the title, a known duration and the playing state.
    case Qt::AccessibleTextRole: {
        bool missing = false;
        QString text = QString::number(index.row() + 1) + QStringLiteral(". ") + entryTitle(*m_tracks, id, &missing);
        if (const auto t = m_tracks->find(id); t && t->durationS && *t->durationS > 0)
            text += QStringLiteral(", ") + minutesText(t->durationS);
        if (index.row() == m_playing)
            text += QStringLiteral(", playing");
        return text;
    }
    case TrackIdRole:
        return id;
    // entryTitle is called for its flag alone, so this role and the displayed title follow the
    // same rule.
    case MissingRole: {
        bool missing = false;
        entryTitle(*m_tracks, id, &missing);
        return missing;
    }
    // An empty string stands for no usable duration: the track is not found, or its length is
    // unset, zero, negative or not finite. The delegate then leaves the column blank.
    case DurationRole: {
        const auto t = m_tracks->find(id);
        return t && t->durationS && std::isfinite(*t->durationS) && *t->durationS > 0 ? minutesText(t->durationS)
                                                                                      : QString();
    }
    case PositionRole:
        return index.row() + 1;
    case PlayingRole:
        return index.row() == m_playing;
    default:
        return {};
    }
}

// No drag or drop flags are given, because the view starts its drags and handles its drop events
// itself.
Qt::ItemFlags PlaylistEntriesModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// --- delegate

namespace {

constexpr int kRemoveSide = 24;

// Leaves 52 px for the grip and position and 76 px for the duration and remove button. In a row
// 300 px wide from x = 0, the title covers 52 to 223, the duration 224 to 267 and the button 272
// to 295. A change here must be matched in paint and removeRect.
QRect titleRect(const QRect& row) { return row.adjusted(52, 0, -(kRemoveSide + 4 + 48), 0); }

} // namespace

// The view is also the parent, which matters because setItemDelegate takes no ownership.
TrackEntryDelegate::TrackEntryDelegate(TrackListView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize TrackEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {100, TrackListView::kRowHeight};
}

void TrackEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The current entry is marked only while the list has the focus, and its fill wins over the
    // hover fill.
    const bool current = m_view->currentIndex() == index && m_view->hasFocus();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (current || hovered) {
        p->setPen(Qt::NoPen);
        p->setBrush(tokenColor(current ? Token::High : Token::Raised));
        p->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 5, 5);
    }
    // The grip: two columns of three dots.
    p->setPen(Qt::NoPen);
    p->setBrush(tokenColor(Token::InkFaint));
    const qreal cy = r.center().y() + 0.5;
    for (int col = 0; col < 2; ++col)
        for (int dot = -1; dot <= 1; ++dot)
            p->drawEllipse(QPointF(r.left() + 10 + col * 4.5, cy + dot * 4.5), 1.3, 1.3);
    // Position (a play mark on the entry heard now), title, duration.
    const bool playing = index.data(PlaylistEntriesModel::PlayingRole).toBool();
    const QRect position(r.left() + 18, r.top(), 28, r.height());
    if (playing) {
        const QPointF tip(position.right() - 1, cy);
        const QPolygonF mark{{tip.x() - 8, cy - 5}, {tip.x() - 8, cy + 5}, tip};
        p->setBrush(tokenColor(Token::Accent));
        p->drawPolygon(mark);
    } else {
        p->setFont(deskFont(12));
        p->setPen(tokenColor(Token::InkFaint));
        p->drawText(position, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.row() + 1));
    }
    const bool missing = index.data(PlaylistEntriesModel::MissingRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    p->setFont(deskFont(13, playing ? 600 : 400));
    // The missing colour wins over the playing colour, while the heavier weight of a playing entry
    // stays.
    p->setPen(tokenColor(missing ? Token::DangerSoft : playing ? Token::Accent : Token::Ink));
    const QRect tr = titleRect(r);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, elidedLine(p->fontMetrics(), title, tr.width()));
    const QString duration = index.data(PlaylistEntriesModel::DurationRole).toString();
    if (!duration.isEmpty()) {
        p->setFont(deskFont(12));
        p->setPen(tokenColor(Token::InkMuted));
        p->drawText(QRect(tr.right() + 1, r.top(), 44, r.height()), Qt::AlignRight | Qt::AlignVCenter, duration);
    }
    // The cross is drawn 5 px inside its area, so a 14 px mark sits in a 24 px click target.
    if (hovered && !m_view->isLocked())
        paintLineIcon(*p, LineIcon::Cross, QRectF(m_view->removeRect(r)).adjusted(5, 5, -5, -5),
                      tokenColor(Token::InkSoft));
    p->restore();
}

// Gives the painted button a tooltip of its own, as it is no widget. A missing entry is called
// "track", so the tip does not read as removing its placeholder title. Elsewhere in the row the
// base class decides.
bool TrackEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event && index.isValid() && m_view->removeRect(option.rect).contains(event->pos())) {
        const bool missing = index.data(PlaylistEntriesModel::MissingRole).toBool();
        const QString title = missing ? QStringLiteral("track") : index.data(Qt::DisplayRole).toString();
        QToolTip::showText(event->globalPos(), tooltipText(QStringLiteral("Remove ") + title), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- view

TrackListView::TrackListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("trackList"));
    setAccessibleName(QStringLiteral("Tracks"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own item dragging stays off because mouseMoveEvent starts the drag with its own
    // payload. The drop indicator is off for a like reason: paintEvent draws the line.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling is by pixel, so the step has to be set to a row's height for one step to move one
    // entry.
    verticalScrollBar()->setSingleStep(kRowHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves with no button held would not reach the view, and the hover state
    // that shows the cross would lag.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setMinimumHeight(kMinHeight);
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new TrackEntryDelegate(this));
}

// Locking in the middle of a drag also takes the insertion line away. The repaint is needed
// because the delegate reads the lock when it draws the cross.
void TrackListView::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (locked)
        setInsertion(-1);
    viewport()->update();
}

// The one source for the button's place, used for painting, the tooltip and clicks. A row from y =
// 0 to 31 has its centre at 15, so the button runs from 4 to 27 with 4 px free above and below.
QRect TrackListView::removeRect(const QRect& row) const {
    return QRect(row.right() - kRemoveSide - 3, row.center().y() - kRemoveSide / 2 + 1, kRemoveSide, kRemoveSide);
}

QString TrackListView::emptyText() const {
    return QStringLiteral("Empty. Drag tracks here from the library, or use + next to a track.");
}

void TrackListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (!model)
        return;
    // Reads the view's model at the time of the call, not the argument, so a signal from a former
    // model still describes the present one.
    const auto describe = [this] {
        setAccessibleDescription(this->model() && this->model()->rowCount() == 0 ? emptyText() : QString());
    };
    describe();
    connect(model, &QAbstractItemModel::rowsInserted, this, describe);
    connect(model, &QAbstractItemModel::rowsRemoved, this, describe);
    connect(model, &QAbstractItemModel::modelReset, this, describe);
}

// Gives an empty string without a model or for a row out of range.
QString TrackListView::trackIdAt(int row) const {
    return model() ? model()->index(row, 0).data(PlaylistEntriesModel::TrackIdRole).toString() : QString();
}

void TrackListView::keyPressEvent(QKeyEvent* event) {
    const int count = model() ? model()->rowCount() : 0;
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // Keypad is masked out because arrow keys can carry that modifier, and the exact comparisons
    // below would then fail.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) {
        event->ignore(); // the inspector closes
        return;
    }
    if (mods == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The target is the position after the move, the same meaning dropEvent gives it. At
        // either end of the list nothing is emitted, but the key is still accepted, so the base
        // class does not move the current entry instead.
        const int to = event->key() == Qt::Key_Up ? row - 1 : row + 1;
        if (!m_locked && row >= 0 && to >= 0 && to < count)
            Q_EMIT moveRequested(row, to, trackIdAt(row));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
        if (!m_locked && row >= 0)
            Q_EMIT removeRequested(row, trackIdAt(row));
        event->accept();
        return;
    }
    // Copying changes nothing in the list, so it works while locked.
    if (event->matches(QKeySequence::Copy)) {
        if (row >= 0)
            copyPayload(DragPayload::track(trackIdAt(row)));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const auto pasted = pastedPayload();
        // A pad is inserted by the track it carries, not by its own id. The new entry goes after
        // the current one, or at the end when there is none.
        if (!m_locked && pasted && (pasted->kind == QLatin1String("track") || pasted->kind == QLatin1String("pad")))
            Q_EMIT insertRequested(pasted->kind == QLatin1String("pad") ? pasted->trackId : pasted->id,
                                   row >= 0 ? row + 1 : count);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TrackListView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    // A persistent index follows its entry when rows are inserted or removed before the release,
    // and turns invalid if that entry goes.
    m_pressed = indexAt(m_pressAt);
    QListView::mousePressEvent(event);
}

void TrackListView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid()
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        const QModelIndex index = m_pressed;
        // Cleared before the drag starts, so one press starts at most one drag and the release
        // after it cannot count as a click on the remove button.
        m_pressed = QPersistentModelIndex();
        if (m_locked)
            return;
        const QPixmap picture = viewport()->grab(visualRect(index));
        // The namespace is spelled out because the view class has a startDrag of its own that
        // would hide this function.
        vorn::startDrag(this, DragPayload::playlistItem(m_playlistId, index.row(), trackIdAt(index.row())), picture);
        return;
    }
    if (event->buttons() & Qt::LeftButton)
        return; // no rubber band
    QListView::mouseMoveEvent(event);
}

void TrackListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Press and release must both lie on the button of the same entry. Sliding off before letting
    // go cancels the removal, and so does moving far enough to start a drag.
    const bool onRemove = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed
                          && removeRect(visualRect(index)).contains(at) && removeRect(visualRect(index)).contains(m_pressAt);
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (onRemove && !m_locked)
        Q_EMIT removeRequested(index.row(), trackIdAt(index.row()));
}

// One check for entering, moving and dropping, whose event types all derive from QDropEvent. An
// entry payload holds an index that has meaning only within its own playlist, so the playlist id
// is compared before the event is accepted.
std::optional<DragPayload> TrackListView::takeable(QDropEvent* event) const {
    if (m_locked)
        return std::nullopt;
    auto payload = readDrag(event->mimeData());
    // An entry of another playlist is not taken here.
    if (payload && payload->kind == QLatin1String("pl-item") && payload->playlistId != m_playlistId)
        return std::nullopt;
    return acceptDrag(event, {"track", "pad", "pl-item"});
}

void TrackListView::setInsertion(qsizetype at) {
    if (at == m_insertAt)
        return;
    m_insertAt = at;
    viewport()->update();
}

void TrackListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!takeable(event)) {
        event->ignore();
        return;
    }
    // Entering shows the insertion point at once, through the same steps as a move.
    dragMoveEvent(event);
}

void TrackListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!takeable(event)) {
        event->ignore();
        setInsertion(-1);
        return;
    }
    const QPointF at = event->position();
    const QModelIndex index = indexAt(at.toPoint());
    if (index.isValid())
        setInsertion(dropIndex(at, QRectF(visualRect(index)), index.row()));
    else if (m_insertAt < 0)
        setInsertion(model() ? model()->rowCount() : 0);
    if (hasAutoScroll())
        startAutoScroll(); // scrolls while the pointer is near an edge
}

void TrackListView::dragLeaveEvent(QDragLeaveEvent* event) {
    setInsertion(-1);
    event->accept();
}

void TrackListView::dropEvent(QDropEvent* event) {
    const auto payload = takeable(event);
    if (!payload) {
        event->ignore();
        setInsertion(-1);
        return;
    }
    const QPointF at = event->position();
    const QModelIndex index = indexAt(at.toPoint());
    const int count = model() ? model()->rowCount() : 0;
    // The point is worked out again from the drop position, as the rows may have scrolled under a
    // still pointer since the last move. Off the entries it falls back as dragMoveEvent does, so
    // the drop goes where the line was.
    qsizetype point = m_insertAt;
    if (index.isValid())
        point = dropIndex(at, QRectF(visualRect(index)), index.row());
    else if (point < 0)
        point = count;
    setInsertion(-1);
    if (payload->kind == QLatin1String("track"))
        Q_EMIT insertRequested(payload->id, point);
    else if (payload->kind == QLatin1String("pad"))
        Q_EMIT insertRequested(payload->trackId, point);
    else
        Q_EMIT moveRequested(payload->index, point > payload->index ? point - 1 : point, payload->trackId);
}

void TrackListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // Drawn after the base class, so the empty text, the ring and the line lie on top of the rows.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0) {
        p.setPen(tokenColor(Token::InkMuted));
        p.setFont(deskFont(12));
        p.drawText(viewport()->rect().adjusted(10, 4, -10, -4), Qt::AlignCenter | Qt::TextWordWrap, emptyText());
    }
    if (m_insertAt < 0)
        return;
    QColor ring = tokenColor(Token::Accent);
    ring.setAlphaF(0.45);
    p.setPen(QPen(ring, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 6, 6);
    int y = 0;
    if (count > 0) {
        // A point at or past the end has no row of its own, so the line takes the last two pixels
        // of the last row. In an empty list y stays 0 and the line lies at the top.
        const bool end = m_insertAt >= count;
        const QRect r = visualRect(model()->index(end ? count - 1 : int(m_insertAt), 0));
        y = end ? r.bottom() - 1 : r.top();
    }
    p.fillRect(QRect(4, y, viewport()->width() - 8, 2), tokenColor(Token::Accent));
}

} // namespace vorn
