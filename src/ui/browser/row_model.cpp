/*
 * Turns the rows built for the library browser into a Qt list model and paints them. setRows
 * compares a new list with the one held and picks the lightest set of model signals that keeps the
 * view's current, selected and persistent indexes on the same rows. The delegate reads rows back
 * from the model and asks the cover cache for pictures. The cache answers at once, with nothing
 * while a cover is still being decoded on the thread pool, and emits arrived when one lands, so a
 * later paint finds it. The model and the cache's bookkeeping belong to the GUI thread; only the
 * decoding runs elsewhere.
 */
#include "browser/row_model.h"

#include "style/look.h"
#include "style/theme.h"
#include "util/texts.h"
#include "widgets/icon_tile.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

namespace {

// Leaves its font and pen set on the painter, so callers set their own before drawing anything
// else. A box without width draws nothing, which lets callers clamp the room to 0 and not test for
// it.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color) {
    if (box.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    // A title of millions of characters is laid out only as far as it shows.
    const QString shown = elidedLine(QFontMetrics(font), text, int(box.width()));
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

} // namespace

// The artist stands first and the path under the root takes its place when there is none.
// Previewing replaces the whole line, duration included.
QString trackSecondLine(const Track& track, bool previewing) {
    if (previewing)
        return QStringLiteral("Previewing");
    QString line = shownText(track.artist.isEmpty() ? track.rel : track.artist);
    if (track.durationS)
        line += QStringLiteral(" \u00b7 ") + minutesText(track.durationS);
    return line;
}

// A track without a title is read out by its file name, so a screen reader does not meet an empty
// name.
QString trackAccessibleText(const Track& track) {
    QStringList parts{shownText(track.title.isEmpty() ? track.name : track.title),
                      shownText(track.artist.isEmpty() ? track.rel : track.artist)};
    if (track.durationS)
        parts << minutesText(track.durationS);
    return shownLine(parts.join(QStringLiteral(", ")));
}

QString trackTooltip(const Track& track) {
    return shownText(track.title) + QLatin1Char('\n') + shownText(track.artist.isEmpty() ? track.rel : track.artist);
}

// With 12 tracks of which 3 match, a filtered row says "3 of 12"; when all 12 match, or nothing is
// filtered, it says "12".
QString rowCountText(const BrowserRow& row, bool filtering) {
    if (filtering && row.matches != row.count)
        return QStringLiteral("%1 of %2").arg(row.matches).arg(row.count);
    return QString::number(row.count);
}

// "Rock/Live" is shown as "Rock / Live". The spaces go in after shownText, on the text as it will
// be seen.
QString subFolderText(const QString& dir) { return shownText(dir).replace(QLatin1Char('/'), QStringLiteral(" / ")); }

// Root "/music" and full "Rock/Live" give "/music/Rock/Live". A root path that already ends in
// either kind of slash gets no second one, so "C:\" stays "C:\Rock/Live".
QString subFolderTooltip(const BrowserRow& row) {
    const QString path = row.root ? row.root->path : QString();
    const bool ends = path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
    return shownText(path) + (ends ? QString() : QStringLiteral("/")) + shownText(row.full);
}

// Entries are inserted at the default cost of 1, so the capacity counts pictures, not bytes.
CoverCache::CoverCache(int capacity, QObject* parent) : QObject(parent), m_cache(capacity) {}

// The flag is shared with decodes still under way. Their results arrive later on the GUI thread
// and look at it before touching any member, so the cache has to be destroyed on that same thread.
CoverCache::~CoverCache() { *m_alive = false; }

// Runs on pool threads as well as on the caller's, so it must not read or write members of the
// cache. A cover that does not decode gives a null picture.
QImage CoverCache::decodeTile(const QString& cover, qreal ratio) {
    const QImage image = imageFromDataUrl(cover);
    if (image.isNull())
        return {};
    // Rounded up, so a fractional screen ratio never leaves the tile short of a device pixel.
    const int side = int(std::ceil(kTileSize * ratio));
    // Cropped to cover the square, with the tile's corners.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 5.25 * ratio, 5.25 * ratio);
    p.setClipPath(clip);
    // One side of the scaled picture may stick out of the square, and the offset is then negative
    // to centre it. For a side of 60, a 200 x 100 cover becomes 120 x 60 and is drawn at x = -30;
    // the clip drops what lies outside.
    p.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    p.end();
    // Set only after painting: the coordinates above are device pixels, and a painter on an image
    // that already had the ratio would scale them again.
    out.setDevicePixelRatio(ratio);
    return out;
}

QImage CoverCache::tile(const Track& track, qreal ratio) {
    if (!track.cover || track.cover->isEmpty())
        return {};
    const void* data = track.cover->constData();
    // The id alone is not enough: an edited track keeps its id but may carry another cover. The
    // address of the cover's text tells them apart, and a mismatch decodes again.
    if (Entry* e = m_cache.object(track.id); e && e->data == data)
        return e->picture;
    // Holds the ids that are queued or being decoded, so repainting a row does not queue its cover
    // twice.
    if (!m_asked.contains(track.id)) {
        m_asked.insert(track.id);
        m_queue.push_back(Wanted{track.id, *track.cover, data, ratio});
        // Only the latest few screens are worth decoding.
        constexpr std::size_t kQueued = 60;
        if (m_queue.size() > kQueued) {
            // The oldest requests sit at the front. With 61 queued, the first is dropped, and its
            // id leaves m_asked too; otherwise that track could not ask again when it scrolls back
            // into view.
            const auto drop = m_queue.size() - kQueued;
            for (std::size_t i = 0; i < drop; ++i)
                m_asked.remove(m_queue[i].trackId);
            m_queue.erase(m_queue.begin(), m_queue.begin() + qsizetype(drop));
        }
        pump();
    }
    return {};
}

// Decodes on the calling thread and skips the queue, for callers that need the picture now. A null
// result is cached as well, so a broken cover is not decoded on each call.
QImage CoverCache::tileNow(const Track& track, qreal ratio) {
    if (!track.cover || track.cover->isEmpty())
        return {};
    const void* data = track.cover->constData();
    if (Entry* e = m_cache.object(track.id); e && e->data == data)
        return e->picture;
    QImage picture = decodeTile(*track.cover, ratio);
    m_cache.insert(track.id, new Entry{data, picture});
    return picture;
}

// Called when a cover is queued and again when one lands, which keeps the queue moving without a
// timer. m_running and the queue are touched on the GUI thread only and need no lock.
void CoverCache::pump() {
    // Two at a time, newest first: the rows on screen now.
    while (m_running < 2 && !m_queue.empty()) {
        Wanted w = std::move(m_queue.back());
        m_queue.pop_back();
        ++m_running;
        // The generation is taken at the start of the job, so a clear in the meantime can be
        // noticed when the picture lands.
        QThreadPool::globalInstance()->start([this, alive = m_alive, w, generation = m_generation] {
            QImage picture = decodeTile(w.cover, w.ratio);
            // Posted to the application object, so the inner function runs on the GUI thread,
            // where the members may be used.
            QMetaObject::invokeMethod(
                qApp,
                [this, alive, w, generation, picture = std::move(picture)] {
                    if (!*alive)
                        return;
                    // Counted down even for a picture from before a clear; if it were not, two
                    // such pictures would use up both places and decoding would stop.
                    --m_running;
                    m_asked.remove(w.trackId);
                    // Started before a clear, the picture is dropped; its place in the pool is
                    // still given back.
                    if (generation == m_generation)
                        m_cache.insert(w.trackId, new Entry{w.data, picture});
                    pump();
                    Q_EMIT arrived();
                },
                Qt::QueuedConnection);
        });
    }
}

// Jobs already running cannot be called back. The new generation makes their pictures void, and
// m_running stays as it is because they still count themselves down when they land.
void CoverCache::clear() {
    ++m_generation;
    m_cache.clear();
    m_queue.clear();
    m_asked.clear();
}

// Blocks until nothing is queued or running. Both steps are needed: the wait lets the workers
// finish, but their results land, and start the next jobs, only when events are processed. Other
// pending events run here too.
void CoverCache::settle() {
    while (m_running > 0 || !m_queue.empty()) {
        QThreadPool::globalInstance()->waitForDone(50);
        QCoreApplication::processEvents();
    }
}

RowModel::RowModel(QObject* parent) : QAbstractListModel(parent) {}

namespace {

// Rows by their identity across builds: a track by its id, any other row by
// its key. Between keystrokes the tracks are the same records, so they are
// found by address (no text hashed for twenty thousand rows); when a list
// holds a record the other does not, tracks are found by id instead, as
// views into the tracks' own ids (setRows keeps removed tracks alive).
class RowIndex {
public:
    // Only one of m_records and m_ids is filled, depending on byId. Two rows with the same
    // identity share one entry, so size() falls below the number of rows; setRows relies on that
    // to notice duplicates.
    RowIndex(const std::vector<BrowserRow>& rows, bool byId) : m_byId(byId) {
        (byId ? m_ids.reserve(qsizetype(rows.size())) : m_records.reserve(qsizetype(rows.size())));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const BrowserRow& r = rows[i];
            if (!r.track)
                m_others.insert(r.key, int(i));
            else if (byId)
                m_ids.insert(QStringView(r.track->id), int(i));
            else
                m_records.insert(r.track.get(), int(i));
        }
    }
    qsizetype size() const { return m_records.size() + m_ids.size() + m_others.size(); }
    // The row's position in the indexed list, or -1 when the list does not hold it.
    int value(const BrowserRow& row) const {
        if (!row.track)
            return m_others.value(row.key, -1);
        return m_byId ? m_ids.value(QStringView(row.track->id), -1) : m_records.value(row.track.get(), -1);
    }
    bool contains(const BrowserRow& row) const { return value(row) >= 0; }

private:
    bool m_byId;
    QHash<const Track*, int> m_records;
    QHash<QStringView, int> m_ids;
    QHash<QString, int> m_others;
};

// Compares tracks by id even when the indexes go by record, so it holds for both modes.
bool sameIdentity(const BrowserRow& a, const BrowserRow& b) {
    return bool(a.track) == bool(b.track) && (a.track ? a.track->id == b.track->id : a.key == b.key);
}

// The track is compared by address: an edit makes a new record, and the row then counts as changed
// without comparing the track's fields.
bool sameLook(const BrowserRow& a, const BrowserRow& b) {
    return a.kind == b.kind && a.key == b.key && a.root == b.root && a.dir == b.dir && a.full == b.full
           && a.count == b.count && a.matches == b.matches && a.closed == b.closed && a.track == b.track
           && a.depth == b.depth;
}

} // namespace

// Pass sameRecords only when the tracks are the very records the old rows were made of; the search
// for new records is then skipped. The parameter, taken by value, ends up holding the old rows or
// their old values, which keeps removed tracks alive until the function returns.
void RowModel::setRows(std::vector<BrowserRow> rows, bool filtering, bool sameRecords) {
    // Filtering changes the count text and the chevron's colour, which are not part of a row's
    // values, so all staying rows are reported when it flips.
    const bool lookChanged = filtering != m_filtering;
    // The same rows in the same order (a search letter that every match
    // keeps): each takes its new values, without an index of either list.
    if (rows.size() == m_rows.size()
        && std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const BrowserRow& a, const BrowserRow& b) {
               return a.track == b.track && (a.track || a.key == b.key);
           })) {
        m_filtering = filtering;
        updateStaying(rows, lookChanged);
        return;
    }
    // By record when the tracks are the records the old rows were made of,
    // or while every new track row is a record the old list holds (ids are
    // unique in a list, so no record then stands for another's id); by id
    // otherwise (an edit made new records of the same tracks).
    const RowIndex records(m_rows, false);
    const bool byId = !sameRecords && std::any_of(rows.begin(), rows.end(), [&](const BrowserRow& r) {
        return r.track && !records.contains(r);
    });
    const RowIndex before = byId ? RowIndex(m_rows, true) : records;
    const RowIndex after(rows, byId);
    const bool unique = before.size() == qsizetype(m_rows.size()) && after.size() == qsizetype(rows.size());
    // Set before any signal goes out, because a view may ask for data from within it and should
    // get texts in the new mode.
    m_filtering = filtering;
    if (!unique) {
        beginResetModel();
        m_rows.swap(rows);
        endResetModel();
        return; // the old rows go after the view has let go of them
    }

    // Which rows stay, looked up once: the old ones the new list holds and
    // the new ones the old list held.
    std::vector<char> oldStays(m_rows.size()), newStayed(rows.size());
    int runs = 0;
    std::size_t moving = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        oldStays[i] = after.contains(m_rows[i]);
        if (!oldStays[i]) {
            ++moving;
            // Counts where a run of leaving rows begins. For stay flags 1 0 0 1 0 this gives two
            // runs and three moving rows, which would cost two removal signals.
            runs += i == 0 || oldStays[i - 1] ? 1 : 0;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        newStayed[i] = before.contains(rows[i]);
        if (!newStayed[i]) {
            ++moving;
            runs += i == 0 || newStayed[i - 1] ? 1 : 0;
        }
    }
    // The rows both lists hold, in each list's order.
    bool sameOrder = true;
    // Walks both lists side by side, skipping rows only one of them holds. Old A B C and new A X C
    // agree on A, C; new C A fails at the first step, as C meets A.
    for (std::size_t i = 0, j = 0; i < m_rows.size() && sameOrder; ++i) {
        if (!oldStays[i])
            continue;
        while (j < rows.size() && !newStayed[j])
            ++j;
        sameOrder = j < rows.size() && sameIdentity(rows[j], m_rows[i]);
        ++j;
    }

    // A new order, or rows that come and go in many places or by the
    // thousand (a search letter taken back, so thousands of tracks return
    // between the matches): one change of layout, instead of a signal and a
    // shift of the list for each run; the rows that stay keep their current,
    // selected and persistent indexes all the same.
    if (!sameOrder || runs > kMostRuns || moving > kMostMovingRows) {
        // Goes out before the persistent indexes are read, since views and selection models may
        // create more of them in answer to it.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex& index : persistent) {
            // Looked up while m_rows still holds the old rows. A persistent index on a row that
            // leaves becomes invalid, and the others follow their row to its new place.
            const int at = after.value(m_rows[std::size_t(index.row())]);
            moved << (at >= 0 ? createIndex(at, 0) : QModelIndex());
        }
        m_rows.swap(rows);
        changePersistentIndexList(persistent, moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }

    // Removals, from the end so the indexes before stay right.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (oldStays[std::size_t(i)]) {
            --i;
            continue;
        }
        // Widens to the whole run, so one signal covers it. Flags 1 0 0 1 0 remove row 4, then
        // rows 1 to 2; the list shrinks only behind i, so oldStays still fits the rows ahead.
        int first = i;
        while (first > 0 && !oldStays[std::size_t(first - 1)])
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Insertions, in the new order; what is left are the rows that stay.
    for (std::size_t i = 0; i < rows.size();) {
        if (newStayed[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < rows.size() && !newStayed[end])
            ++end;
        // All rows before i already match the new list, so i is also the place in m_rows. With A C
        // staying and A X Y C wanted, X and Y go in at 1 to 2.
        beginInsertRows({}, int(i), int(end - 1));
        // Copied, not moved: updateStaying compares the two lists afterwards, and emptied rows
        // would look changed.
        m_rows.insert(m_rows.begin() + qsizetype(i), rows.begin() + qsizetype(i), rows.begin() + qsizetype(end));
        endInsertRows();
        i = end;
    }
    updateStaying(rows, lookChanged);
}

// Both lists must have the same length and hold the same identities in the same order by now.
void RowModel::updateStaying(std::vector<BrowserRow>& rows, bool lookChanged) {
    // The rows that stay take their new values; changed runs are reported.
    int runStart = -1;
    // Goes one step past the end, where nothing counts as changed, so a run that reaches the last
    // row is reported too. If rows 2 and 3 of five changed, the signal for 2 to 3 goes out at i =
    // 4.
    for (std::size_t i = 0; i <= rows.size(); ++i) {
        const bool changed = i < rows.size() && (lookChanged || !sameLook(m_rows[i], rows[i]));
        if (i < rows.size())
            std::swap(m_rows[i], rows[i]);
        if (changed && runStart < 0)
            runStart = int(i);
        if (!changed && runStart >= 0) {
            Q_EMIT dataChanged(index(runStart), index(int(i) - 1));
            runStart = -1;
        }
    }
}

// The pointer is good only until the next setRows. An index out of range, such as -1 for no row,
// gives null.
const BrowserRow* RowModel::row(int index) const {
    return index >= 0 && std::size_t(index) < m_rows.size() ? &m_rows[std::size_t(index)] : nullptr;
}

// A walk rather than an index: it is asked a few times per build, and a
// build then makes no text per row.
int RowModel::indexOfKey(const QString& key) const {
    if (key.startsWith(QLatin1String("t:"))) {
        // A view into the key, so the comparison builds no text. "t:42" looks for the track with
        // id "42" and never matches a folder row.
        const QStringView id = QStringView(key).mid(2);
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].track && m_rows[i].track->id == id)
                return int(i);
        return -1;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].track && m_rows[i].key == key)
            return int(i);
    return -1;
}

// Asks views to repaint rows whose own values did not change. Tracks that are filtered out or in a
// folded folder have no row and are passed over.
void RowModel::touchTracks(const QStringList& trackIds) {
    for (const QString& id : trackIds) {
        const int i = indexOfKey(QStringLiteral("t:") + id);
        if (i >= 0)
            Q_EMIT dataChanged(index(i), index(i));
    }
}

int RowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

Qt::ItemFlags RowModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only tracks can be dragged; folders and the closing row can still be selected.
    if (const auto* r = row(index.row()); r && r->kind == BrowserRow::Kind::Track)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    const BrowserRow* r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    switch (role) {
    case KeyRole:
        return rowKey(*r);
    case KindRole:
        return int(r->kind);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Relies on the rows being well formed: a track row has its track and a folder row its
        // root, as neither is tested for null here.
        switch (r->kind) {
        case BrowserRow::Kind::Track:
            return role == Qt::DisplayRole ? shownLine(r->track->title) : trackAccessibleText(*r->track);
        case BrowserRow::Kind::Folder:
            return shownLine(folderName(r->root->path)) + QStringLiteral(", ") + rowCountText(*r, m_filtering)
                   + (r->closed ? QStringLiteral(", folded") : QString());
        case BrowserRow::Kind::SubFolder:
            return shownLine(subFolderText(r->dir)) + QStringLiteral(", ") + rowCountText(*r, m_filtering)
                   + (r->closed ? QStringLiteral(", folded") : QString());
        case BrowserRow::Kind::Add:
            return QStringLiteral("Add folder");
        }
        break;
    case Qt::ToolTipRole:
        switch (r->kind) {
        case BrowserRow::Kind::Track:
            return tooltipText(trackTooltip(*r->track));
        case BrowserRow::Kind::Folder:
            return tooltipText(r->root->path);
        case BrowserRow::Kind::SubFolder:
            return tooltipText(subFolderTooltip(*r));
        case BrowserRow::Kind::Add:
            break;
        }
        break;
    default:
        break;
    }
    return {};
}

// The model and the cache are used by reference, so both have to outlive the delegate.
RowDelegate::RowDelegate(const RowModel& model, const RowLook& look, CoverCache& covers, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_look(look), m_covers(covers) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {1, kRowHeight}; }

// Each level of depth moves the tile 18 pixels right: at depth 2 it starts 10 + 36 = 46 pixels
// from the row's left edge.
QRect RowDelegate::tileRect(const QRect& row, int depth) {
    return {row.left() + 10 + depth * 18, row.top() + (kRowHeight - kTileSize) / 2, kTileSize, kTileSize};
}

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const BrowserRow* row = m_model.row(index.row());
    if (!row)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool previewing = row->kind == BrowserRow::Kind::Track && row->track->id == m_look.preview.trackId;
    // One background at most, by rank: previewing, then the row whose menu is open, then the
    // hovered one. The colour stays invalid when none applies, and nothing is filled.
    QColor background;
    if (previewing)
        background = tokenColor(Token::Raised);
    else if (!m_look.menuKey.isEmpty() && rowKey(*row) == m_look.menuKey)
        background = tokenColor(Token::Surface);
    else if (index.row() == m_look.hoverRow)
        background = tokenColor(Token::Surface);
    if (background.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(background);
        p->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 6, 6);
    }
    switch (row->kind) {
    case BrowserRow::Kind::Track:
        paintTrack(*p, r, *row, index.row());
        break;
    case BrowserRow::Kind::Folder:
    case BrowserRow::Kind::SubFolder:
        paintFolder(*p, r, *row, index.row());
        break;
    case BrowserRow::Kind::Add:
        paintAdd(*p, r);
        break;
    }
    // The current row carries the focus ring while the list has the focus.
    if (m_look.hasFocus && index.row() == m_look.currentRow) {
        p->setPen(QPen(tokenColor(Token::Accent), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(3, 2, -3, -2), 6, 6);
    }
    p->restore();
}

void RowDelegate::paintTrack(QPainter& p, const QRect& r, const BrowserRow& row, int index) const {
    const Track& t = *row.track;
    // Without a set of formats nothing is marked as unplayable.
    const bool playable = !m_look.formats || isPlayable(t, *m_look.formats);
    const bool previewing = t.id == m_look.preview.trackId;
    if (!playable)
        p.setOpacity(0.6);
    const QRect tile = tileRect(r, row.depth);
    if (previewing) {
        QPainterPath box;
        box.addRoundedRect(QRectF(tile), 5.25, 5.25);
        p.fillPath(box, tokenColor(Token::LoopTone));
        paintLineIcon(p, m_look.preview.paused ? LineIcon::Play : LineIcon::Pause,
                         QRectF(tile).adjusted(7, 7, -7, -7), tokenColor(Token::Night));
    } else {
        // The picture is made for the pixel ratio of the device being painted on. While it is
        // null, the title's letter fills the tile.
        const QImage cover = m_covers.tile(t, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        if (!cover.isNull()) {
            p.drawImage(tile.topLeft(), cover);
        } else {
            QPainterPath box;
            box.addRoundedRect(QRectF(tile), 5.25, 5.25);
            p.fillPath(box, tokenColor(Token::High));
            p.setPen(tokenColor(Token::InkMuted));
            p.setFont(deskFont(13, 600));
            p.drawText(tile, Qt::AlignCenter, IconTile::letterFor(t.title));
        }
    }
    const int x = tile.right() + 11;
    int right = r.right() - 10;
    // The row with the real buttons leaves room for them and does not draw a Stop text of its own
    // beneath them.
    if (index == m_look.controlsRow)
        right -= m_look.controlsReserve;
    else if (previewing) {
        // The Stop button's look, for a row the real one is not on.
        const QFont f = deskFont(13, 600);
        const int w = QFontMetrics(f).horizontalAdvance(QStringLiteral("Stop")) + 16;
        const QRect stop(r.right() - 8 - w, r.top() + 10, w, 28);
        p.setFont(f);
        p.setPen(tokenColor(Token::LoopTone));
        p.drawText(stop, Qt::AlignCenter, QStringLiteral("Stop"));
        right = stop.left() - 6;
    }
    const QFont titleFont = deskFont(14, 500);
    const QFontMetrics tm(titleFont);
    const auto dots = m_look.dots.value(t.id);
    const int dotsWidth = int(dots.size()) * 9;
    // Dots are 6 wide and 9 apart, starting 6 after the title, so two of them reach 21 pixels past
    // it; 22 are kept free. The clamp covers rows too narrow for any title.
    const int titleRoom = std::max(0, right - x - (dotsWidth ? dotsWidth + 4 : 0));
    // Shortened here and not only in drawLine, because the dots follow the width of the text as
    // shown.
    const QString title = elidedLine(tm, t.title, titleRoom);
    drawLine(p, QRectF(x, r.top() + 6, titleRoom, 19), title, titleFont, tokenColor(Token::Ink));
    qreal dotX = x + tm.horizontalAdvance(title) + 6;
    p.setPen(Qt::NoPen);
    for (const QColor& c : dots) {
        p.setBrush(c);
        p.drawEllipse(QPointF(dotX + 3, r.top() + 16), 3, 3);
        dotX += 9;
    }
    const QRectF second(x, r.top() + 25, std::max(0, right - x), 17);
    if (!playable)
        drawLine(p, second, QStringLiteral("This computer cannot play .") + extensionOf(t), deskFont(12),
                 tokenColor(Token::DangerSoft));
    else
        drawLine(p, second, trackSecondLine(t, previewing), deskFont(12),
                 previewing ? tokenColor(Token::LoopTone) : tokenColor(Token::InkMuted));
    // Put back here and not left to paint's restore, as the focus ring is drawn before that and
    // would come out dimmed.
    p.setOpacity(1);
}

void RowDelegate::paintFolder(QPainter& p, const QRect& r, const BrowserRow& row, int index) const {
    const bool sub = row.kind == BrowserRow::Kind::SubFolder;
    int x = r.left() + (sub ? 24 : 8);
    const QColor muted = tokenColor(m_model.filtering() ? Token::InkFaint : Token::InkMuted);
    paintLineIcon(p, row.closed ? LineIcon::ChevronRight : LineIcon::ChevronDown, QRectF(x, r.top() + 16, 16, 16),
                  muted);
    x += 20;
    if (sub) {
        paintLineIcon(p, LineIcon::Folder, QRectF(x, r.top() + 16, 16, 16), tokenColor(Token::InkMuted));
        x += 22;
    }
    int right = r.right() - 12;
    // Only root folders leave room for the row's buttons; a sub-folder's count stays at the edge.
    if (index == m_look.controlsRow && !sub)
        right -= m_look.controlsReserve;
    const QString count = rowCountText(row, m_model.filtering());
    const QFont countFont = deskFont(12);
    // The count is measured first and always shown whole; the name gets what is left, down to
    // nothing.
    const int cw = QFontMetrics(countFont).horizontalAdvance(count);
    p.setFont(countFont);
    p.setPen(tokenColor(Token::InkMuted));
    p.drawText(QRect(right - cw, r.top(), cw, r.height()), Qt::AlignVCenter | Qt::AlignRight, count);
    const QString name = sub ? subFolderText(row.dir) : folderName(row.root->path);
    drawLine(p, QRectF(x, r.top(), std::max(0, right - cw - 10 - x), r.height()), name,
             deskFont(sub ? 13 : 14, sub ? 500 : 600), tokenColor(sub ? Token::InkSoft : Token::Ink));
}

// Busy only fades the colour; the row is laid out the same. The text box starts 38 pixels in and
// ends 10 before the right edge, hence the 48.
void RowDelegate::paintAdd(QPainter& p, const QRect& r) const {
    const QColor ink = tokenColor(m_look.busy ? Token::InkFaint : Token::InkSoft);
    paintLineIcon(p, LineIcon::Plus, QRectF(r.left() + 14, r.top() + 16, 16, 16), ink);
    drawLine(p, QRectF(r.left() + 38, r.top(), r.width() - 48, r.height()), QStringLiteral("Add folder"),
             deskFont(13, 500), ink);
}

} // namespace vorn
