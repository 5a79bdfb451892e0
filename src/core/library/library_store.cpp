#include "library/library_store.h"

#include "library/library_basics.h"
#include "util/background.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace vorn {

namespace {

// The tracks removed with everything that used them.
Doc withoutTracks(const Doc& doc, const QSet<QString>& ids) {
    if (ids.isEmpty())
        return doc;
    return withDoc(dropTracks(doc, ids), [&](LibraryDocument& d) {
        std::vector<Ptr<Track>> kept;
        kept.reserve(d.tracks->size());
        for (const auto& t : d.tracks->all())
            if (!ids.contains(t->id))
                kept.push_back(t);
        d.tracks = std::make_shared<const TrackTable>(std::move(kept));
    });
}

Doc withoutRoot(const Doc& doc, const QString& rootId) {
    QSet<QString> ids;
    for (const auto& t : doc->tracks->all())
        if (t->rootId == rootId)
            ids.insert(t->id);
    const bool hasRoot = findById(doc->roots, rootId) != nullptr;
    if (ids.isEmpty() && !hasRoot)
        return doc;
    return withDoc(withoutTracks(doc, ids), [&](LibraryDocument& d) {
        d.roots = without(d.roots, [&](const Ptr<Root>& r) { return r->id == rootId; });
    });
}

// The document with the import's root appended when it is not there (an
// import brings back a root removed while it ran).
Doc withImportRoot(const Doc& doc, const Root& root) {
    if (findById(doc->roots, root.id))
        return doc;
    return withDoc(doc, [&](LibraryDocument& d) {
        d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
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

    // What its batches changed (GUI thread), so that a stop takes them back.
    Doc before;  // the document its first batch was applied to
    Doc applied; // the document its latest batch made
    bool alone = true; // no other change came between its batches
    bool rootAdded = false;
    QHash<QString, Ptr<Track>> added;                         // id → the track as the import left it
    QHash<QString, std::pair<Ptr<Track>, Ptr<Track>>> filled; // id → (as it was, as the import left it)

    // Notes the tracks a batch added or filled in. A batch drops no track and
    // keeps the places of the others, so most are compared by position.
    void note(const Doc& from, const Doc& to) {
        const auto& old = from->tracks->all();
        const auto& now = to->tracks->all();
        for (std::size_t i = 0; i < now.size(); ++i) {
            const Ptr<Track>& t = now[i];
            if (i < old.size() && old[i] == t)
                continue;
            const Ptr<Track> was = i < old.size() && old[i]->id == t->id ? old[i] : from->tracks->find(t->id);
            if (!was || added.contains(t->id))
                added.insert(t->id, t);
            else if (const auto it = filled.find(t->id); it != filled.end())
                it->second = t;
            else
                filled.insert(t->id, {was, t});
        }
    }

    // The document without what the batches brought: the tracks they added
    // go with every use made of them meanwhile, the tracks they filled in are
    // put back unless edited since, and a root they brought is taken away.
    Doc undo(const Doc& doc) const {
        QSet<QString> drop;
        for (auto it = added.begin(); it != added.end(); ++it)
            if (doc->tracks->contains(it.key()))
                drop.insert(it.key());
        Doc out = withoutTracks(doc, drop);
        std::vector<Ptr<Track>> tracks = out->tracks->all();
        bool restored = false;
        for (auto& t : tracks) {
            if (const auto it = filled.find(t->id); it != filled.end() && it->second == t) {
                t = it->first;
                restored = true;
            }
        }
        if (restored)
            out = withDoc(out, [&](LibraryDocument& d) { d.tracks = std::make_shared<const TrackTable>(std::move(tracks)); });
        if (rootAdded && findById(out->roots, root.id))
            out = withDoc(out, [&](LibraryDocument& d) {
                d.roots = without(d.roots, [&](const Ptr<Root>& r) { return r->id == root.id; });
            });
        return out;
    }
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

void LibraryStore::fail(Problem error) {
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
        [this, seq](const std::optional<Problem>& error) {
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
        [this](const std::optional<Problem>& error) {
            if (error)
                fail(*error);
        });
}

void LibraryStore::openFile(const QString& path) {
    if (!m_files || !lib() || path.isEmpty())
        return;
    runInBackground(this, [path] { return readLibraryCopy(path); },
                    [this](const std::variant<Doc, Problem>& result) {
                        if (const auto* doc = std::get_if<Doc>(&result))
                            setLib(*doc);
                        else
                            fail(std::get<Problem>(result));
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
    // Batches are posted in order, and before the end of the task is.
    listener.batch = [self, import](FolderImporter::Merge merge) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, import, merge = std::move(merge)] {
                if (self && !import->stop.stop_requested())
                    self->applyBatch(*import, merge);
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

void LibraryStore::applyBatch(Import& import, const FolderImporter::Merge& merge) {
    const Doc doc = lib();
    if (!doc)
        return;
    const Doc withRoot = withImportRoot(doc, import.root);
    const Doc next = merge(withRoot);
    if (next == doc)
        return;
    if (!import.before)
        import.before = doc;
    import.alone = import.alone && (!import.applied || doc == import.applied);
    import.rootAdded = import.rootAdded || withRoot != doc;
    import.note(doc, next);
    replace(next);
    import.applied = lib();
}

void LibraryStore::undoBatches(const Import& import) {
    if (!import.before || !lib())
        return;
    if (import.alone && lib() == import.applied)
        replace(import.before); // nothing else changed meanwhile: the very document it was
    else
        replace(import.undo(lib()));
}

void LibraryStore::finishImport(const std::shared_ptr<Import>& import, const FolderImporter::Result& result) {
    std::erase(m_imports, import);
    if (import->stop.stop_requested())
        return; // a stopped import was taken back then
    const bool othersRun = std::any_of(m_imports.begin(), m_imports.end(),
                                       [](const auto& other) { return !other->stop.stop_requested(); });
    if (!othersRun)
        publish([](StoreState& s) {
            s.busy.reset();
            s.scan.reset();
        });
    if (const auto* merge = std::get_if<FolderImporter::Merge>(&result)) {
        setLib([&](const Doc& doc) { return (*merge)(withImportRoot(doc, import->root)); });
        return;
    }
    undoBatches(*import); // a failed import changes nothing
    if (const auto* error = std::get_if<Problem>(&result))
        fail(*error);
}

void LibraryStore::stopImports() {
    bool stopped = false;
    for (auto it = m_imports.rbegin(); it != m_imports.rend(); ++it) { // the latest first
        if ((*it)->stop.request_stop()) {
            undoBatches(**it);
            stopped = true;
        }
    }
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
