#pragma once

// The body of the Playlists section: one row per playlist in library order,
// or, with none, "Music in order, with crossfade if you like. Make one, then
// drag tracks from the library onto it."
//
// Rows are kept per playlist id and touched only when their record, the
// track table or their sounding changes, so a keystroke in one name
// repaints that one row. The rows are one Tab stop: the arrows move between
// them, and Tab goes on to the current row's play button and "Edit".
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QHash>
#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vorn {

class PlaylistRow;

class PlaylistsSection : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistsSection(QWidget* parent = nullptr);

    // Shows the document's playlists; sounding: ids of the playlists whose
    // channel the player lists; selected: the selected playlist id, or empty.
    void showPlaylists(const Doc& doc, const QSet<QString>& sounding, const QString& selected);

    PlaylistRow* row(const QString& playlistId) const { return m_rows.value(playlistId); }
    QList<PlaylistRow*> rows() const;
    // The row Tab reaches.
    PlaylistRow* currentRow() const { return m_rows.value(m_current); }
    QLabel* emptyText() const { return m_empty; }

Q_SIGNALS:
    // Play when silent, stop when sounding: the desk's commands decide which.
    void toggleRequested(const QString& playlistId);
    void selectRequested(const QString& playlistId);
    void trackDropped(const QString& playlistId, const QString& trackId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlaylistRow* makeRow(const QString& id);
    void setCurrent(const QString& id);
    void relink();
    void onFocusChanged(QWidget* old, QWidget* now);
    PlaylistRow* rowOf(QWidget* w) const;
    void restyle();

    QVBoxLayout* m_column = nullptr;
    QLabel* m_empty = nullptr;
    QHash<QString, PlaylistRow*> m_rows;
    QStringList m_order;
    QString m_current;
    List<Playlist> m_shownList;
    Ptr<TrackTable> m_shownTracks;
    QSet<QString> m_shownSounding;
    QString m_shownSelected;
};

} // namespace vorn
