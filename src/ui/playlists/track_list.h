#pragma once

// The ordered track list of the playlist inspector: a model over the
// playlist's entries and the list that shows them in uniform rows (grip,
// position, title or "missing track", duration, and a remove button while
// the pointer is over the entry).
//
// The list is one Tab stop with a current entry: Alt+Up and Alt+Down move
// the entry, Delete removes it, Ctrl+C copies it as a "track" payload and
// Ctrl+V inserts the clipboard's track or pad after it. Entries are dragged
// as "pl-item" payloads; "track", "pad" and "pl-item" drags show the
// insertion point as an accent line, and the list a faint accent ring. The
// list only asks: the inspector decides and edits.
//
// Threading: GUI thread.

#include "library/library_document.h"
#include "widgets/drag.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace vorn {

class PlaylistEntriesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TrackIdRole = Qt::UserRole + 1, MissingRole, DurationRole, PositionRole, PlayingRole };

    explicit PlaylistEntriesModel(QObject* parent = nullptr);

    // Follows the entries: unchanged records change nothing, an insert or a
    // removal is told as such, other changes as changed rows.
    void setEntries(const QStringList& trackIds, const Ptr<TrackTable>& tracks);
    const QStringList& trackIds() const { return m_ids; }
    // The entry heard now, or -1.
    void setPlayingRow(int row);
    int playingRow() const { return m_playing; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList m_ids;
    Ptr<TrackTable> m_tracks = std::make_shared<const TrackTable>();
    int m_playing = -1;
};

// Which entry of the playlist the channel plays: its queue holds the entries
// whose tracks are in the library, in order, and it stands at `queueIndex`
// on `trackId`. -1 when that names none.
int playingEntry(const QStringList& trackIds, const TrackTable& tracks, int queueIndex, const QString& trackId);

class TrackListView : public QListView {
    Q_OBJECT
public:
    // 31.5 px at the root text size, in whole pixels.
    static constexpr int kRowHeight = 32;
    static constexpr int kMinHeight = 42;

    explicit TrackListView(QWidget* parent = nullptr);

    void setPlaylistId(const QString& id) { m_playlistId = id; }
    // While locked the list takes no drops and no edits by key.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // The insertion point shown while a drag is over the list, or -1.
    qsizetype insertionPoint() const { return m_insertAt; }
    // Where the remove button of a row is drawn (viewport coordinates).
    QRect removeRect(const QRect& rowRect) const;
    QString emptyText() const;
    // An empty list's painted text is also its accessible description.
    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    void moveRequested(qsizetype from, qsizetype to, const QString& trackId);
    void removeRequested(qsizetype index, const QString& trackId);
    // A track (its id) to insert at a position.
    void insertRequested(const QString& trackId, qsizetype at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<DragPayload> takeable(QDropEvent* event) const;
    void setInsertion(qsizetype at);
    QString trackIdAt(int row) const;

    QString m_playlistId;
    bool m_locked = false;
    qsizetype m_insertAt = -1;
    QPoint m_pressAt;
    QPersistentModelIndex m_pressed;
};

// Paints an entry: grip, position, title (or "missing track" in danger-soft),
// duration, and the remove cross while the pointer is over it.
class TrackEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TrackEntryDelegate(TrackListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    TrackListView* m_view;
};

} // namespace vorn
