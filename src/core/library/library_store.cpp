#include "library/library_store.h"

#include "library/library_basics.h"
#include "util/background.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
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

LibraryStore::LibraryStore(TimerService& timers, std::unique_ptr<LibraryFiles> files, FolderImporter* importer,
                           QObject* parent)
    : QObject(parent), m_timers(timers), m_files(std::move(files)), m_importer(importer) {}

LibraryStore::~LibraryStore() {
    m_timers.cancel(m_autosave);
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
    ++m_imports;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QPointer<LibraryStore> self(this);
    // Progress comes from the workers far faster than anyone reads it: keep the
    // latest text and post at most one update at a time.
    struct Pending {
        std::mutex lock;
        QString text;
        bool posted = false;
    };
    auto pending = std::make_shared<Pending>();
    FolderImporter::Progress progress = [self, finished, pending](const QString& text) {
        std::lock_guard guard(pending->lock);
        pending->text = text;
        if (std::exchange(pending->posted, true))
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, finished, pending] {
                QString latest;
                {
                    std::lock_guard guard(pending->lock);
                    latest = pending->text;
                    pending->posted = false;
                }
                if (self && !*finished)
                    self->publish([&](StoreState& s) { s.busy = latest; });
            },
            Qt::QueuedConnection);
    };
    runInBackground(
        this, [importer = m_importer, root, snapshot = lib(), progress] { return importer->import(root, snapshot, progress); },
        [this, root, finished](const FolderImporter::Result& result) {
            *finished = true;
            if (--m_imports == 0)
                publish([](StoreState& s) { s.busy.reset(); });
            if (const auto* merge = std::get_if<FolderImporter::Merge>(&result)) {
                setLib([&](const Doc& doc) {
                    Doc withRoot = doc;
                    if (!findById(doc->roots, root.id))
                        withRoot = withDoc(doc, [&](LibraryDocument& d) {
                            d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
                        });
                    return (*merge)(withRoot);
                });
            } else {
                fail(std::get<LibraryError>(result));
            }
        });
}

void LibraryStore::removeRoot(const QString& rootId) {
    setLib([&](const Doc& doc) { return withoutRoot(doc, rootId); });
}

} // namespace vorn
