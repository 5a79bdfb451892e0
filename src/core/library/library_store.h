#pragma once

// The desk's one holder of the library document. It loads "library.json" at
// start, applies every edit (a document, or a function of the current one so
// that quick edits and a finishing import compose), saves 800 ms after the
// last of a burst of changes, writes and opens copies, runs folder imports
// and keeps the last failure for the problem report.
//
// Threading: GUI thread. File work runs on the worker pool and comes back to
// the GUI thread; saves run one at a time, the newest document last. Imports
// run on the worker pool; their progress is posted back, at most one update
// in flight per import.

#include "library/folder_import.h"
#include "library/library_file.h"
#include "util/observable.h"
#include "util/timer_service.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

struct StoreState {
    Doc lib; // null while the library loads
    std::optional<Problem> trouble;
    std::optional<QString> busy;      // progress text of a running import
    std::optional<ScanProgress> scan; // the same progress, for a view that draws it
    std::optional<QDateTime> savedAt;
};

inline constexpr qint64 kAutosaveDelayMs = 800;

class LibraryStore : public QObject, public Observable<StoreState> {
    Q_OBJECT
public:
    // With files, the store loads and saves (inside the host); without, it
    // keeps an empty document in memory and saves nothing.
    LibraryStore(TimerService& timers, std::unique_ptr<LibraryFiles> files, FolderImporter* importer = nullptr,
                 QObject* parent = nullptr);
    ~LibraryStore() override;

    bool insideHost() const { return m_files != nullptr; }
    const LibraryFiles* files() const { return m_files.get(); }

    // Starts loading the library (at once without files).
    void start();

    const Doc& lib() const { return state().lib; }
    void setLib(Doc doc);
    void setLib(const std::function<Doc(const Doc&)>& change);

    void clearTrouble();
    bool hasUnsavedChanges() const { return m_dirty; }

    void saveNow();
    // The store opens no dialog: the desk asks the user for the path first
    // and calls these only with a chosen one (an empty path does nothing).
    // Writes a copy of the library there; the working file is not touched.
    void saveAs(const QString& path);
    // Reads a library file and makes it the library (autosaved as any edit).
    void openFile(const QString& path);
    // Imports the folder: a new root, or a rescan when it is one already.
    void addFolder(const QString& path);
    // Imports the root: its batches are applied as they come (tracks added
    // and filled in), the last merge drops the tracks whose files are gone.
    void rescan(const Root& root);
    void removeRoot(const QString& rootId);

    // Stops every running import: what their batches brought is taken back
    // (tracks added, and any use of them since; covers, lengths and artists
    // filled in), nothing of them is applied after this, and `busy` is cleared
    // at once. Their workers end after the file each is reading; the
    // destructor waits for them.
    void stopImports();
    // Imports whose workers have not ended yet, stopped ones included.
    int pendingImports() const { return int(m_imports.size()); }

    // Writes a pending change before the program ends (blocks).
    void flush();

private:
    struct Import;
    void applyBatch(Import& import, const FolderImporter::Merge& merge);
    void undoBatches(const Import& import);
    void finishImport(const std::shared_ptr<Import>& import, const FolderImporter::Result& result);
    void replace(Doc next);
    void armAutosave();
    void save();
    void fail(Problem error);

    TimerService& m_timers;
    std::unique_ptr<LibraryFiles> m_files;
    FolderImporter* m_importer;
    bool m_dirty = false;
    quint64 m_editSeq = 0; // edits so far; a save clears the flag only when none came during it
    TimerService::TimerId m_autosave = TimerService::kNoTimer;
    // The save being written and whether another must follow it.
    QFuture<void> m_saving;
    bool m_writing = false;
    bool m_saveAgain = false;
    std::vector<std::shared_ptr<Import>> m_imports; // in the order they began
};

} // namespace vorn
