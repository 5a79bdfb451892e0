/*
 * Turns what the user does on the desk into changes of the library document. Most methods wrap an
 * edit, a function from the old document to a new one, and send it through change to the history
 * with a key naming the record it touches. Some then compare the store's document before and
 * after, so they rely on the edit having reached the store when change returns. The selection held
 * here decides where addToTarget puts a track. Pictures take longer: awaitPicture waits for the
 * result and then edits by the same path.
 */
#include "desk/document_edits.h"

#include "library/library_store.h"
#include "desk/library_dialogs.h"

namespace vorn {

namespace {

// The kind in front keeps equal ids apart: scene 7 is "scene:7" and pad 7 is "pad:7".
QString recordKey(const char* kind, const QString& id) { return QLatin1String(kind) + QLatin1Char(':') + id; }

} // namespace

// The id is looked up afresh, so a selection whose record was deleted gives no target, and the
// name is the document's current one.
std::optional<AddTarget> addTargetOf(const LibraryDocument& doc, const Selection& selection) {
    if (selection.kind == QLatin1String("playlist")) {
        if (const auto p = findById(doc.playlists, selection.id))
            return AddTarget{selection.kind, p->id, p->name};
    } else if (selection.kind == QLatin1String("scene")) {
        if (const auto s = findById(doc.scenes, selection.id))
            return AddTarget{selection.kind, s->id, s->name};
    }
    return std::nullopt;
}

DocumentEdits::DocumentEdits(LibraryStore& store, EditHistory& history, DeskDialogs& dialogs,
                         QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_store(store), m_history(history), m_dialogs(dialogs),
      m_dialogParent(dialogParent) {}

// Edits written as functions all pass through here; removeRoot is apart because the store makes
// that change itself.
void DocumentEdits::change(const QString& record, const std::function<Doc(const Doc&)>& edit, EditHistory::Kind kind) {
    m_history.change(record, kind, edit);
}

// --- selection

void DocumentEdits::select(const QString& kind, const QString& id) {
    // An empty id drops the kind as well, so clearing twice compares equal and sends no second
    // signal.
    const Selection next = id.isEmpty() ? Selection{} : Selection{kind, id};
    // Selecting the same record again still goes on while a name is pending, because that has to
    // be cleared and announced.
    if (next == m_selection && m_pendingName.isEmpty())
        return;
    m_selection = next;
    m_pendingName.clear();
    Q_EMIT selectionChanged();
}

void DocumentEdits::clearSelection() { select({}, {}); }

std::optional<AddTarget> DocumentEdits::addTarget() const {
    auto target = m_store.lib() ? addTargetOf(*m_store.lib(), m_selection) : std::nullopt;
    // A locked scene stays selected but takes no tracks. Playlists are not affected by the lock.
    if (target && target->kind == QLatin1String("scene") && m_lockedScenes.contains(target->id))
        return std::nullopt;
    return target;
}

void DocumentEdits::setLockedScenes(const QSet<QString>& ids) {
    if (ids == m_lockedScenes)
        return;
    m_lockedScenes = ids;
    // The selection itself is the same, only what it can receive may differ, hence a signal of its
    // own.
    Q_EMIT targetChanged();
}

// Skips select, which would clear the pending name. Both members are set before the signal, so
// listeners see the new record and its pending name together.
void DocumentEdits::selectCreated(const QString& kind, const QString& id) {
    m_selection = Selection{kind, id};
    m_pendingName = id;
    Q_EMIT selectionChanged();
}

// --- library browser

void DocumentEdits::addFolder() {
    // Without a host or a loaded document the dialog is not even opened; a cancelled dialog gives
    // no path and changes nothing.
    if (!m_store.insideHost() || !m_store.lib())
        return;
    if (const auto path = m_dialogs.folder(m_dialogParent))
        m_store.addFolder(*path);
}

void DocumentEdits::rescan(const QString& rootId) {
    if (!m_store.lib())
        return;
    // The root is looked up at the time of the call, so an id that is no longer in the document
    // does nothing.
    if (const auto root = findById(m_store.lib()->roots, rootId))
        m_store.rescan(*root);
}

void DocumentEdits::removeRoot(const QString& rootId) {
    // The store carries out the removal, so the history is put around the call instead of being
    // given an edit.
    m_history.during(recordKey("root", rootId), EditHistory::Kind::Removal, [&] { m_store.removeRoot(rootId); });
}

void DocumentEdits::addToTarget(const QString& trackId) {
    const auto target = addTarget();
    if (!target)
        return;
    // addTargetOf gives only playlists and scenes, so the other branch is a scene, and addTarget
    // has already held back a locked one.
    if (target->kind == QLatin1String("playlist"))
        insertTrack(target->id, trackId, std::nullopt);
    else
        addLane(target->id, NewClip{QStringLiteral("track"), trackId, std::nullopt});
}

void DocumentEdits::makePad(const QString& trackId) {
    // The qualifier is needed: a plain makePad would find this member, which hides the free
    // function.
    change(QStringLiteral("board"), [&](const Doc& doc) { return vorn::makePad(doc, trackId); });
}

void DocumentEdits::newCategory(const QString& name, const QString& trackId) {
    change(QStringLiteral("categories"), [&](const Doc& doc) { return addCategory(doc, name, {trackId}); });
}

void DocumentEdits::toggleInCategory(const QString& categoryId, const QString& trackId) {
    change(recordKey("category", categoryId),
           [&](const Doc& doc) { return vorn::toggleInCategory(doc, categoryId, trackId); });
}

// --- scenes

void DocumentEdits::newScene() {
    const Doc before = m_store.lib();
    change(QStringLiteral("scenes"), [](const Doc& doc) { return addScene(doc, QStringLiteral("New scene")); });
    // A different document means the edit took effect. The last scene is taken to be the new one,
    // so addScene has to append; while nothing is loaded, nothing is selected.
    const Doc after = m_store.lib();
    if (after && after != before && !after->scenes->empty())
        selectCreated(QStringLiteral("scene"), after->scenes->back()->id);
}

void DocumentEdits::addLane(const QString& sceneId, const NewClip& clip) {
    change(recordKey("scene", sceneId), [&](const Doc& doc) { return vorn::addLane(doc, sceneId, clip); });
}

void DocumentEdits::updateScene(const QString& sceneId, const SceneFields& fields) {
    change(recordKey("scene", sceneId), [&](const Doc& doc) { return vorn::updateScene(doc, sceneId, fields); });
}

// The selection is left as it is; if it named this scene, addTarget finds no such record and gives
// none.
void DocumentEdits::deleteScene(const QString& sceneId) {
    change(recordKey("scene", sceneId), [&](const Doc& doc) { return vorn::deleteScene(doc, sceneId); },
           EditHistory::Kind::Removal);
}

// The lane alone names the record for the history; the scene id only serves to find it.
void DocumentEdits::updateLane(const QString& sceneId, const QString& laneId, const LaneFields& fields) {
    change(recordKey("lane", laneId), [&](const Doc& doc) { return vorn::updateLane(doc, sceneId, laneId, fields); });
}

void DocumentEdits::removeLane(const QString& sceneId, const QString& laneId) {
    change(recordKey("lane", laneId), [&](const Doc& doc) { return vorn::removeLane(doc, sceneId, laneId); },
           EditHistory::Kind::Removal);
}

void DocumentEdits::addClip(const QString& sceneId, const QString& laneId, const NewClip& clip) {
    // Filed under the lane, as the new clip has no id here to name it by.
    change(recordKey("lane", laneId), [&](const Doc& doc) { return vorn::addClip(doc, sceneId, laneId, clip); });
}

void DocumentEdits::updateClip(const QString& sceneId, const QString& laneId, const QString& clipId,
                             const ClipFields& fields) {
    change(recordKey("clip", clipId),
           [&](const Doc& doc) { return vorn::updateClip(doc, sceneId, laneId, clipId, fields); });
}

void DocumentEdits::removeClip(const QString& sceneId, const QString& laneId, const QString& clipId) {
    change(recordKey("clip", clipId), [&](const Doc& doc) { return vorn::removeClip(doc, sceneId, laneId, clipId); },
           EditHistory::Kind::Removal);
}

void DocumentEdits::scenePictureFromDialog(const QString& sceneId) {
    const auto path = m_dialogs.picturePath(m_dialogParent);
    if (!path)
        return;
    // The edit runs after this method has returned, so it captures the id by value; the direct
    // edits above can capture by reference.
    awaitPicture(pictureFromChosenFile(*path),
                 [sceneId](const Doc& doc, const Icon& icon) { return vorn::updateScene(doc, sceneId, {.icon = icon}); },
                 recordKey("scene", sceneId));
}

void DocumentEdits::scenePictureFromDrop(const QString& sceneId, const QString& path) {
    awaitPicture(pictureFromDrop(path),
                 [sceneId](const Doc& doc, const Icon& icon) { return vorn::updateScene(doc, sceneId, {.icon = icon}); },
                 recordKey("scene", sceneId));
}

// --- playlists

void DocumentEdits::newPlaylist() {
    const Doc before = m_store.lib();
    change(QStringLiteral("playlists"), [](const Doc& doc) { return addPlaylist(doc, QStringLiteral("New playlist")); });
    // As with scenes, the last playlist is taken to be the new one, so addPlaylist has to append.
    const Doc after = m_store.lib();
    if (after && after != before && !after->playlists->empty())
        selectCreated(QStringLiteral("playlist"), after->playlists->back()->id);
}

void DocumentEdits::insertTrack(const QString& playlistId, const QString& trackId, std::optional<qsizetype> index) {
    change(recordKey("playlist", playlistId),
           [&](const Doc& doc) { return vorn::insertTrack(doc, playlistId, trackId, index); });
}

void DocumentEdits::updatePlaylist(const QString& playlistId, const PlaylistFields& fields) {
    change(recordKey("playlist", playlistId),
           [&](const Doc& doc) { return vorn::updatePlaylist(doc, playlistId, fields); });
}

void DocumentEdits::deletePlaylist(const QString& playlistId) {
    change(recordKey("playlist", playlistId), [&](const Doc& doc) { return vorn::deletePlaylist(doc, playlistId); },
           EditHistory::Kind::Removal);
}

bool DocumentEdits::moveEntry(const QString& playlistId, qsizetype from, qsizetype to, const QString& trackId) {
    const Doc before = m_store.lib();
    change(recordKey("playlist", playlistId), [&](const Doc& doc) {
        const auto p = findById(doc->playlists, playlistId);
        // The index may be outdated by the time it is used, so it must still hold the expected
        // track. With A, B, C and a move of B from 1, an earlier removal of A would leave C at 1,
        // and the document is returned untouched.
        if (!p || from < 0 || from >= p->trackIds.size() || p->trackIds[from] != trackId)
            return doc;
        const QStringList moved = moveItem(p->trackIds, from, to);
        // A move that ends where it began hands back the same document, so it counts as no change
        // and the method returns false.
        return moved == p->trackIds ? doc : vorn::updatePlaylist(doc, playlistId, {.trackIds = moved});
    });
    return m_store.lib() != before;
}

bool DocumentEdits::removeEntry(const QString& playlistId, qsizetype index, const QString& trackId) {
    const Doc before = m_store.lib();
    // Each removal is a step of its own, so one Ctrl+Z brings back just that entry.
    change(recordKey("entry", playlistId) + QLatin1Char(':') + QString::number(index) + QLatin1Char(':') + trackId,
           [&](const Doc& doc) {
               const auto p = findById(doc->playlists, playlistId);
               // The same guard as in moveEntry: an index out of range or holding another track
               // removes nothing.
               if (!p || index < 0 || index >= p->trackIds.size() || p->trackIds[index] != trackId)
                   return doc;
               // The cut is made on a copy, and the edit returns a new document built from it.
               QStringList ids = p->trackIds;
               ids.removeAt(index);
               return vorn::updatePlaylist(doc, playlistId, {.trackIds = ids});
           },
           EditHistory::Kind::Removal);
    return m_store.lib() != before;
}

// --- pads

void DocumentEdits::deletePad(const QString& padId) {
    change(recordKey("pad", padId), [&](const Doc& doc) { return vorn::deletePad(doc, padId); },
           EditHistory::Kind::Removal);
}

void DocumentEdits::setPadMode(const QString& padId, PadMode mode) {
    change(recordKey("pad", padId), [&](const Doc& doc) { return updatePad(doc, padId, {.mode = mode}); });
}

void DocumentEdits::padPictureFromDialog(const QString& padId) {
    const auto path = m_dialogs.picturePath(m_dialogParent);
    if (!path)
        return;
    // The edit is filed under the pad, as its other changes are, and takes the id by value because
    // it runs later.
    awaitPicture(pictureFromChosenFile(*path),
                 [padId](const Doc& doc, const Icon& icon) { return updatePad(doc, padId, {.icon = icon}); },
                 recordKey("pad", padId));
}

void DocumentEdits::padPictureFromDrop(const QString& padId, const QString& path) {
    awaitPicture(pictureFromDrop(path),
                 [padId](const Doc& doc, const Icon& icon) { return updatePad(doc, padId, {.icon = icon}); },
                 recordKey("pad", padId));
}

// --- library file

void DocumentEdits::saveNow() { m_store.saveNow(); }

void DocumentEdits::saveAs() {
    if (!m_store.insideHost() || !m_store.lib())
        return;
    if (const auto path = m_dialogs.saveLibraryPath(m_dialogParent))
        m_store.saveAs(*path);
}

void DocumentEdits::openFile() {
    if (!m_store.insideHost() || !m_store.lib())
        return;
    if (const auto path = m_dialogs.openLibraryPath(m_dialogParent)) {
        // Told before the store opens the file, and only once a path is chosen, so a cancelled
        // dialog leaves the history alone.
        m_history.expectOpen();
        m_store.openFile(*path);
    }
}

// --- pictures

void DocumentEdits::clearPictureProblem() {
    if (!m_pictureProblem)
        return;
    m_pictureProblem.reset();
    Q_EMIT pictureProblemChanged();
}

// A result is either the picture's URL, which becomes an edit, or a problem, which is kept and
// announced. A later success does not remove an earlier problem; it stays until
// clearPictureProblem.
void DocumentEdits::takePicture(const PictureResult& result, const std::function<Doc(const Doc&, const Icon&)>& apply,
                              const QString& record) {
    if (const auto* url = std::get_if<QString>(&result)) {
        const Icon icon = Icon::ofImage(*url);
        change(record, [&](const Doc& doc) { return apply(doc, icon); });
    } else if (const auto* error = std::get_if<Problem>(&result)) {
        m_pictureProblem = *error;
        Q_EMIT pictureProblemChanged();
    }
}

// The edit and the key are taken by value, so they live in the coroutine while it waits;
// references could outlast the caller's temporaries.
QCoro::Task<void> DocumentEdits::awaitPicture(QFuture<PictureResult> request,
                                            std::function<Doc(const Doc&, const Icon&)> apply, QString record) {
    // Taken before the wait, during which this object may be deleted; the result is then dropped.
    QPointer<DocumentEdits> self(this);
    const PictureResult result = co_await request;
    if (self)
        self->takePicture(result, apply, record);
}

} // namespace vorn
