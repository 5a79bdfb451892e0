/*
 * Drives LibraryStore against a temporary folder and checks what reaches the disk and when.
 * StoreFixture opens a store, waits for its first document and then counts saves; edits go in
 * through setLib, and a virtual clock moved by hand sets off the autosave. Loading, saving and
 * imports finish in the background, so tests wait with settle or test::runUntil before looking at
 * the result. Import tests pass in an importer that can hold its work at a known point. Separate
 * tests cover the backup rule by names alone and a store that lives only in memory.
 */
#include "library/folder_scan.h"
#include "library/library_edits.h"
#include "library/library_file.h"
#include "library/library_store.h"

#include "core/library/big_folder.h"
#include "core/library/fixture.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <semaphore>

using namespace vorn;

namespace {

// A file that can't be opened and an empty one both give an empty array; a test that must tell
// them apart needs QFile::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces an existing file. The ASSERT leaves only this
// helper, not the calling test, and it needs the function to return void.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists every file in the folder, not only the store's own. Backup names carry their time from
// year down to millisecond, so among them name order is time order, oldest first.
QStringList backups(const QString& folder) {
    return QDir(QDir(folder).filePath(QStringLiteral("backups"))).entryList(QDir::Files, QDir::Name);
}

// Members are built in the order written: folder needs dir, and working needs folder. A store held
// by a test body is destroyed before the fixture, so timers outlives it.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("audio"));
    QString working = QDir(folder).filePath(QStringLiteral("library.json"));
    VirtualTimerService timers;
    int saves = 0;

    // The importer is borrowed through a plain pointer, so tests declare it before the store to
    // make it live longer. Waiting for lib() matters because the document isn't there as soon as
    // start() returns; counting begins after that, so loading adds nothing to saves.
    std::unique_ptr<LibraryStore> open(FolderImporter* importer = nullptr) {
        auto store = std::make_unique<LibraryStore>(timers, std::make_unique<LibraryFiles>(folder), importer);
        store->start();
        EXPECT_TRUE(test::runUntil([&] { return store->lib() != nullptr; }));
        // A save is counted when savedAt takes a new value; notifications about other changes
        // carry the old value and are passed over. last is kept inside the lambda between calls,
        // which is why it has to be mutable.
        subscription = store->subscribe([this, last = std::optional<QDateTime>()](const StoreState& s) mutable {
            if (s.savedAt != last && s.savedAt)
                ++saves;
            last = s.savedAt;
        });
        return store;
    }
    // Ends on trouble too, since a failed save leaves the changes unsaved and the wait would
    // otherwise run out. A true result therefore doesn't prove that the save worked; tests check
    // trouble or the file as well.
    bool settle(LibraryStore& store) {
        return test::runUntil([&] { return !store.hasUnsavedChanges() || store.state().trouble.has_value(); });
    }
    Subscription subscription;
};

} // namespace

TEST_F(StoreFixture, FirstStartCreatesTheFolderAndWritesNothing) {
    auto store = open();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(store->lib()->playlists->empty());
    EXPECT_FALSE(QFile::exists(working));
    EXPECT_FALSE(store->state().trouble);
    // Well past the 800 ms autosave delay, so a save wrongly scheduled by loading would show up
    // here.
    timers.advance(5000);
    EXPECT_FALSE(QFile::exists(working));
}

TEST_F(StoreFixture, ThreeEditsInABurstGiveOneSave800msAfterTheLast) {
    auto store = open();
    for (int i = 0; i < 3; ++i) {
        // The edits fall at 0, 300 and 600 ms and each one restarts the delay, so the save is due
        // at 600 + 800 = 1400 ms. After the loop the clock stands at 900; 499 more makes 1399, and
        // the last millisecond sets it off.
        store->setLib([i](const Doc& d) { return addPlaylist(d, QStringLiteral("P%1").arg(i)); });
        timers.advance(300);
    }
    timers.advance(499); // 799 ms after the third edit
    EXPECT_FALSE(QFile::exists(working));
    timers.advance(1);
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->playlists->size(), 3u);
    EXPECT_TRUE(backups(folder).isEmpty()); // nothing was there to back up
    EXPECT_TRUE(store->state().savedAt.has_value());
    // A refused edit is not a change.
    store->setLib([](const Doc& d) { return updatePlaylist(d, QStringLiteral("nope"), {}); });
    // The store has to notice that the edit gave back no new document; otherwise a refused edit
    // would cause a save and a backup.
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(StoreFixture, BackupsKeepTheTenNewest) {
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("backups")));
    for (int i = 0; i < 10; ++i)
        writeFile(QDir(folder).filePath(QStringLiteral("backups/library-2026-01-0%1T00-00-00-000Z.json").arg(i)), "{}");
    writeFile(QDir(folder).filePath(QStringLiteral("backups/notes.txt")), "mine");
    writeFile(working, test::kFixtureJson);
    // Taken before the store opens, so it can be compared with the backup made when the working
    // file is replaced.
    const QByteArray before = readFile(working);

    auto store = open();
    store->setLib([](const Doc& d) { return addScene(d, QStringLiteral("New scene")); });
    store->saveNow();
    ASSERT_TRUE(settle(*store));
    const QStringList names = backups(folder);
    // The save adds an eleventh library backup and the oldest one goes. "library-" sorts before
    // "notes.txt", so index 9 is the newest backup and index 10 the user's file.
    EXPECT_EQ(names.size(), 11); // ten backups and the user's own file
    EXPECT_FALSE(names.contains(QStringLiteral("library-2026-01-00T00-00-00-000Z.json")));
    EXPECT_TRUE(names.contains(QStringLiteral("notes.txt")));
    // The newest backup holds what the working file held before.
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("backups/") + names[9])), before);

    // Colons and the dot become hyphens and the parts are padded: 0:01:42 and 29 ms give
    // 00-01-42-029Z. The fixed width is what keeps name order equal to time order.
    EXPECT_EQ(backupName(QDateTime(QDate(2026, 9, 13), QTime(0, 1, 42, 29), Qt::UTC)),
              QStringLiteral("library-2026-09-13T00-01-42-029Z.json"));
    // None of these names carries a time and the list is out of order; nothing is picked for
    // deletion.
    EXPECT_EQ(backupsToDelete({QStringLiteral("library-b"), QStringLiteral("x"), QStringLiteral("library-a")},
                              QDateTime::currentDateTimeUtc()),
              QStringList{});
}

TEST(Backups, TheNewestTenAndOnePerHourForADayAndOnePerDayForAWeekStay) {
    // A save every five minutes for nine days.
    const QDateTime now(QDate(2026, 9, 20), QTime(12, 2, 0), Qt::UTC);
    // Nine days reach past the one-week limit, so there are saves that no rule keeps: 12960
    // minutes in steps of 5 make 2593 backups, plus one foreign file.
    QStringList names{QStringLiteral("notes.txt")};
    for (qint64 m = 0; m <= 9 * 24 * 60; m += 5)
        names << backupName(now.addSecs(-m * 60));
    const QStringList gone = backupsToDelete(names, now);
    QStringList kept = names;
    // backupsToDelete returns only what should go, so the kept set is worked out here. The foreign
    // file is dropped from it because backupTime below must succeed for each name left.
    kept.removeIf([&](const QString& n) { return gone.contains(n) || !n.startsWith(QLatin1String("library-")); });
    std::sort(kept.begin(), kept.end());
    EXPECT_TRUE(std::is_sorted(gone.begin(), gone.end()));
    EXPECT_FALSE(gone.contains(QStringLiteral("notes.txt")));
    // The ten newest saves, then one per hour back to a day, one per day back to a week.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(kept.contains(backupName(now.addSecs(-i * 5 * 60)))) << i;
    // Whole hours and days since the epoch in UTC serve as keys, so two backups from the same
    // clock hour or calendar day fall together.
    QSet<qint64> hours, days;
    for (const QString& n : kept) {
        const auto t = backupTime(n);
        ASSERT_TRUE(t) << n.toStdString();
        EXPECT_LE(t->secsTo(now), 7 * 24 * 3600) << n.toStdString();
        hours.insert(t->toSecsSinceEpoch() / 3600);
        days.insert(t->toSecsSinceEpoch() / 86400);
    }
    // Hour 0 needs no check, as the ten newest saves cover it. They reach back only 45 minutes,
    // from 12:02 to 11:17, so the earlier hours depend on the hourly rule.
    for (int h = 1; h < 24; ++h)
        EXPECT_TRUE(hours.contains(now.addSecs(-h * 3600).toSecsSinceEpoch() / 3600)) << h;
    // Stops at six days because the seventh day back lies only partly inside the week.
    for (int d = 1; d < 7; ++d)
        EXPECT_TRUE(days.contains(now.addDays(-d).toSecsSinceEpoch() / 86400)) << d;
    // The bound allows for partial periods at both ends: 24 hours back from 12:02 touch 25 clock
    // hours, and seven days touch 8 calendar days.
    EXPECT_LE(kept.size(), 10 + 25 + 8);
    // Nothing to delete again: the rule keeps what it kept.
    EXPECT_TRUE(backupsToDelete(kept, now).isEmpty());
}

TEST_F(StoreFixture, AFailedSaveKeepsTheOldFileWholeAndTheChangesMarked) {
    writeFile(working, test::kFixtureJson);
    auto store = open();
    // The backups folder can't be made: a file stands where it should be.
    writeFile(QDir(folder).filePath(QStringLiteral("backups")), "in the way");
    store->setLib([](const Doc& d) { return addScene(d, QStringLiteral("Lost?")); });
    timers.advance(800);
    // Here settle returns because of the trouble, not because the changes were saved.
    ASSERT_TRUE(settle(*store));
    ASSERT_TRUE(store->state().trouble);
    EXPECT_EQ(store->state().trouble->message, QStringLiteral("could not write the library"));
    EXPECT_EQ(store->state().trouble->reason, ProblemReason::SaveFailed);
    EXPECT_TRUE(store->hasUnsavedChanges());
    // The backup step fails before the working file is touched, so the old content must still be
    // there byte for byte.
    EXPECT_EQ(readFile(working), QByteArray(test::kFixtureJson));
    EXPECT_FALSE(store->state().savedAt);

    // A write that can't even start leaves nothing behind.
    const QString blocked = dir.filePath(QStringLiteral("blocker"));
    writeFile(blocked, "x");
    // blocker is a plain file, so no path below it can be created. A returned value means an
    // error; an empty optional would mean success.
    EXPECT_TRUE(writeFileAtomically(blocked + QStringLiteral("/library.json"), "{}").has_value());

    // Fixing the cause and saving again works.
    QFile::remove(QDir(folder).filePath(QStringLiteral("backups")));
    // Clearing comes before the new save because settle also stops on trouble and could return at
    // once on the old one.
    store->clearTrouble();
    store->saveNow();
    ASSERT_TRUE(settle(*store));
    EXPECT_FALSE(store->state().trouble);
    // The fixture's one scene and the one from the failed save: the edit stayed in memory and
    // didn't have to be made again.
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->scenes->size(), 2u);
}

// The loop never waits for a save to finish, so requests pile up behind the one in progress. They
// may be merged, hence fewer than 20 saves, but the last one written must hold all 20 playlists.
TEST_F(StoreFixture, SavesRunOneAtATimeNewestLast) {
    auto store = open();
    for (int i = 0; i < 20; ++i) {
        store->setLib([i](const Doc& d) { return addPlaylist(d, QStringLiteral("P%1").arg(i)); });
        store->saveNow(); // asked while the previous one is still writing
    }
    ASSERT_TRUE(settle(*store));
    // settle would accept trouble as an end; this wait insists that nothing is left unsaved.
    ASSERT_TRUE(test::runUntil([&] { return !store->hasUnsavedChanges(); }));
    test::runUntil([] { return false; }, 50); // let any queued save finish
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->playlists->size(), 20u);
    EXPECT_LT(saves, 20);
}

TEST_F(StoreFixture, AChangeJustBeforeQuitIsWritten) {
    auto store = open();
    store->setLib([](const Doc& d) { return addPlaylist(d, QStringLiteral("Last")); });
    // flush has to finish the write before it returns: the clock isn't advanced and no event loop
    // runs between it and the checks.
    store->flush();
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->playlists->size(), 1u);
}

TEST_F(StoreFixture, AnUnreadableLibraryIsSetAsideAndReported) {
    QDir().mkpath(folder);
    writeFile(working, "{\"version\": 1, \"roots\": [");
    // open() waits for a document, so a broken file must still lead to an empty library and not to
    // none at all.
    auto store = open();
    ASSERT_TRUE(store->state().trouble);
    EXPECT_EQ(store->state().trouble->message, QStringLiteral("library unreadable"));
    EXPECT_EQ(store->state().trouble->reason, ProblemReason::LoadCorrupt);
    EXPECT_TRUE(store->lib()->playlists->empty());
    const QStringList aside = QDir(folder).entryList({QStringLiteral("library.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The cause names the file set aside, so the user can find the original content.
    EXPECT_TRUE(store->state().trouble->cause.contains(aside[0]));
    EXPECT_EQ(readFile(QDir(folder).filePath(aside[0])), QByteArray("{\"version\": 1, \"roots\": ["));
    // Not valid as a library: the validation text is the cause.
    writeFile(working, R"({"version":2})");
    // Calls the loader directly, without a store, to look at its error. Only the start of the
    // cause is compared, which leaves room for text after the validation reason.
    const LoadResult wrong = LibraryFiles(folder).load();
    ASSERT_TRUE(wrong.error);
    EXPECT_TRUE(wrong.error->cause.startsWith(QStringLiteral("version 2 is not 1")));
}

TEST_F(StoreFixture, BytesThatAreNotUtf8CostThoseCharactersNotTheLibrary) {
    QDir().mkpath(folder);
    // One Latin-1 byte (0xE9) inside a title; everything else is sound.
    QByteArray text(test::kFixtureJson);
    // The searched text is 10 bytes long, so at is the first byte of the title. If it isn't found,
    // indexOf gives -1 and at becomes 9, which the check below catches.
    const qsizetype at = text.indexOf("\"title\": \"") + 10;
    ASSERT_GT(at, 10);
    text.insert(at, '\xE9');
    writeFile(working, text);
    auto store = open();
    ASSERT_TRUE(store->state().trouble);
    EXPECT_EQ(store->state().trouble->reason, ProblemReason::LoadCorrupt);
    // Reading goes on with the repaired text, yet it is still reported as trouble, with the count
    // and the offset of the first bad byte, counted from 0.
    EXPECT_TRUE(store->state().trouble->cause.startsWith(
        QStringLiteral("1 character could not be read and was replaced (the first at byte %1)").arg(at)));
    const Doc whole = test::docFromText(test::kFixtureJson);
    // Equal counts show that one bad byte costs neither a playlist nor a track.
    EXPECT_EQ(store->lib()->playlists->size(), whole->playlists->size());
    EXPECT_EQ(store->lib()->tracks->size(), whole->tracks->size());
    const QStringList aside = QDir(folder).entryList({QStringLiteral("library.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(store->state().trouble->cause.contains(aside[0]));
    EXPECT_EQ(readFile(QDir(folder).filePath(aside[0])), text); // the original, byte for byte

    // The repair on its own: a bad byte, a truncated sequence, a surrogate, an overlong form.
    const struct {
        QByteArray in;
        QByteArray out;
        int replaced;
    } cases[] = {
        {"ok \xC3\xA9", "ok \xC3\xA9", 0},
        {"a\xE9" "b", "a\xEF\xBF\xBD" "b", 1},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
    };
    // Replacement goes by byte, not by sequence: the cut-off E2 82 gives two U+FFFD and the
    // three-byte surrogate gives three. The valid C3 A9 passes through unchanged with a count of
    // 0.
    for (const auto& c : cases) {
        const Utf8Repair r = repairUtf8(c.in);
        EXPECT_EQ(r.text, c.out) << c.in.toHex().constData();
        EXPECT_EQ(r.replaced, c.replaced) << c.in.toHex().constData();
    }
}

TEST_F(StoreFixture, CopiesAreWrittenAndOpened) {
    writeFile(working, test::kFixtureJson);
    auto store = open();
    const QString copy = dir.filePath(QStringLiteral("Vorn library.vorn.json"));
    store->saveAs(copy);
    ASSERT_TRUE(test::runUntil([&] { return QFile::exists(copy); }));
    EXPECT_EQ(test::docFromText(readFile(copy).toStdString())->tracks->size(), 5u);
    // Writing a copy is not a save of the library: savedAt stays empty and no backup is made.
    EXPECT_FALSE(store->state().savedAt);
    EXPECT_TRUE(backups(folder).isEmpty());

    // A file of version 2 is refused and the library stays.
    const QString wrong = dir.filePath(QStringLiteral("wrong.json"));
    writeFile(wrong, R"({"version":2,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[]})");
    const Doc before = store->lib();
    store->openFile(wrong);
    ASSERT_TRUE(test::runUntil([&] { return store->state().trouble.has_value(); }));
    // For a file the user opens, the validation text is the message itself; at start the message
    // is "library unreadable" and that text goes into the cause.
    EXPECT_EQ(*store->state().trouble, (Problem{ProblemReason::LoadCorrupt, QStringLiteral("version 2 is not 1"), {}}));
    // Compares pointers: the refused file must leave the very same document in place, not an equal
    // copy.
    EXPECT_EQ(store->lib(), before);
    // Needed before the next attempt, whose wait ends on any trouble and would be satisfied by
    // this one.
    store->clearTrouble();

    writeFile(wrong, "not json at all");
    store->openFile(wrong);
    ASSERT_TRUE(test::runUntil([&] { return store->state().trouble.has_value(); }));
    EXPECT_EQ(store->state().trouble->message, QStringLiteral("not JSON"));
    store->clearTrouble();

    // Opening replaces the library and autosaves it, the old one going to the backups.
    writeFile(wrong, R"({"version":1,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[]})");
    store->openFile(wrong);
    ASSERT_TRUE(test::runUntil([&] { return store->lib()->tracks->size() == 0; }));
    timers.advance(800);
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->tracks->size(), 0u);
    // The earlier copy and the refused files made no backup, so the only one comes from this save.
    EXPECT_EQ(backups(folder).size(), 1);

    // No path (the user dismissed the dialog) does nothing.
    store->openFile(QString());
    store->saveAs(QString());
    store->addFolder(QString());
    EXPECT_EQ(store->lib()->tracks->size(), 0u);
    EXPECT_FALSE(store->state().trouble);
}

namespace {

// Finds one track per import; waits for the test's go-ahead when asked to.
class FakeImporter : public FolderImporter {
public:
    // Atomic because the test changes it while an import may be polling it on another thread.
    std::atomic<bool> hold{false};
    std::atomic<int> runs{0};
    Result import(const Root& root, const Doc&, const Listener& listener, std::stop_token stop) override {
        listener.progress(ScanProgress{});
        // The stop check lets a held import end when the store stops it, even if the test never
        // clears hold.
        while (hold && !stop.stop_requested())
            QThread::yieldCurrentThread();
        const int n = ++runs;
        const QString rootId = root.id;
        // The returned function runs later, on the document as it is by then and not on the one
        // passed to import. It copies rootId and n because root is only a reference that may no
        // longer be valid.
        return Merge([rootId, n](const Doc& doc) {
            std::vector<Ptr<Track>> all = doc->tracks->all();
            Track t;
            t.id = QStringLiteral("found%1").arg(n);
            t.rootId = rootId;
            all.push_back(std::make_shared<const Track>(t));
            return withDoc(doc, [&](LibraryDocument& d) { d.tracks = std::make_shared<const TrackTable>(all); });
        });
    }
};

} // namespace

TEST_F(StoreFixture, FoldersAreAddedRescannedAndRemoved) {
    writeFile(working, test::kFixtureJson);
    FakeImporter importer;
    auto store = open(&importer);

    // A folder that is already a root is scanned again, not added twice.
    store->addFolder(QStringLiteral("/music"));
    // The number in the track id counts finished runs, so found1 shows that the first import has
    // been merged.
    ASSERT_TRUE(test::runUntil([&] { return store->lib()->tracks->contains(QStringLiteral("found1")); }));
    EXPECT_EQ(store->lib()->roots->size(), 2u);
    EXPECT_FALSE(store->state().busy);

    store->addFolder(QStringLiteral("/new"));
    ASSERT_TRUE(test::runUntil([&] { return store->lib()->roots->size() == 3u; }));
    EXPECT_EQ(store->lib()->roots->back()->path, QStringLiteral("/new"));

    // Removing a root drops its tracks with everything that used them.
    store->removeRoot(QStringLiteral("r1"));
    EXPECT_EQ(store->lib()->roots->size(), 2u);
    EXPECT_FALSE(store->lib()->tracks->contains(QStringLiteral("t1")));
    EXPECT_TRUE((*store->lib()->playlists)[0]->trackIds.isEmpty());

    // Edits made during an import survive it; busy shows while it runs.
    importer.hold = true;
    // r1 is gone by now, so index 0 is the fixture's second root.
    store->rescan(*(*store->lib()->roots)[0]);
    ASSERT_TRUE(test::runUntil([&] { return store->state().busy.has_value(); }));
    EXPECT_EQ(*store->state().busy, QStringLiteral("Scanning…"));
    store->setLib([](const Doc& d) { return addScene(d, QStringLiteral("During")); });
    // Removing the root while its import runs: the import brings it back.
    const QString r2 = (*store->lib()->roots)[0]->id;
    store->removeRoot(r2);
    importer.hold = false;
    ASSERT_TRUE(test::runUntil([&] { return !store->state().busy.has_value(); }));
    // The merge is applied to the current document, so the scene added during the scan is still
    // there.
    EXPECT_EQ(store->lib()->scenes->back()->name, QStringLiteral("During"));
    EXPECT_TRUE(findById(store->lib()->roots, r2));
}

namespace {

// The real import, with the worker that takes up the n-th file held there
// until the test lets it go.
class HeldScanner : public FolderImporter {
public:
    explicit HeldScanner(int holdAt) : m_holdAt(holdAt) {}
    // Set by the import's thread and polled by the test, so it has to be atomic. It isn't cleared
    // here; a test that holds twice resets it itself.
    std::atomic<bool> held{false};
    // Starts at 0, so acquire blocks until the test calls release, and one release lets one held
    // worker go on.
    std::binary_semaphore go{0};
    Result import(const Root& root, const Doc& snapshot, const Listener& listener, std::stop_token stop) override {
        // Only progress is wrapped; the rest of the listener is passed on unchanged, so batches
        // still reach the store while a worker is held.
        Listener wrapped = listener;
        wrapped.progress = [this, inner = listener.progress](const ScanProgress& p) {
            // The exact comparison holds the scan once, when the count reaches holdAt; the phase
            // test keeps counts from other phases from matching.
            if (p.phase == ScanProgress::Phase::ReadingTags && p.done == m_holdAt) {
                held = true;
                go.acquire();
            }
            inner(p);
        };
        return m_scanner.import(root, snapshot, wrapped, stop);
    }

private:
    FolderScanner m_scanner{2};
    int m_holdAt;
};

} // namespace

TEST_F(StoreFixture, AStoppedImportLeavesTheDocumentAsItWas) {
    const QString big = dir.filePath(QStringLiteral("Big"));
    test::makeBigFolder(big, 300);
    // With 300 files, holding at 250 leaves the import unfinished but past its first batch of 200,
    // so there are tracks in the document to take back.
    HeldScanner importer(250);
    auto store = open(&importer);
    const Doc before = store->lib();
    const auto stopMidway = [&](const std::function<void()>& meanwhile) {
        importer.held = false;
        store->addFolder(big);
        // Held at the 250th file, after a first batch of 200 came in.
        ASSERT_TRUE(test::runUntil([&] { return importer.held && store->lib()->tracks->size() >= 200; }));
        EXPECT_TRUE(store->state().busy);
        meanwhile();
        // The order matters: stopping while the worker is held ensures the import can't finish
        // first. busy and scan must clear at once, though the worker ends only after release,
        // which is what pendingImports waits for.
        store->stopImports(); // as the program does when it quits
        EXPECT_FALSE(store->state().busy);
        EXPECT_FALSE(store->state().scan);
        importer.go.release();
        ASSERT_TRUE(test::runUntil([&] { return store->pendingImports() == 0; }));
    };

    // Nothing else changed meanwhile: the very document it was.
    stopMidway([] {});
    // Pointer equality, so putting back an equal document would not be enough.
    EXPECT_EQ(store->lib(), before);

    // Edits meanwhile stay; the tracks the import brought go, with their uses.
    stopMidway([&] {
        // Any track here came from the import, as the library was empty before. Putting it in a
        // category gives the rollback a use to clean up.
        const QString found = store->lib()->tracks->all().front()->id;
        store->setLib([&](const Doc& d) { return addCategory(addScene(d, QStringLiteral("Kept")), QStringLiteral("Found"), {found}); });
    });
    EXPECT_EQ(store->lib()->tracks->size(), 0u);
    EXPECT_EQ(store->lib()->roots->size(), 0u);
    EXPECT_EQ(store->lib()->scenes->back()->name, QStringLiteral("Kept"));
    ASSERT_EQ(store->lib()->categories->size(), 1u);
    // The category is the user's own edit and stays; only its reference to the withdrawn track
    // goes.
    EXPECT_TRUE(store->lib()->categories->front()->trackIds.isEmpty());
    store->flush();
    EXPECT_EQ(test::docFromText(readFile(working).toStdString())->roots->size(), 0u);
}

namespace {

// The tracks as text, in order, without their ids (new ones get random ids).
QStringList tracksWithoutIds(const Doc& doc) {
    QStringList out;
    // An unset duration shows as -1. Covers are compared by length only, and a missing one becomes
    // "-", length 1.
    for (const auto& t : doc->tracks->all())
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(t->rootId, t->rel, t->title, t->artist)
                   .arg(t->durationS.value_or(-1))
                   .arg(t->cover.value_or(QStringLiteral("-")).size());
    return out;
}

} // namespace

TEST_F(StoreFixture, ABigImportFillsTheLibraryInBatches) {
    const QString big = dir.filePath(QStringLiteral("Big"));
    test::makeBigFolder(big, 500);
    FolderScanner scanner(2);
    auto store = open(&scanner);
    const Doc before = store->lib();
    // Starts with the document from before the import, so a change is judged against something and
    // index 0 is the starting state.
    std::vector<Doc> docs{before};
    auto watch = store->subscribe([&](const StoreState& s) {
        // Notifications that leave the document alone, such as progress, are skipped by comparing
        // pointers.
        if (s.lib != docs.back())
            docs.push_back(s.lib);
    });
    store->addFolder(big);
    ASSERT_TRUE(test::runUntil([&] { return store->pendingImports() == 0; }));
    ASSERT_GE(docs.size(), 3u); // a batch of 200 at least, then the last merge
    // Skips the starting document and the last one; those between are batches and must not yet
    // hold all 500 tracks.
    for (std::size_t i = 1; i + 1 < docs.size(); ++i)
        EXPECT_LT(docs[i]->tracks->size(), 500u);

    // The last document is the one a single merge of the whole import gives.
    const Root root = *store->lib()->roots->back();
    // The second import runs outside the store, with an empty listener and a stop token that can
    // never ask for a stop, so its whole result is one Merge.
    auto whole = FolderScanner(2).import(root, before, {}, {});
    ASSERT_TRUE(std::holds_alternative<FolderImporter::Merge>(whole));
    // The root is added first, with the id the store gave it, so both results carry the same
    // rootId in their tracks.
    const Doc once = std::get<FolderImporter::Merge>(whole)(
        withDoc(before, [&](LibraryDocument& d) { d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root))); }));
    EXPECT_EQ(tracksWithoutIds(store->lib()), tracksWithoutIds(once));
    // Compares everything but the tracks, whose random ids would differ. withDoc makes a new
    // document, so the store's own is not emptied.
    const auto rest = [](const Doc& doc) {
        return documentToJsonText(*withDoc(doc, [](LibraryDocument& d) { d.tracks = std::make_shared<const TrackTable>(); }));
    };
    EXPECT_EQ(rest(store->lib()), rest(once));

    // A rescan that finds new files among the known ones drops none of those
    // before its end; then the one deleted file is gone, reported.
    QStringList ids;
    for (const auto& t : store->lib()->tracks->all())
        ids << t->id;
    // A category that uses all 500 tracks shows at once if a batch drops one of them too early.
    store->setLib([&](const Doc& d) { return addCategory(d, QStringLiteral("All"), ids); });
    ASSERT_TRUE(QFile::remove(big + QStringLiteral("/Shelf 03/0170 - Track.flac")));
    test::makeBigFolder(big, 500, "plain.flac", QStringLiteral("New"));
    // Starts the record afresh; the subscription above still writes to this same vector.
    docs = {store->lib()};
    store->rescan(root);
    ASSERT_TRUE(test::runUntil([&] { return store->pendingImports() == 0; }));
    ASSERT_GE(docs.size(), 3u);
    for (std::size_t i = 0; i + 1 < docs.size(); ++i) {
        EXPECT_EQ(docs[i]->categories->front()->trackIds, ids) << i;
        EXPECT_EQ(docs[i]->removed, 0) << i;
    }
    const Doc last = docs.back();
    // 500 known files less the deleted one, plus 500 new ones.
    EXPECT_EQ(last->tracks->size(), 999u);
    EXPECT_EQ(last->categories->front()->trackIds.size(), 499);
    EXPECT_EQ(last->removed, 1);
    // The new tracks must not slip into the category, which keeps just the 499 known ones that are
    // left.
    for (const QString& id : last->categories->front()->trackIds)
        EXPECT_TRUE(ids.contains(id));
}

// With null in place of the files the store has a document right after start, with no wait, and
// accepts edits. Neither saveNow nor the passing of the autosave delay may then report a save.
TEST(LibraryStoreWithoutHost, EditsStayInMemory) {
    VirtualTimerService timers;
    LibraryStore store(timers, nullptr);
    store.start();
    ASSERT_TRUE(store.lib());
    EXPECT_FALSE(store.insideHost());
    store.setLib([](const Doc& d) { return addPlaylist(d, QStringLiteral("P")); });
    EXPECT_EQ(store.lib()->playlists->size(), 1u);
    store.saveNow();
    timers.advance(1000);
    EXPECT_FALSE(store.state().savedAt);
}
