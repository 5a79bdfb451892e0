#pragma once

// The one door for what the views change in the library: every request
// becomes a document edit through the edit history, so it can be undone
// (what sounds is the desk's commands' business, control/desk_commands.h).
// It also keeps the selection (a scene or a playlist, with
// the pending name focus of a record just made), the add-to target derived
// from it, and the problem of the last failed picture request.
//
// Threading: GUI thread. Picture requests run on the worker pool and come
// back here; one that returns after the window went does nothing.

#include "library/library_edits.h"
#include "desk/picture_requests.h"
#include "desk/edit_history.h"
#include "util/problem.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vorn {

class DeskDialogs;
class LibraryStore;

struct Selection {
    QString kind; // "scene", "playlist", or empty for nothing
    QString id;
    bool operator==(const Selection&) const = default;
};

struct AddTarget {
    QString kind; // "scene" or "playlist"
    QString id;
    QString name;
    bool operator==(const AddTarget&) const = default;
};

// The selected playlist or scene when it exists.
std::optional<AddTarget> addTargetOf(const LibraryDocument& doc, const Selection& selection);

class DocumentEdits : public QObject {
    Q_OBJECT
public:
    DocumentEdits(LibraryStore& store, EditHistory& history, DeskDialogs& dialogs, QWidget* dialogParent,
                QObject* parent = nullptr);

    // --- selection
    const Selection& selection() const { return m_selection; }
    const QString& pendingNameFocus() const { return m_pendingName; }
    // An empty id clears the selection; any selection drops the pending name focus.
    void select(const QString& kind, const QString& id);
    void clearSelection();
    // The name field took the focus it was asked to take.
    void nameFocused() { m_pendingName.clear(); }
    std::optional<AddTarget> addTarget() const;
    // Scenes that sound are locked: they are no target for "+" while they do.
    void setLockedScenes(const QSet<QString>& ids);

    // --- library browser
    void addFolder();
    void rescan(const QString& rootId);
    void removeRoot(const QString& rootId);
    void addToTarget(const QString& trackId);
    void makePad(const QString& trackId);
    void newCategory(const QString& name, const QString& trackId);
    void toggleInCategory(const QString& categoryId, const QString& trackId);

    // --- scenes
    void newScene();
    void addLane(const QString& sceneId, const NewClip& clip);
    void updateScene(const QString& sceneId, const SceneFields& fields);
    void deleteScene(const QString& sceneId);
    void updateLane(const QString& sceneId, const QString& laneId, const LaneFields& fields);
    void removeLane(const QString& sceneId, const QString& laneId);
    void addClip(const QString& sceneId, const QString& laneId, const NewClip& clip);
    void updateClip(const QString& sceneId, const QString& laneId, const QString& clipId, const ClipFields& fields);
    void removeClip(const QString& sceneId, const QString& laneId, const QString& clipId);
    void scenePictureFromDialog(const QString& sceneId);
    void scenePictureFromDrop(const QString& sceneId, const QString& path);

    // --- playlists
    void newPlaylist();
    void insertTrack(const QString& playlistId, const QString& trackId, std::optional<qsizetype> index);
    void updatePlaylist(const QString& playlistId, const PlaylistFields& fields);
    void deletePlaylist(const QString& playlistId);
    // An entry named by its position moves or goes only while that position
    // still holds the track; returns whether the document changed.
    bool moveEntry(const QString& playlistId, qsizetype from, qsizetype to, const QString& trackId);
    bool removeEntry(const QString& playlistId, qsizetype index, const QString& trackId);

    // --- pads
    void deletePad(const QString& padId);
    void setPadMode(const QString& padId, PadMode mode);
    void padPictureFromDialog(const QString& padId);
    void padPictureFromDrop(const QString& padId, const QString& path);

    // --- library file
    void saveNow();
    void saveAs();
    void openFile();

    // --- problems
    const std::optional<Problem>& pictureProblem() const { return m_pictureProblem; }
    void clearPictureProblem();
    // A picture request's outcome: an icon for apply, nothing, or the picture problem.
    void takePicture(const PictureResult& result, const std::function<Doc(const Doc&, const Icon&)>& apply,
                     const QString& record);

Q_SIGNALS:
    void selectionChanged();
    // The target may have changed without a new selection (a scene started or stopped).
    void targetChanged();
    void pictureProblemChanged();

private:
    void change(const QString& record, const std::function<Doc(const Doc&)>& edit,
                EditHistory::Kind kind = EditHistory::Kind::Edit);
    QCoro::Task<void> awaitPicture(QFuture<PictureResult> request,
                                   std::function<Doc(const Doc&, const Icon&)> apply, QString record);
    void selectCreated(const QString& kind, const QString& id);

    LibraryStore& m_store;
    EditHistory& m_history;
    DeskDialogs& m_dialogs;
    QPointer<QWidget> m_dialogParent;
    Selection m_selection;
    QString m_pendingName;
    QSet<QString> m_lockedScenes;
    std::optional<Problem> m_pictureProblem;
};

} // namespace vorn
