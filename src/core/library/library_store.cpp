#include "library/library_store.h"

#include "library/library_basics.h"
#include "util/background.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace vorn {

namespace {

Doc withoutRoot(const Doc& doc, const QString& rootId) {
    QSet<QString> ids;
    for (const auto& t : doc->tracks->all())
        if (t->rootId == rootId)
            ids.insert(t->id);
    const bool hasRoot = findById(doc->roots, rootId) != nullptr;
    if (ids.isEmpty() && !hasRoot)
        return doc;
    Doc next = dropTracks(doc, ids);
    return withDoc(next, [&](LibraryDocument& d) {
        d.roots = without(d.roots, [&](const Ptr<Root>& r) { return r->id == rootId; });
        if (!ids.isEmpty()) {
            std::vector<Ptr<Track>> kept;
            kept.reserve(d.tracks->size() - std::size_t(ids.size()));
            for (const auto& t : d.tracks->all())
                if (!ids.contains(t->id))
                    kept.push_back(t);
            d.tracks = std::make_shared<const TrackTable>(std::move(kept));
        }
    });
}

} // namespace

struct LibraryStore::Import {
    Root root;
    std::stop_source stop;
    QFuture<FolderImporter::Result> task;
    // Progress comes from the workers far faster than anyone reads it: the
    // latest is kept and at most one update is posted at a time.
    std::mutex lock;
    ScanProgress latest;
    bool posted = false;
};

LibraryStore::LibraryStore(TimerService& timers, std::unique_ptr<LibraryFiles> files, FolderImporter* importer,
                           QObject* parent)
    : QObject(parent), m_timers(timers), m_files(std::move(files)), m_importer(importer) {}

LibraryStore::~LibraryStore() {
    m_timers.cancel(m_autosave);
    // Imports stop after the file each worker is reading; they use the
    // importer, which may go right after the store.
    for (const auto& import : m_imports)
        import->stop.request_stop();
    for (const auto& import : m_imports)
        import->task.waitForFinished();
    m_saving.waitForFinished();
}

void LibraryStore::start() {
    if (!m_files) {
        publish([](StoreState& s) { s.lib = emptyLibrary(); });
        return;
    }
    runInBackground(this, [files = *m_files] { return files.load(); }, [this](const LoadResult& result) {
        publish([&](StoreState& s) {
            s.lib = result.doc;
            if (result.error)
                s.trouble = result.error;
        });
    });
}

void LibraryStore::setLib(Doc doc) { replace(std::move(doc)); }

void LibraryStore::setLib(const std::function<Doc(const Doc&)>& change) {
    if (lib())
        replace(change(lib()));
}

void LibraryStore::replace(Doc next) {
    if (!lib() || !next || next == lib())
        return; // loading, or an edit that changed nothing
    m_dirty = true;
    ++m_editSeq;
    publish([&](StoreState& s) { s.lib = std::move(next); });
    armAutosave();
}

void LibraryStore::armAutosave() {
    m_timers.cancel(m_autosave);
    m_autosave = m_timers.after(kAutosaveDelayMs, [this] {
        m_autosave = TimerService::kNoTimer;
        if (m_dirty)
            save();
    });
}

void LibraryStore::clearTrouble() {
    if (state().trouble)
        publish([](StoreState& s) { s.trouble.reset(); });
}

void LibraryStore::fail(LibraryError error) {
    publish([&](StoreState& s) { s.trouble = std::move(error); });
}

void LibraryStore::saveNow() {
    if (lib())
        save();
}

void LibraryStore::save() {
    if (!m_files || !lib())
        return;
    if (m_writing) {
        m_saveAgain = true; // after the one being written, with the newest document
        return;
    }
    m_writing = true;
    const quint64 seq = m_editSeq;
    m_saving = runInBackground(
        this,
        [files = *m_files, doc = lib()] {
            return files.save(documentToJsonText(*doc));
        },
        [this, seq](const std::optional<LibraryError>& error) {
            m_writing = false;
            if (error) {
                fail(*error);
            } else {
                if (seq == m_editSeq)
                    m_dirty = false;
                publish([](StoreState& s) { s.savedAt = QDateTime::currentDateTime(); });
            }
            if (std::exchange(m_saveAgain, false))
                save();
        });
}

void LibraryStore::flush() {
    m_timers.cancel(m_autosave);
    m_saving.waitForFinished();
    if (!m_files || !lib() || !m_dirty)
        return;
    if (const auto error = m_files->save(documentToJsonText(*lib())))
        fail(*error);
    else
        m_dirty = false;
}

void LibraryStore::saveAs(const QString& path) {
    if (!m_files || !lib() || path.isEmpty())
        return;
    runInBackground(
        this, [path, doc = lib()] { return writeLibraryCopy(path, documentToJsonText(*doc)); },
        [this](const std::optional<LibraryError>& error) {
            if (error)
                fail(*error);
        });
}

void LibraryStore::openFile(const QString& path) {
    if (!m_files || !lib() || path.isEmpty())
        return;
    runInBackground(this, [path] { return readLibraryCopy(path); },
                    [this](const std::variant<Doc, LibraryError>& result) {
                        if (const auto* doc = std::get_if<Doc>(&result))
                            setLib(*doc);
                        else
                            fail(std::get<LibraryError>(result));
                    });
}

void LibraryStore::addFolder(const QString& path) {
    if (!m_files || !lib() || path.isEmpty())
        return;
    for (const auto& root : *lib()->roots) {
        if (root->path == path) {
            rescan(*root); // already a root: scan it again rather than adding it twice
            return;
        }
    }
    rescan(Root{newId(), path, {}});
}

void LibraryStore::rescan(const Root& root) {
    if (!m_files || !m_importer)
        return;
    auto import = std::make_shared<Import>();
    import->root = root;
    m_imports.push_back(import);
    QPointer<LibraryStore> self(this);
    FolderImporter::Listener listener;
    listener.progress = [self, import](const ScanProgress& progress) {
        std::lock_guard guard(import->lock);
        import->latest = progress;
        if (std::exchange(import->posted, true))
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, import] {
                ScanProgress latest;
                {
                    std::lock_guard guard(import->lock);
                    latest = import->latest;
                    import->posted = false;
                }
                if (self && !import->stop.stop_requested())
                    self->publish([&](StoreState& s) {
                        s.busy = progressText(latest);
                        s.scan = latest;
                    });
            },
            Qt::QueuedConnection);
    };
    import->task = runInBackground(
        this,
        [importer = m_importer, root, snapshot = lib(), listener, stop = import->stop.get_token()] {
            return importer->import(root, snapshot, listener, stop);
        },
        [this, import](const FolderImporter::Result& result) { finishImport(import, result); });
}

void LibraryStore::finishImport(const std::shared_ptr<Import>& import, const FolderImporter::Result& result) {
    std::erase(m_imports, import);
    if (import->stop.stop_requested())
        return; // nothing of a stopped import is applied
    const bool othersRun = std::any_of(m_imports.begin(), m_imports.end(),
                                       [](const auto& other) { return !other->stop.stop_requested(); });
    if (!othersRun)
        publish([](StoreState& s) {
            s.busy.reset();
            s.scan.reset();
        });
    if (const auto* merge = std::get_if<FolderImporter::Merge>(&result)) {
        const Root& root = import->root;
        setLib([&](const Doc& doc) {
            Doc withRoot = doc;
            if (!findById(doc->roots, root.id))
                withRoot = withDoc(doc, [&](LibraryDocument& d) {
                    d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
                });
            return (*merge)(withRoot);
        });
    } else if (const auto* error = std::get_if<LibraryError>(&result)) {
        fail(*error);
    }
}

void LibraryStore::stopImports() {
    bool stopped = false;
    for (const auto& import : m_imports)
        stopped = import->stop.request_stop() || stopped;
    if (stopped && (state().busy || state().scan))
        publish([](StoreState& s) {
            s.busy.reset();
            s.scan.reset();
        });
}

void LibraryStore::removeRoot(const QString& rootId) {
    setLib([&](const Doc& doc) { return withoutRoot(doc, rootId); });
}

} // namespace vorn
