#pragma once

// The browser's list as a model of the rows buildRows gives, and the
// delegate that paints them: uniform 48-px rows, no widget per row. The
// real buttons of a row (preview, add, fold, rescan, remove) are widgets of
// the browser that follow one row at a time; the delegate leaves room for
// them on that row and draws every other row's look.
//
// Covers are decoded only for rows being painted, scaled once to the tile
// and kept in a bounded cache.
//
// Threading: GUI thread.

#include "browser/library_rows.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace vorn {

inline constexpr int kRowHeight = 48;
inline constexpr int kTileSize = 28;

// What a track row shows of the player's preview channel.
struct PreviewState {
    QString trackId; // empty when nothing previews
    bool paused = false;
    bool operator==(const PreviewState&) const = default;
};

// The texts a track row says and shows, cut as shownText cuts them.
QString trackSecondLine(const Track& track, bool previewing);
QString trackAccessibleText(const Track& track);
QString trackTooltip(const Track& track);
// "3 of 10" while filtering when they differ, else "10".
QString rowCountText(const BrowserRow& row, bool filtering);
// "Ambience / Rain" for "Ambience/Rain".
QString subFolderText(const QString& dir);
// The root's path, a "/" unless it ends with a separator, and full.
QString subFolderTooltip(const BrowserRow& row);

// Covers as tile-sized pictures, decoded on the worker pool the first time a
// row asks (the row shows its letter tile until then) and kept, a bounded
// number of them, by track. A screenful of new covers costs the desk thread
// nothing; requests for rows scrolled past long ago are dropped unstarted.
//
// Threading: GUI thread; the decoding runs on the global thread pool and
// hands its picture back to the GUI thread.
class CoverCache : public QObject {
    Q_OBJECT
public:
    explicit CoverCache(int capacity = 600, QObject* parent = nullptr);
    ~CoverCache() override;
    // The cover as a tile, or null: none, or not decoded yet (it is asked for).
    QImage tile(const Track& track, qreal ratio);
    // Decodes at once instead (tests, and the one button that shows it).
    QImage tileNow(const Track& track, qreal ratio);
    int kept() const { return m_cache.count(); }
    void clear();
    // Waits for the decodes under way (tests, benchmarks).
    void settle();

    static QImage decodeTile(const QString& cover, qreal ratio);

Q_SIGNALS:
    // A cover came: the rows showing it repaint.
    void arrived();

private:
    struct Entry {
        const void* data = nullptr; // the cover text's storage: a new cover is a new text
        QImage picture;
    };
    struct Wanted {
        QString trackId;
        QString cover;
        const void* data;
        qreal ratio;
    };
    void pump();

    QCache<QString, Entry> m_cache;
    std::vector<Wanted> m_queue; // newest last
    QSet<QString> m_asked;
    int m_running = 0;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole };

    explicit RowModel(QObject* parent = nullptr);

    // Rows that stay keep their index, selection and focus: rows that went
    // are removed and new ones inserted as such, changed ones are reported
    // as changed, and only a new order (a sort) moves the others. Rows that
    // come and go in more than kMostRuns places, or more than
    // kMostMovingRows of them, change the layout once. sameRecords: the
    // tracks are the very records the rows before were made of (only the
    // search, the category or a fold changed), so rows match by record.
    static constexpr int kMostRuns = 32;
    static constexpr std::size_t kMostMovingRows = 512;
    void setRows(std::vector<BrowserRow> rows, bool filtering, bool sameRecords = false);
    const std::vector<BrowserRow>& rows() const { return m_rows; }
    const BrowserRow* row(int index) const;
    int indexOfKey(const QString& key) const;
    bool filtering() const { return m_filtering; }

    // Repaints the rows of these tracks (a preview starting or ending).
    void touchTracks(const QStringList& trackIds);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The rows, the same ones at the same places, take the new values.
    void updateStaying(std::vector<BrowserRow>& rows, bool lookChanged);

    std::vector<BrowserRow> m_rows;
    bool m_filtering = false;
};

// What the delegate needs to know beyond the row.
struct RowLook {
    const QSet<QString>* formats = nullptr;
    PreviewState preview;
    QHash<QString, QList<QColor>> dots; // track id → its categories' colours
    QString menuKey;                    // the row whose menu is open
    int hoverRow = -1;
    int controlsRow = -1;     // the row the real buttons stand on
    int controlsReserve = 0;  // their width at the right end
    bool busy = false;
    bool hasFocus = false;
    int currentRow = -1;
};

class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(const RowModel& model, const RowLook& look, CoverCache& covers, QObject* parent = nullptr);

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a track row's tile stands.
    static QRect tileRect(const QRect& row, int depth);

private:
    void paintTrack(QPainter& p, const QRect& r, const BrowserRow& row, int index) const;
    void paintFolder(QPainter& p, const QRect& r, const BrowserRow& row, int index) const;
    void paintAdd(QPainter& p, const QRect& r) const;

    const RowModel& m_model;
    const RowLook& m_look;
    CoverCache& m_covers;
};

} // namespace vorn
