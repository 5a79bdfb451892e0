#pragma once

// One playlist in the Playlists section, 42 px high: the round play or stop
// button, the 28-px icon, the name over the status, and "Edit" (shown while
// the pointer is over the row, while the focus is in it, and always for the
// selected row). The row is dragged as a "playlist"; while the playlist is
// silent it takes dropped "track" and "pad" payloads, tinted while one is
// over it, and a copied one pasted with Ctrl+V. A sounding row has an accent ring, the selected one a plain ring.
//
// A row is kept for its playlist's id and changes only what its record, its
// track table or its sounding changed.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QWidget>

class QPushButton;

namespace vorn {

class ElidedLabel;
class IconTile;
class PlayButton;

class PlaylistRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;

    explicit PlaylistRow(const QString& id, QWidget* parent = nullptr);

    QString playlistId() const { return m_id; }
    // Returns whether anything shown changed.
    bool setRecord(const Ptr<Playlist>& playlist, const Ptr<TrackTable>& tracks, bool sounding, bool selected);
    bool sounding() const { return m_sounding; }
    bool isSelected() const { return m_selected; }
    // The row the keyboard reaches by Tab (the others are reached by arrows).
    void setRoving(bool current);
    // The focus moved into or out of the row.
    void setFocusWithin(bool within);

    PlayButton* playButton() const { return m_play; }
    QPushButton* editButton() const { return m_edit; }
    QString statusText() const;
    bool dropTinted() const { return m_tinted; }
    // How many times something shown changed (a repaint of the row).
    int changes() const { return m_changes; }

Q_SIGNALS:
    void playToggled();
    void selectRequested();
    void trackDropped(const QString& trackId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshEdit();
    void setTint(bool on);
    void restyle();

    QString m_id;
    Ptr<Playlist> m_playlist;
    Ptr<TrackTable> m_tracks;
    bool m_sounding = false;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_focusWithin = false;
    bool m_tinted = false;
    int m_changes = 0;
    QPoint m_pressAt;
    bool m_pressed = false;

    PlayButton* m_play = nullptr;
    IconTile* m_tile = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_status = nullptr;
    QPushButton* m_edit = nullptr;
};

} // namespace vorn
