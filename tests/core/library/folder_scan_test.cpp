/*
 * These tests follow an import from the disk into the library document. scanFolder lists the
 * files, readTrackTags and the picture functions turn their bytes into titles, lengths and small
 * data URLs, and mergeScan folds the result into a Doc. The last group runs it all through
 * FolderScanner, whose import returns a merge function to be applied to a document afterwards, a
 * Problem or a stop. Merging returns a Doc and leaves the one passed in as it was, so the tests
 * keep earlier ones to compare ids, stamps and whole documents.
 */
#include "library/folder_scan.h"
#include "library/library_basics.h"
#include "library/library_edits.h"
#include "library/pictures.h"
#include "library/tag_reader.h"

#include "core/library/big_folder.h"
#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <mutex>

using namespace vorn;

namespace {

QString fixturePath(const char* name) {
    // VORN_FIXTURES has to be a string literal, as it is joined to the text after it at compile
    // time.
    return QStringLiteral(VORN_FIXTURES "/audio/") + QLatin1String(name);
}

// Makes the folders on the way and empties a file that already exists. A failed assertion returns
// from this helper only, so the test itself goes on.
void touch(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void copyFixture(const char* name, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(fixturePath(name), to)) << name;
}

// One flat colour is enough, since the tests look at the size of the result and not at its
// content.
QByteArray pictureBytes(int w, int h, const char* format = "PNG") {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Any URL that is not base64 WebP gives an invalid size, which equals none of the sizes the tests
// expect.
QSize sizeOfDataUrl(const QString& url) {
    const QString prefix = QStringLiteral("data:image/webp;base64,");
    if (!url.startsWith(prefix))
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "WEBP").size();
}

QStringList rels(const ScanResult& scan) {
    QStringList out;
    for (const auto& f : scan.files)
        out << f.rel;
    // Sorted so that comparisons do not depend on the order in which the walk met the files.
    out.sort();
    return out;
}

} // namespace

TEST(FolderScan, WalksSixLevelsSkipsHiddenAndFindsFolderPictures) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Music"));
    QString deep = root;
    // The file is written before the path grows, so level0 lies in the root itself and levelN lies
    // N folders below it. That puts level6 at the deepest place still searched and level7 just
    // beyond it.
    for (int level = 0; level <= 7; ++level) {
        touch(deep + QStringLiteral("/level%1.mp3").arg(level));
        deep += QStringLiteral("/d%1").arg(level + 1);
    }
    touch(root + QStringLiteral("/.hidden.mp3"));
    touch(root + QStringLiteral("/.cache/inside.mp3"));
    touch(root + QStringLiteral("/notes.txt"));
    touch(root + QStringLiteral("/album/Cover.PNG"));
    touch(root + QStringLiteral("/album/song.flac"));
    touch(root + QStringLiteral("/album/disc2/other.OGG"));
    touch(root + QStringLiteral("/album/Ärger – Lied.opus"));

    // A link back to the root: followed once, never round and round.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/album/loop")));
    // This link lies outside the root and is scanned as a root of its own further down.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/album"), dir.filePath(QStringLiteral("linked album"))));

    int lastCount = 0;
    // The root is given with a slash at its end, and the relative paths must still come out
    // without one in front.
    const ScanResult scan = scanFolder(root + QStringLiteral("/"), [&](int n) { lastCount = n; });
    EXPECT_TRUE(scan.reachable);
    EXPECT_EQ(lastCount, int(scan.files.size()));
    const QStringList found = rels(scan);
    EXPECT_TRUE(found.contains(QStringLiteral("d1/d2/d3/d4/d5/d6/level6.mp3")));
    EXPECT_FALSE(found.contains(QStringLiteral("d1/d2/d3/d4/d5/d6/d7/level7.mp3")));
    EXPECT_FALSE(found.contains(QStringLiteral(".hidden.mp3")));
    EXPECT_FALSE(found.contains(QStringLiteral(".cache/inside.mp3")));
    EXPECT_FALSE(found.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(found.contains(QStringLiteral("album/Ärger – Lied.opus")));
    // Seven of the level files, 0 to 6, and three from the album folders. A loop followed again
    // would show up here as a larger number.
    EXPECT_EQ(found.size(), 10);
    for (const auto& f : scan.files) {
        if (f.rel == QLatin1String("album/song.flac")) {
            EXPECT_EQ(f.folderArt, QStringLiteral("album/Cover.PNG"));
        } else if (f.rel == QLatin1String("album/disc2/other.OGG")) {
            EXPECT_EQ(f.folderArt, std::nullopt); // sub-folders don't inherit it
        }
    }

    // Case does not matter, but the whole name must match: "mycover" fails for its beginning,
    // "cover.jpg.bak" for its last extension, and "cover.gif" for a format that is not taken.
    for (const char* yes : {"cover.jpg", "Folder.JPG", "front.jpeg", "ALBUM.webp", "artwork.png"})
        EXPECT_TRUE(isFolderPicture(QLatin1String(yes))) << yes;
    for (const char* no : {"cover.gif", "mycover.jpg", "cover.jpg.bak", "back.jpg"})
        EXPECT_FALSE(isFolderPicture(QLatin1String(no))) << no;

    const ScanResult linked = scanFolder(dir.filePath(QStringLiteral("linked album")));
    EXPECT_TRUE(linked.reachable);
    EXPECT_EQ(rels(linked).filter(QStringLiteral("song.flac")).size(), 1); // the loop leads back: cut there
    EXPECT_FALSE(scanFolder(dir.filePath(QStringLiteral("not there"))).reachable);
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    const ScanResult empty = scanFolder(dir.filePath(QStringLiteral("empty")));
    // An empty folder is reachable and one that is missing is not. The two must stay apart,
    // because a merge drops the tracks whose files were not found.
    EXPECT_TRUE(empty.reachable);
    EXPECT_TRUE(empty.files.empty());
}

TEST(FolderScan, ANameThatIsNotUtf8IsLeftOutAndSaidSo) {
    // Qt turns a Latin-1 byte in a name into U+FFFD and cannot give the name
    // back to the file system, so such a file could never be played.
    QTemporaryDir dir;
    copyFixture("tagged.mp3", dir.filePath(QStringLiteral("ok.mp3")));
    // The byte E9 is é in Latin-1 but not valid UTF-8 before a full stop. The path is put together
    // as bytes and opened with fopen because a QString could not carry that byte through.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.mp3";
    std::FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const ScanResult scan = scanFolder(dir.path());
    EXPECT_EQ(rels(scan), QStringList{QStringLiteral("ok.mp3")});
    EXPECT_EQ(scan.unreadableNames, 1);

    Doc doc = withDoc(emptyLibrary(), [&](LibraryDocument& d) {
        // The merge names its root by id, so the document needs the root "r" before any files can
        // be put under it.
        d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(Root{QStringLiteral("r"), dir.path(), {}})));
    });
    doc = mergeScan(doc, QStringLiteral("r"), scan.files, scan.unreadableNames);
    EXPECT_EQ(doc->tracks->size(), 1u);
    EXPECT_EQ(rescanReport(*doc), QStringLiteral("1 file has a name Vorn cannot read and was left out."));
    // The same scan again says it again, and nothing else changes.
    EXPECT_EQ(mergeScan(doc, QStringLiteral("r"), scan.files, scan.unreadableNames), doc);
    std::remove(raw.constData()); // Qt could not remove it either
}

TEST(FolderScan, BackslashRootsJoinWithBackslashes) {
    // A root written with backslashes keeps them in rel (on Windows the folder is real).
    std::vector<ScannedFile> files{{QStringLiteral("a\\b.mp3"), QStringLiteral("b.mp3"), std::nullopt, {}, {}, {}, {}, {}}};
    Doc doc = test::docFromText(R"({"version":1,"roots":[{"id":"w","path":"D:\\Music\\"}],"tracks":{},
        "playlists":[],"scenes":[],"board":[]})");
    doc = mergeScan(doc, QStringLiteral("w"), files);
    const auto& t = *doc->tracks->all().front();
    EXPECT_EQ(trackPath(*doc, t), QStringLiteral("D:\\Music\\a\\b.mp3"));
}

TEST(TagReader, ReadsTagsDurationAndPictures) {
    // The second argument is the name a title is made from when the tags give none; here the tags
    // win.
    const TrackTags mp3 = readTrackTags(fixturePath("tagged.mp3"), QStringLiteral("tagged.mp3"));
    EXPECT_EQ(mp3.title, QStringLiteral("Tavern Song"));
    EXPECT_EQ(mp3.artist, QStringLiteral("The Bard"));
    EXPECT_EQ(mp3.durationS, 1);
    ASSERT_TRUE(mp3.cover);
    // The embedded picture is smaller than the limit and keeps its size.
    EXPECT_EQ(sizeOfDataUrl(*mp3.cover), QSize(64, 48));

    const TrackTags flac = readTrackTags(fixturePath("plain.flac"), QStringLiteral("07 - plain_song.flac"));
    // Made from the name passed in, not from the file on disk: "07 - plain_song.flac" loses its
    // number and extension, and the underscore becomes a space.
    EXPECT_EQ(flac.title, QStringLiteral("plain song"));
    EXPECT_EQ(flac.artist, QString());
    EXPECT_EQ(flac.durationS, 3); // 2.5 s, halves up
    EXPECT_EQ(flac.cover, std::nullopt);

    const TrackTags opus = readTrackTags(fixturePath("comments.opus"), QStringLiteral("comments.opus"));
    EXPECT_EQ(opus.title, QStringLiteral("Night Wind"));
    EXPECT_EQ(opus.artist, QStringLiteral("Ömer"));
    EXPECT_EQ(opus.durationS, 1);
    EXPECT_TRUE(opus.cover);
    // A file without a title or artist still counts as readable, as plain.flac shows; the flag is
    // false only for the broken files below.
    EXPECT_TRUE(mp3.readable && flac.readable && opus.readable);

    // Broken files: the title from the name, nothing else.
    for (const char* name : {"notaudio.mp3", "empty.mp3", "truncated.m4a", "missing.mp3"}) {
        const TrackTags t = readTrackTags(fixturePath(name), QStringLiteral("03_Broken one.mp3"));
        // The whole struct is compared, so a stray length or cover would fail as well. A missing
        // file gives the same result as a damaged one.
        EXPECT_EQ(t, (TrackTags{QStringLiteral("Broken one"), {}, std::nullopt, std::nullopt, false})) << name;
    }
}

TEST(Pictures, ThumbnailsScaleDownNeverUp) {
    // The longer side is brought down to the limit and the other follows, cut to a whole number
    // but never below 1: 300 × 200 at 128 gives 85.3 and so 85, while 1 × 5000 would give a width
    // of 0.03 and gets 1.
    const std::tuple<int, int, int, QSize> cases[] = {
        {1000, 10, 128, QSize(128, 1)}, {64, 64, 128, QSize(64, 64)},    {4000, 3000, 256, QSize(256, 192)},
        {100, 50, 256, QSize(100, 50)}, {300, 200, 128, QSize(128, 85)}, {1, 5000, 128, QSize(1, 128)},
    };
    for (const auto& [w, h, size, want] : cases) {
        EXPECT_EQ(thumbnailSize(QSize(w, h), size), want) << w << "x" << h;
        // The 4000 × 3000 case is left to the calculation alone; the others are also encoded and
        // decoded again to see that the real thumbnail has the calculated size.
        if (w * h <= 4000 * 3000 && w < 2000) {
            const auto url = makeThumbnail(pictureBytes(w, h), QStringLiteral("image/png"), size);
            ASSERT_TRUE(url) << w << "x" << h;
            EXPECT_EQ(sizeOfDataUrl(*url), want) << w << "x" << h;
        }
    }
    // The bytes decide, not the media type; junk is no picture.
    EXPECT_TRUE(makeThumbnail(pictureBytes(10, 10, "JPEG"), QStringLiteral("image/png")));
    EXPECT_FALSE(makeThumbnail("not a picture"));
    EXPECT_FALSE(makeThumbnail({}));
    const auto icon = iconPicture(pictureBytes(4000, 3000, "JPEG"), QStringLiteral("image/jpeg"));
    // Checked first because std::get throws when the variant holds the other alternative.
    ASSERT_TRUE(std::holds_alternative<QString>(icon));
    EXPECT_EQ(sizeOfDataUrl(std::get<QString>(icon)), QSize(256, 192));
}

// A JPEG whose frame header claims w × h: patched over a real one, so the
// header reads as that size while the file stays a few KB.
static QByteArray claimingJpeg(QByteArray jpeg, int w, int h) {
    // FF C0 marks the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of precision, so the height starts at offset 5 and the width at offset 7.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    // Both numbers are stored high byte first: 10001 is 0x2711 and goes in as 27 and 11.
    jpeg[sof + 5] = char(h >> 8);
    jpeg[sof + 6] = char(h & 0xff);
    jpeg[sof + 7] = char(w >> 8);
    jpeg[sof + 8] = char(w & 0xff);
    return jpeg;
}

TEST(Pictures, FoundPicturesClaimingGiantSizesAreRefusedUnread) {
    const QByteArray small = pictureBytes(64, 48, "JPEG");
    // Two limits show in these cases. 10001 × 100 is only about a million pixels and fails for its
    // side, while 4000 × 3500 has short sides and fails for its 14 million pixels; 10000 on a side
    // and 12 million pixels still pass.
    const struct {
        int w, h;
        bool kept;
    } cases[] = {{16000, 16000, false}, {10001, 100, false}, {10000, 100, true}, {4000, 3500, false}, {4000, 3000, true}};
    for (const auto& c : cases) {
        const QByteArray bytes = claimingJpeg(small, c.w, c.h);
        // An empty result means no frame header was found, and the checks below would then prove
        // nothing.
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(foundPictureFits(QSize(c.w, c.h)), c.kept) << c.w << "x" << c.h;
        if (!c.kept) { // refused from the header alone
            EXPECT_FALSE(makeThumbnail(bytes, QStringLiteral("image/jpeg"), kCoverSize, true)) << c.w << "x" << c.h;
        }
    }

    // An MP3 whose embedded cover claims 16000 × 16000: the track keeps its
    // tags and no cover; the folder picture may stand in.
    QByteArray mp3;
    {
        QFile f(fixturePath("tagged.mp3"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        mp3 = f.readAll();
    }
    // The first FF C0 in the file is taken as the cover's frame header. Only four bytes are
    // overwritten, so the file and the tag around the picture keep their lengths and stay
    // readable.
    const qsizetype sof = mp3.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    mp3[sof + 5] = char(16000 >> 8);
    mp3[sof + 6] = char(16000 & 0xff);
    mp3[sof + 7] = char(16000 >> 8);
    mp3[sof + 8] = char(16000 & 0xff);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("giant cover.mp3"));
    touch(path, mp3);
    const TrackTags tags = readTrackTags(path, QStringLiteral("giant cover.mp3"));
    EXPECT_EQ(tags.title, QStringLiteral("Tavern Song"));
    EXPECT_EQ(tags.cover, std::nullopt);
}

TEST(Pictures, WhatCountsAsAPicture) {
    // Either the extension or the media type is enough: "scan" has no extension and passes by its
    // type alone.
    EXPECT_TRUE(isPicture(QStringLiteral("photo.PNG")));
    EXPECT_TRUE(isPicture(QStringLiteral("scan"), QStringLiteral("image/tiff")));
    EXPECT_FALSE(isPicture(QStringLiteral("notes.txt"), QStringLiteral("text/plain")));
    EXPECT_FALSE(isPicture(QString()));
    EXPECT_EQ(pictureMediaType(QStringLiteral("a.JPEG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(pictureMediaType(QStringLiteral("a.bmp")), QStringLiteral("image/bmp"));
    // An extension without a type of its own here falls back to image/jpeg.
    EXPECT_EQ(pictureMediaType(QStringLiteral("a.tiff")), QStringLiteral("image/jpeg"));

    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    touch(notes, "hello");
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    touch(fake, "not png at all");
    // A file that is no picture, a picture name with junk inside and a missing file all end in the
    // same Problem.
    for (const QString& path : {notes, fake, dir.filePath(QStringLiteral("gone.png"))}) {
        const auto r = iconPictureFromFile(path);
        ASSERT_TRUE(std::holds_alternative<Problem>(r)) << path.toStdString();
        EXPECT_EQ(std::get<Problem>(r).message, QStringLiteral("not a readable picture"));
        EXPECT_EQ(std::get<Problem>(r).reason, ProblemReason::PictureFailed);
    }
}

TEST(MergeScan, KnownTracksKeepIdsAndStoredValues) {
    const Doc doc = test::fixture();
    // Builds what a scan would deliver for one file. The bare name is the part after the last
    // slash, and without a stamp the file counts as one whose tags could not vouch for it.
    const auto scanned = [](const char* rel, const char* title, const char* artist, std::optional<double> d,
                            std::optional<QString> cover, std::optional<FileStamp> stamp = std::nullopt) {
        const QString r = QString::fromUtf8(rel);
        return ScannedFile{r, r.section(QLatin1Char('/'), -1), std::nullopt, QString::fromUtf8(title),
                           QString::fromUtf8(artist), d, cover, stamp};
    };
    // t1 got new tags on disk, t3 now has a length and a cover, t2 is gone, one file is new.
    const std::vector<ScannedFile> files{
        scanned("a/01 - Tavern_song.mp3", "Renamed", "Someone else", 999, QStringLiteral("data:new"), FileStamp{10, 1000}),
        scanned("wind.ogg", "Wind!", "Breeze", 42, QStringLiteral("data:wind")),
        scanned("new/07_Fresh.mp3", "", "", std::nullopt, std::nullopt),
    };
    // A batch adds and fills in, but drops and reports nothing: t2 may come in a later one.
    const Doc partial = mergeScan(doc, QStringLiteral("r1"), files, 0, ScanPart::Batch);
    // Three files came in, two of them known, so only the new one adds to the count.
    EXPECT_EQ(partial->tracks->size(), doc->tracks->size() + 1);
    // t2 was not in the batch and is still the same track; only a full merge may take a missing
    // file as gone.
    EXPECT_EQ(partial->tracks->find(QStringLiteral("t2")), doc->tracks->find(QStringLiteral("t2")));
    EXPECT_EQ(partial->tracks->find(QStringLiteral("t3"))->durationS, 42);
    EXPECT_EQ(partial->removed, 0);
    EXPECT_EQ(partial->playlists, doc->playlists);
    // Merging the same batch twice must change nothing, or every repeat would look like an edit.
    EXPECT_EQ(mergeScan(partial, QStringLiteral("r1"), files, 0, ScanPart::Batch), partial);

    // Starts from the original document and not from the batch result, so the full merge is tested
    // by itself.
    const Doc next = mergeScan(doc, QStringLiteral("r1"), files);
    const auto t1 = next->tracks->find(QStringLiteral("t1"));
    // What the library already holds wins over the tags: neither "Renamed" nor the 999 seconds
    // replace the stored title and length.
    EXPECT_EQ(t1->title, QStringLiteral("Tavern song"));
    EXPECT_EQ(t1->artist, QStringLiteral("Bard"));
    EXPECT_EQ(t1->durationS, 120);
    EXPECT_EQ(t1->cover, QStringLiteral("data:new")); // it had none
    EXPECT_EQ(t1->stamp, (FileStamp{10, 1000}));
    EXPECT_EQ(next->tracks->find(QStringLiteral("t3"))->stamp, std::nullopt); // its tags could not vouch for it
    const auto t3 = next->tracks->find(QStringLiteral("t3"));
    // This track had no length, so the scanned one is taken, while its title stays "Wind" and does
    // not become "Wind!".
    EXPECT_EQ(t3->durationS, 42);
    EXPECT_EQ(t3->artist, QStringLiteral("Breeze"));
    EXPECT_EQ(t3->title, QStringLiteral("Wind"));
    EXPECT_FALSE(next->tracks->contains(QStringLiteral("t2")));
    // Other roots' tracks are untouched; the new one comes last.
    EXPECT_EQ(next->tracks->find(QStringLiteral("t4")), doc->tracks->find(QStringLiteral("t4")));
    const auto& last = *next->tracks->all().back();
    // The tags were empty, so the title comes from the name 07_Fresh.mp3.
    EXPECT_EQ(last.title, QStringLiteral("Fresh"));
    EXPECT_EQ(last.rootId, QStringLiteral("r1"));
    EXPECT_EQ(last.durationS, std::nullopt);

    // t2 was in a playlist, a scene, a pad and a category.
    EXPECT_EQ(next->removed, 1);
    EXPECT_EQ(rescanReport(*next), QStringLiteral("1 file no longer on disk, dropped from 1 playlist, 1 scene and 1 pad."));
    // Only t2 is taken out; t1 stands in the list twice and stays there twice.
    EXPECT_EQ((*next->playlists)[0]->trackIds, (QStringList{QStringLiteral("t1"), QStringLiteral("t1")}));
    EXPECT_EQ(next->board->size(), 1u);

    // A rescan where nothing is gone clears the earlier report; an unchanged
    // one without a report is the very same document.
    const Doc again = mergeScan(next, QStringLiteral("r1"), files);
    EXPECT_EQ(again->removed, 0);
    EXPECT_EQ(again->dropped, std::nullopt);
    EXPECT_EQ(mergeScan(again, QStringLiteral("r1"), files), again);
}

namespace {

// Collects the progress texts in the order of the calls. The lock keeps the list whole if calls
// come from different threads; the tests read it only after import has returned.
struct Recorder {
    std::mutex lock;
    QStringList texts;
    FolderImporter::Listener listener() {
        FolderImporter::Listener l;
        // The listener points back to the recorder, which must therefore outlive the import.
        l.progress = [this](const ScanProgress& p) {
            std::lock_guard g(lock);
            texts << progressText(p);
        };
        return l;
    }
};

// Runs an import and applies its result as a caller would. On a Problem the test is marked as
// failed and the document comes back unchanged, so the lines after it still have one to work on.
Doc runImport(FolderScanner& scanner, const Root& root, const Doc& doc, Recorder* recorder = nullptr) {
    Recorder own;
    auto result = scanner.import(root, doc, (recorder ? recorder : &own)->listener(), {});
    if (auto* failure = std::get_if<Problem>(&result)) {
        ADD_FAILURE() << failure->message.toStdString();
        return doc;
    }
    Doc withRoot = doc;
    // The root is added on the first import only; a rescan finds it by its id and must not add it
    // again.
    if (!findById(doc->roots, root.id))
        withRoot = withDoc(doc, [&](LibraryDocument& d) {
            d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
        });
    // Up to here the document holds none of the scanned files. The returned function merges them,
    // and needs the root to be in the document by then.
    return std::get<FolderImporter::Merge>(result)(withRoot);
}

// Looks a track up by its path below the root, since ids are not known in advance; null when there
// is none.
Ptr<Track> byRel(const Doc& doc, const char* rel) {
    for (const auto& t : doc->tracks->all())
        if (t->rel == QLatin1String(rel))
            return t;
    return nullptr;
}

} // namespace

TEST(FolderImport, TagsCoversProgressAndRescans) {
    QTemporaryDir dir;
    const QString rootPath = dir.filePath(QStringLiteral("Music"));
    copyFixture("tagged.mp3", rootPath + QStringLiteral("/album/tagged.mp3"));
    copyFixture("plain.flac", rootPath + QStringLiteral("/album/plain.flac"));
    touch(rootPath + QStringLiteral("/album/folder.jpg"), pictureBytes(30, 20, "JPEG"));
    copyFixture("notaudio.mp3", rootPath + QStringLiteral("/01 - Broken.mp3"));
    const Root root{QStringLiteral("root"), rootPath, {}};

    FolderScanner scanner(2);
    Recorder progress;
    Doc doc = runImport(scanner, root, emptyLibrary(), &progress);
    ASSERT_EQ(doc->tracks->size(), 3u);
    ASSERT_FALSE(progress.texts.isEmpty());
    // The first report comes before any file is found and so carries no number.
    EXPECT_EQ(progress.texts.first(), QStringLiteral("Scanning\u2026"));
    EXPECT_TRUE(progress.texts.contains(QStringLiteral("Scanning\u2026 1 files")));
    // Three, not four: the folder picture lies among the files but does not count as a track.
    EXPECT_TRUE(progress.texts.contains(QStringLiteral("Scanning\u2026 3 files")));
    EXPECT_TRUE(progress.texts.contains(QStringLiteral("Reading tags\u2026 1 / 3")));
    EXPECT_TRUE(progress.texts.contains(QStringLiteral("Reading tags\u2026 3 / 3")));

    // The embedded picture wins over the folder picture; a file without one gets the folder's.
    const auto tagged = byRel(doc, "album/tagged.mp3");
    const auto plain = byRel(doc, "album/plain.flac");
    const auto broken = byRel(doc, "01 - Broken.mp3");
    ASSERT_TRUE(tagged && plain && broken);
    EXPECT_EQ(tagged->title, QStringLiteral("Tavern Song"));
    ASSERT_TRUE(plain->cover && tagged->cover);
    // The two pictures differ in size, so 64 × 48 shows that the embedded one was used and 30 × 20
    // that it came from folder.jpg.
    EXPECT_EQ(sizeOfDataUrl(*tagged->cover), QSize(64, 48));
    EXPECT_EQ(sizeOfDataUrl(*plain->cover), QSize(30, 20));
    EXPECT_EQ(broken->title, QStringLiteral("Broken"));
    EXPECT_EQ(broken->cover, std::nullopt); // no folder picture at the top

    // Use the tracks, then delete a file and rescan: ids stay, the report tells.
    doc = addPlaylist(doc, QStringLiteral("Set"));
    doc = insertTrack(doc, doc->playlists->back()->id, plain->id);
    QFile::remove(rootPath + QStringLiteral("/album/plain.flac"));
    const Doc rescanned = runImport(scanner, root, doc);
    // The track is recognised by its path and keeps its id, on which playlists depend.
    EXPECT_EQ(byRel(rescanned, "album/tagged.mp3")->id, tagged->id);
    EXPECT_EQ(rescanned->removed, 1);
    EXPECT_EQ(rescanReport(*rescanned), QStringLiteral("1 file no longer on disk, dropped from 1 playlist."));
    EXPECT_EQ(rescanned->roots->size(), 1u);

    // A root that can't be listed keeps its tracks and names the folder.
    const Root gone{QStringLiteral("root"), dir.filePath(QStringLiteral("Unplugged")), {}};
    // The same root id with a path that does not exist. The answer is a Problem and no merge
    // function, so nothing can drop the tracks; the empty listener shows that progress is
    // optional.
    auto failure = scanner.import(gone, rescanned, {}, {});
    ASSERT_TRUE(std::holds_alternative<Problem>(failure));
    EXPECT_TRUE(std::get<Problem>(failure).message.contains(gone.path));
}

TEST(FolderImport, AFileReplacedUnderItsNameBringsItsNewLength) {
    QTemporaryDir dir;
    const QString rootPath = dir.filePath(QStringLiteral("Music"));
    const QString path = rootPath + QStringLiteral("/storm.flac");
    copyFixture("plain.flac", path); // 2.5 s, shown as 0:03
    const Root root{QStringLiteral("root"), rootPath, {}};
    FolderScanner scanner(1);
    Doc doc = runImport(scanner, root, emptyLibrary());
    const auto first = byRel(doc, "storm.flac");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->durationS, 3);
    doc = addPlaylist(doc, QStringLiteral("Set"));
    doc = insertTrack(doc, doc->playlists->back()->id, first->id);

    // The same name, another file of 4 s.
    QFile::remove(path);
    copyFixture("sweep.flac", path);
    const Doc rescanned = runImport(scanner, root, doc);
    const auto replaced = byRel(rescanned, "storm.flac");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->id, first->id);
    EXPECT_EQ(replaced->title, first->title); // what the library holds of its own is kept
    // A stored length normally stays, but here the stamp shows another file under the name, so the
    // new length of 4 s replaces the 3.
    EXPECT_EQ(replaced->durationS, 4);
    EXPECT_NE(replaced->stamp, first->stamp);
    // The playlist refers to the track by id and therefore survives the exchange of the file.
    EXPECT_EQ(rescanned->playlists->back()->trackIds, QStringList{first->id});
    // Read once, the length stays through rescans that find the file unchanged.
    EXPECT_EQ(byRel(runImport(scanner, root, rescanned), "storm.flac")->durationS, 4);

    // A download cut short: its tags claim 4 s, playing it finds 2 s, and a
    // rescan keeps what played.
    copyFixture("cut.mp3", rootPath + QStringLiteral("/cut.mp3"));
    Doc cut = runImport(scanner, root, rescanned);
    const auto claimed = byRel(cut, "cut.mp3");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->durationS, 4);
    // Lengths are kept in whole seconds, so 1.8 is stored as 2.
    cut = setTrackLength(cut, claimed->id, 1.8);
    EXPECT_EQ(byRel(cut, "cut.mp3")->durationS, 2);
    // The file itself has not changed since, so the 4 s its tags claim do not come back over the 2
    // s that were played.
    EXPECT_EQ(byRel(runImport(scanner, root, cut), "cut.mp3")->durationS, 2);
}

TEST(FolderImport, AStopEndsTheWalkOrTheTagsBetweenFiles) {
    QTemporaryDir dir;
    const QString rootPath = dir.filePath(QStringLiteral("Big"));
    // 120 files make three folders of 50, 50 and 20, enough to go on well past the stop at 30.
    test::makeBigFolder(rootPath, 120);
    const Root root{QStringLiteral("root"), rootPath, {}};
    FolderScanner scanner(2);
    // Stopped while walking, and while reading tags: no merge, and the
    // workers took up hardly more files after the stop.
    for (const auto phase : {ScanProgress::Phase::Walking, ScanProgress::Phase::ReadingTags}) {
        // A new source for each phase, because a stop once requested cannot be taken back.
        std::stop_source stop;
        std::atomic<int> furthest{0};
        FolderImporter::Listener listener;
        listener.progress = [&](const ScanProgress& p) {
            // Reports of the other phase are passed over, so for the tags the walk runs to its end
            // first.
            if (p.phase != phase)
                return;
            // The highest number seen is kept, so a report arriving out of order cannot lower it.
            furthest = std::max(furthest.load(), p.done);
            if (p.done == 30)
                stop.request_stop();
        };
        const auto result = scanner.import(root, emptyLibrary(), listener, stop.get_token());
        EXPECT_TRUE(std::holds_alternative<ImportStopped>(result)) << int(phase);
        // The stop is asked for at 30; the limit of 32 leaves room for files already in hand at
        // that moment.
        EXPECT_LE(furthest, 32) << int(phase);
    }
}

TEST(FolderImport, AnUnchangedFileIsNotReadAgain) {
    QTemporaryDir dir;
    const QString rootPath = dir.filePath(QStringLiteral("Music"));
    copyFixture("tagged.mp3", rootPath + QStringLiteral("/album/tagged.mp3"));
    copyFixture("plain.flac", rootPath + QStringLiteral("/album/plain.flac"));
    touch(rootPath + QStringLiteral("/album/folder.jpg"), pictureBytes(30, 20, "JPEG"));
    copyFixture("comments.opus", rootPath + QStringLiteral("/comments.opus"));
    copyFixture("notaudio.mp3", rootPath + QStringLiteral("/01 - Broken.mp3"));
    const Root root{QStringLiteral("root"), rootPath, {}};

    // Guards the list below, which the readers may fill from more than one thread.
    std::mutex lock;
    QStringList read; // names of the files read, tags and pictures
    TrackReaders readers;
    // The readers note the name and then do the real reading, so the import behaves as usual while
    // the test sees which files were opened.
    readers.tags = [&](const QString& path, const QString& name) {
        std::lock_guard g(lock);
        read << name;
        return readTrackTags(path, name);
    };
    readers.folderArt = [&](const QString& path) {
        std::lock_guard g(lock);
        read << QFileInfo(path).fileName();
        return readFolderArt(path);
    };
    FolderScanner scanner(2, readers);
    const auto rescan = [&](const Doc& doc) {
        // Cleared before each run, so the list tells only of the latest one; it is sorted
        // afterwards because files may be finished in any order.
        read.clear();
        const Doc next = runImport(scanner, root, doc);
        read.sort();
        return next;
    };

    const Doc first = rescan(emptyLibrary());
    // The folder picture is read once: of the two files beside it, tagged.mp3 has a picture of its
    // own.
    EXPECT_EQ(read.size(), 5); // four audio files and the folder picture
    // Unchanged: only the file whose tags could not be read is tried again.
    EXPECT_EQ(rescan(first), first);
    EXPECT_EQ(read, QStringList{QStringLiteral("01 - Broken.mp3")});

    // A file written since is read again; its track keeps its stored values.
    {
        QFile f(rootPath + QStringLiteral("/album/plain.flac"));
        // Setting a file's time needs it open, and ReadWrite leaves its content in place. Nothing
        // but the time changes here.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An hour back rather than forward: a time that merely differs is enough, it need not be
        // newer.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const Doc touched = rescan(first);
    // Only the audio file is read again; folder.jpg is not, since the track already has its cover.
    EXPECT_EQ(read, (QStringList{QStringLiteral("01 - Broken.mp3"), QStringLiteral("plain.flac")}));
    const auto before = byRel(first, "album/plain.flac");
    const auto after = byRel(touched, "album/plain.flac");
    EXPECT_EQ(after->id, before->id);
    EXPECT_EQ(after->cover, before->cover);
    EXPECT_NE(after->stamp, before->stamp);

    // The stamps live in the library file: a library read back rescans alike.
    const Doc reloaded = test::docFromText(documentToJsonText(*touched));
    // The stamp must come through the JSON text exactly, or every file would be read again after
    // each start.
    EXPECT_EQ(byRel(reloaded, "album/plain.flac")->stamp, after->stamp);
    // Only the list of files read matters here, so the returned document is dropped.
    rescan(reloaded);
    EXPECT_EQ(read, QStringList{QStringLiteral("01 - Broken.mp3")});
}
