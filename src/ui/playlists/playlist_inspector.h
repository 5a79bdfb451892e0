#pragma once

// The inspector of the selected playlist: the head ("Playlist", close, play
// or stop, the name), "Playing. Stop it to make changes." while it sounds,
// and the body "Playlist settings" (volume, crossfade, loop, the count line,
// the ordered track list and "Delete {name}"), which is disabled, drawn at
// half opacity and takes no drops while the playlist sounds.
//
// Showing never writes: a volume or crossfade read from a file outside the
// sliders' range is drawn clamped and shown as it is, and only a change the
// user makes goes to the document. Entries named by position are acted on
// only while that position still holds the same track.
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "shell/inspector.h"

#include "library/library_document.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QSlider;

namespace vorn {

class ConfirmButton;
class DocumentEdits;
class PlayButton;
class PlaylistEntriesModel;
class Switch;
class TrackListView;

class PlaylistInspector : public InspectorPanel {
    Q_OBJECT
public:
    PlaylistInspector(DocumentEdits& actions, control::DeskCommands& commands, QWidget* parent = nullptr);

    void showPlaylist(const Doc& doc, const Ptr<Playlist>& playlist, bool sounding);
    // Marks the entry the playlist's channel plays now (none while it is silent).
    void showPlaying(const Rows& rows);
    QString playlistId() const;

    QLineEdit* nameField() const override { return m_name; }
    PlayButton* playButton() const { return m_play; }
    QLabel* playingNote() const { return m_playing; }
    QWidget* body() const { return m_body; }
    QSlider* volumeSlider() const { return m_volume; }
    QSlider* crossfadeSlider() const { return m_crossfade; }
    Switch* loopSwitch() const { return m_loop; }
    QLabel* volumeValue() const { return m_volumeValue; }
    QLabel* crossfadeValue() const { return m_crossfadeValue; }
    QLabel* loopValue() const { return m_loopValue; }
    QLabel* countLine() const { return m_count; }
    TrackListView* trackList() const { return m_list; }
    ConfirmButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    // The playlist was deleted from here and the inspector closed.
    void deleted();

private:
    void moveEntry(qsizetype from, qsizetype to, const QString& trackId);
    void removeEntry(qsizetype index, const QString& trackId);
    void insertEntry(const QString& trackId, qsizetype at);
    void setCurrentEntry(qsizetype row);
    void restyle();

    DocumentEdits& m_actions;
    control::DeskCommands& m_commands;
    Ptr<Playlist> m_playlist;
    Ptr<TrackTable> m_tracks;
    bool m_sounding = false;
    bool m_showing = false; // the controls are being set from the document

    PlayButton* m_play = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_playing = nullptr;
    QWidget* m_body = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_volumeValue = nullptr;
    QSlider* m_crossfade = nullptr;
    QLabel* m_crossfadeValue = nullptr;
    Switch* m_loop = nullptr;
    QLabel* m_loopValue = nullptr;
    QLabel* m_count = nullptr;
    PlaylistEntriesModel* m_model = nullptr;
    TrackListView* m_list = nullptr;
    ConfirmButton* m_delete = nullptr;
};

} // namespace vorn
