/*
 * Pins down how a library becomes browser rows and how the row model moves from one list to the
 * next. Small helpers build shared, constant tracks, roots and tables; buildRows or a RowSource
 * turns them into rows under a RowQuery, and shape flattens those rows into short texts that
 * compare as plain lists. The model tests hand such rows to RowModel::setRows while a
 * QAbstractItemModelTester watches, and count the signals it sends. Order matters there: each
 * setRows call is measured against the rows left by the one before, so the counters are cleared
 * between steps.
 */
#include "browser/library_rows.h"
#include "browser/row_model.h"

#include "library/library_edits.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

using namespace vorn;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
QStringList L(const std::vector<const char*>& texts) {
    QStringList out;
    for (const char* t : texts)
        out << S(t);
    return out;
}

// The fixed duration matters to the model test: 187 s is 3 * 60 + 7, which its accessible texts
// expect as "3:07".
Ptr<Track> track(const QString& id, const QString& root, const QString& rel, const QString& title,
                 const QString& artist = {}) {
    Track t;
    t.id = id;
    t.rootId = root;
    t.rel = rel;
    // Splits at forward slashes alone: "Rain/x.ogg" gives "x.ogg", while a path written with
    // backslashes stays whole as the name.
    t.name = rel.section(QLatin1Char('/'), -1);
    t.title = title;
    t.artist = artist;
    t.durationS = 187;
    return std::make_shared<const Track>(std::move(t));
}

List<Root> roots(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<Ptr<Root>> out;
    for (const auto& [id, path] : list)
        out.push_back(std::make_shared<const Root>(Root{QString::fromLatin1(id), QString::fromLatin1(path), {}}));
    return std::make_shared<const std::vector<Ptr<Root>>>(std::move(out));
}

// Plain literals land here by exact match and are passed on to the QString overload, so both ways
// of calling build the same kind of track.
Ptr<Track> track(const char* id, const char* root, const char* rel, const char* title, const char* artist = "") {
    return track(S(id), S(root), S(rel), S(title), S(artist));
}

Ptr<TrackTable> table(std::vector<Ptr<Track>> tracks) { return std::make_shared<const TrackTable>(std::move(tracks)); }

// The rows as short texts: "F r1 2", "S Rain 3 of 10", "T Title 1", "A".
QStringList shape(const std::vector<BrowserRow>& rows, bool filtering = false) {
    QStringList out;
    for (const auto& r : rows) {
        switch (r.kind) {
        case BrowserRow::Kind::Folder:
            out << QStringLiteral("F %1 %2%3").arg(r.key, rowCountText(r, filtering), r.closed ? QStringLiteral(" closed") : QString());
            break;
        case BrowserRow::Kind::SubFolder:
            // A folded sub-folder carries no mark in its text. It shows as an "S" row with its
            // full count and no "T" rows after it.
            out << QStringLiteral("S %1 %2").arg(r.dir, rowCountText(r, filtering));
            break;
        case BrowserRow::Kind::Track:
            // The depth tells the nesting: 0 sits directly under the root's folder row, 1 under a
            // sub-folder.
            out << QStringLiteral("T %1 %2").arg(r.track->title).arg(r.depth);
            break;
        case BrowserRow::Kind::Add:
            out << QStringLiteral("A");
            break;
        }
    }
    return out;
}

} // namespace

TEST(LibraryRows, BuildRowsGroupsTracksUnderTheirFolders) {
    // One path uses slashes and the other backslashes, yet both must land in Music/Ambient. As
    // that folder is shared by the whole root it gets no row, so the tracks come out at depth 0,
    // sorted by title rather than in table order.
    const auto ambient = table({track("a", "r", "Music/Ambient/b.ogg", "Bells"),
                                track("b", "r", "Music\\Ambient\\a.ogg", "Aurora")});
    // A track at the top of the root leaves no folder common to all three, so Rain keeps its own
    // row, after the top track.
    const auto topAndRain = table({track("a", "r", "Rain/x.ogg", "Drizzle"), track("b", "r", "top.ogg", "Tavern"),
                                   track("c", "r", "Rain/y.ogg", "Downpour")});
    // The shared part, Ambience, is dropped and leaves Rain and Wind, which are sorted by name
    // although the table lists Wind first.
    const auto rainWind = table({track("a", "r", "Ambience/Wind/w.ogg", "Gale"),
                                 track("b", "r", "Ambience/Rain/r.ogg", "Storm")});
    // Eleven tracks in the end: ten in Weather, three of them titled "Rain", and one in Wind.
    // Searching for rain therefore gives "3 of 11" on the root and "3 of 10" on Weather, and Wind
    // disappears.
    std::vector<Ptr<Track>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(track(QStringLiteral("t%1").arg(i), S("r"), QStringLiteral("Weather/%1.ogg").arg(i),
                            i < 3 ? QStringLiteral("Rain %1").arg(i) : QStringLiteral("Sun %1").arg(i)));
    ten.push_back(track("w", "r", "Wind/w.ogg", "Gale"));
    // Holds track ids. The query takes a pointer to it, so the set has to outlive the case table.
    const QSet<QString> category{QStringLiteral("a")};
    const auto twoRoots = roots({{"r", "/music"}, {"q", "/other"}});
    // The third track names a root that is not in the list. It must still be shown, after the
    // known folders and with no folder row of its own.
    const auto inTwo = table({track("a", "r", "a.ogg", "Alpha"), track("b", "q", "b.ogg", "Beta"),
                              track("z", "gone", "z.ogg", "Orphan")});

    // The query's values are, in order, the search text, the category's track ids or null, the
    // folded keys and the sort order. Folded keys are a root id ("r") or a root id with a path
    // ("r/Weather"). A search or a category overrides them and also drops the closing add row, so
    // a search without a match ends in no rows at all.
    const struct {
        const char* name;
        List<Root> roots;
        Ptr<TrackTable> tracks;
        RowQuery query;
        std::vector<const char*> rows;
    } cases[] = {
        {"one sub-folder is taken away", roots({{"r", "/m"}}), ambient, {},
         {"F r 2", "T Aurora 0", "T Bells 0", "A"}},
        {"top tracks before Rain", roots({{"r", "/m"}}), topAndRain, {},
         {"F r 3", "T Tavern 0", "S Rain 2", "T Downpour 1", "T Drizzle 1", "A"}},
        {"Rain and Wind under Ambience", roots({{"r", "/m"}}), rainWind, {},
         {"F r 2", "S Rain 1", "T Storm 1", "S Wind 1", "T Gale 1", "A"}},
        {"a search counts matches and ignores folds", roots({{"r", "/m"}}), table(ten),
         {QStringLiteral("  RAIN "), nullptr, {QStringLiteral("r"), QStringLiteral("r/Weather")}, SortOrder::Title},
         {"F r 3 of 11", "S Weather 3 of 10", "T Rain 0 1", "T Rain 1 1", "T Rain 2 1"}},
        {"folded folders and sub-folders", roots({{"r", "/m"}}), table(ten),
         {{}, nullptr, {QStringLiteral("r/Weather")}, SortOrder::Title},
         {"F r 11", "S Weather 10", "S Wind 1", "T Gale 1", "A"}},
        {"a category hides empty folders and the add row", twoRoots, inTwo,
         {{}, &category, {QStringLiteral("r")}, SortOrder::Title}, {"F r 1", "T Alpha 0"}},
        {"tracks whose root is gone come last", twoRoots, inTwo, {{}, nullptr, {QStringLiteral("q")}, SortOrder::Title},
         {"F r 1", "T Alpha 0", "F q 1 closed", "T Orphan 0", "A"}},
        {"a search finding nothing gives no rows", twoRoots, inTwo,
         {QStringLiteral("zzz"), nullptr, {}, SortOrder::Title}, {}},
    };
    for (const auto& c : cases) {
        // A search of blanks counts as no search, whereas a category filters as soon as its
        // pointer is set.
        const bool filtering = !c.query.search.trimmed().isEmpty() || c.query.category;
        EXPECT_EQ(shape(buildRows(c.roots, c.tracks, c.query), filtering), L(c.rows)) << c.name;
    }
    // Sub-folder keys and paths.
    const auto rows = buildRows(roots({{"r", "/m"}}), rainWind, {});
    // The row displays "Rain", but its key keeps the dropped Ambience and starts with the root id,
    // so equally named folders in other places or roots stay apart.
    EXPECT_EQ(rows[1].key, QStringLiteral("r/Ambience/Rain"));
    EXPECT_EQ(rows[1].full, QStringLiteral("Ambience/Rain"));
    EXPECT_EQ(subFolderTooltip(rows[1]), QStringLiteral("/m/Ambience/Rain"));
}

TEST(LibraryRows, NaturalOrderAndSortOrders) {
    // Runs of digits compare as numbers: 2 comes before 10, where a comparison by characters would
    // put "10" first because '1' is less than '2'.
    EXPECT_LT(naturalCompare(QStringLiteral("Track 2"), QStringLiteral("Track 10")), 0);
    // The leading zero carries no weight, 09 being 9.
    EXPECT_LT(naturalCompare(QStringLiteral("Track 09"), QStringLiteral("Track 10")), 0);
    // Case and accents are ignored entirely, so a result of 0 does not mean that the strings are
    // identical.
    EXPECT_EQ(naturalCompare(QStringLiteral("caf\u00e9 ORAGE"), QStringLiteral("Cafe orage")), 0);
    EXPECT_EQ(naturalCompare(QStringLiteral("\u00c9t\u00e9"), QStringLiteral("ete")), 0);
    EXPECT_LT(naturalCompare(QString(), QStringLiteral("a")), 0);

    // Two tracks have no artist, and they stand in the table against their title order, which
    // shows whether ties are broken by title.
    const auto tracks = table({track("1", "r", "Track 10.ogg", "Track 10", "Zed"),
                               track("2", "r", "Track 2.ogg", "Track 2", "Abe"), track("3", "r", "x.ogg", "Beta"),
                               track("4", "r", "y.ogg", "Alpha")});
    const auto titles = [&](SortOrder order) {
        QStringList out;
        RowSource source;
        for (const auto& r : source.build(roots({{"r", "/m"}}), tracks, {{}, nullptr, {}, order}))
            if (r.track)
                out << r.track->title;
        return out;
    };
    EXPECT_EQ(titles(SortOrder::Title), L({"Alpha", "Beta", "Track 2", "Track 10"}));
    // Tracks without an artist come first, by title among themselves, then Abe's Track 2 and Zed's
    // Track 10.
    EXPECT_EQ(titles(SortOrder::Artist), L({"Alpha", "Beta", "Track 2", "Track 10"}));
    // Ordered by file name: x.ogg is Beta and y.ogg is Alpha, so these two swap places compared
    // with the title order.
    EXPECT_EQ(titles(SortOrder::File), L({"Track 2", "Track 10", "Beta", "Alpha"}));

    // An unknown word falls back to Title, so a stored setting that can't be read still yields a
    // usable order.
    EXPECT_EQ(sortOrderFrom(QStringLiteral("banana")), SortOrder::Title);
    EXPECT_EQ(sortOrderFrom(QStringLiteral("file")), SortOrder::File);
    // Valid JSON of the wrong shape is treated like broken text: nothing is folded.
    EXPECT_EQ(foldedFoldersFrom(QStringLiteral("{\"a\":1}")), QSet<QString>());
    EXPECT_EQ(foldedFoldersFrom(QStringLiteral("not json")), QSet<QString>());
    EXPECT_EQ(foldedFoldersFrom(foldedFoldersText({QStringLiteral("r"), QStringLiteral("r/x")})),
              (QSet<QString>{QStringLiteral("r"), QStringLiteral("r/x")}));
}

TEST(LibraryRows, PlayabilityFormatsAndPaths) {
    // The predicate is asked about MIME types, but the result holds file extensions.
    const auto mp3Only = playableFormatsFrom([](const QString& type) { return type == QLatin1String("audio/mpeg"); });
    EXPECT_EQ(mp3Only, QSet<QString>{QStringLiteral("mp3")});
    EXPECT_TRUE(isPlayable(*track("a", "r", "x/song.MP3", "Song"), mp3Only));
    // Tracks are shared as const, so a copy is taken to clear the name. The extension must then
    // come from the relative path.
    Track noName = *track("b", "r", "x/song.flac", "Song");
    noName.name.clear();
    EXPECT_EQ(extensionOf(noName), QStringLiteral("flac"));
    EXPECT_FALSE(isPlayable(noName, mp3Only));
    EXPECT_EQ(extensionOf(*track("c", "r", "noext", "x")), QString());

    // When every type is refused the answer is taken as no knowledge, not as nothing playable: the
    // full set of nine extensions comes back and no track is held back.
    const auto refused = playableFormatsFrom([](const QString&) { return false; });
    EXPECT_EQ(refused.size(), 9);
    EXPECT_TRUE(isPlayable(noName, refused));
    // Nine extensions make seven names because some share one: ogg and oga both read "OGG".
    EXPECT_EQ(formatList(refused), QStringLiteral("MP3, AAC, FLAC, OGG, Opus, WAV and WebM"));
    EXPECT_EQ(formatList(mp3Only), QStringLiteral("MP3"));
    EXPECT_EQ(formatList({QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("wav")}),
              QStringLiteral("OGG and WAV"));
    EXPECT_EQ(formatList({}), QStringLiteral("nothing"));

    // Whole path segments are compared, and a path that is itself a parent sets the limit: a/b is
    // in the list, so the result can't go deeper.
    EXPECT_EQ(commonFolder({QStringLiteral("a/b/c"), QStringLiteral("a/b"), QStringLiteral("a/b/d")}),
              QStringLiteral("a/b"));
    // An empty path stands for a track at the top of its root, which leaves nothing in common.
    EXPECT_EQ(commonFolder({QStringLiteral("a/b"), QString()}), QString());
    EXPECT_EQ(commonFolder({}), QString());
    // The literal holds two backslashes and two slashes; doubled separators of either kind count
    // as one.
    EXPECT_EQ(trackFolder(QStringLiteral("a\\\\b//c.ogg")), QStringLiteral("a/b"));
    EXPECT_EQ(folderName(QStringLiteral("/home/gm/Music/")), QStringLiteral("Music"));
    EXPECT_EQ(folderName(QStringLiteral("C:\\")), QStringLiteral("C:"));
    // The root directory has no last segment to use, so it is returned as it stands.
    EXPECT_EQ(folderName(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(folderName(QStringLiteral("D:\\Sounds\\Rain")), QStringLiteral("Rain"));
}

TEST(LibraryRows, ModelServesRowsUnderTheTester) {
    RowModel model;
    // In Fatal mode a breach of the model rules aborts the run at the call that caused it, instead
    // of letting later checks work on a broken model.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto tracks = table({track("a", "r", "Rain/x.ogg", "Drizzle", "Ann"), track("b", "r", "top.ogg", "Tavern")});
    model.setRows(buildRows(roots({{"r", "/m"}}), tracks, {}), false);
    // The folder r, Tavern, the sub-folder Rain, Drizzle and the add row.
    ASSERT_EQ(model.rowCount(), 5);
    const int drizzle = model.indexOfKey(QStringLiteral("t:a"));
    EXPECT_EQ(model.data(model.index(drizzle), Qt::AccessibleTextRole).toString(), QStringLiteral("Drizzle, Ann, 3:07"));
    // With no artist to read out, the file takes the artist's place between title and duration.
    EXPECT_EQ(model.data(model.index(model.indexOfKey(QStringLiteral("t:b"))), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Tavern, top.ogg, 3:07"));
    model.setRows({}, true);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LibraryRows, ANewListKeepsTheRowsThatStayWithoutAReset) {
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0, inserted = 0, removed = 0, changed = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    const auto rootList = roots({{"r", "/m"}});
    const auto a = track("a", "r", "a.ogg", "Anvil", "Zed");
    const auto b = track("b", "r", "b.ogg", "Bells", "Yan");
    const auto c = track("c", "r", "c.ogg", "Cellar", "Amy");
    const auto d = track("d", "r", "d.ogg", "Drums", "Mo");
    model.setRows(buildRows(rootList, table({a, b, c}), {}), false);
    // A persistent index is what a view's current row and selection rest on. A reset would
    // invalidate it, so its survival proves that the model reported its changes step by step.
    const QPersistentModelIndex cellar(model.index(model.indexOfKey(QStringLiteral("t:c"))));
    ASSERT_TRUE(cellar.isValid());
    inserted = 0; // the first list came in as inserted rows

    // One track goes, one comes, one is renamed: removed and inserted as such, the rest stays put.
    const auto renamed = track("a", "r", "a.ogg", "Anvil strike", "Zed");
    // Rows are matched by key, and a track's key comes from its id. The renamed track is therefore
    // the same row with new data, while Bells leaves and Drums arrives.
    model.setRows(buildRows(rootList, table({renamed, c, d}), {}), false);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(inserted, 1);
    // At least one, as the number of dataChanged signals used for the changed rows is left open.
    EXPECT_GE(changed, 1);
    ASSERT_TRUE(cellar.isValid());
    EXPECT_EQ(cellar.row(), model.indexOfKey(QStringLiteral("t:c")));
    // Compares pointers: the row has to hold the new track object, not the earlier one with the
    // same id.
    EXPECT_EQ(model.row(model.indexOfKey(QStringLiteral("t:a")))->track, renamed);

    // The same tracks in the other order (a sort): the index follows its row.
    RowQuery byArtist;
    byArtist.sort = SortOrder::Artist;
    // The artists Amy, Mo and Zed turn Anvil strike, Cellar, Drums into Cellar, Drums, Anvil
    // strike.
    model.setRows(buildRows(rootList, table({renamed, c, d}), byArtist), false);
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(cellar.isValid());
    EXPECT_EQ(model.row(cellar.row())->track, c);
    EXPECT_EQ(model.indexOfKey(QStringLiteral("t:c")), 1); // first after the folder row

    // An unchanged list reports nothing.
    changed = inserted = removed = 0;
    // Rows and table are built afresh here, so the model must find them equal by content, not by
    // being the same list.
    model.setRows(buildRows(rootList, table({renamed, c, d}), byArtist), false);
    EXPECT_EQ(changed + inserted + removed + resets, 0);
}

TEST(LibraryRows, RowsThatComeBackInManyPlacesChangeTheLayoutOnceAndKeepTheCurrentRow) {
    // A search taken back: every other track of 200 returns between the matches.
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0, inserted = 0, layouts = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    const auto rootList = roots({{"r", "/m"}});
    std::vector<Ptr<Track>> all;
    for (int i = 0; i < 200; ++i) {
        const QString id = QString::number(i);
        // Even numbers are rain and odd ones wind, and the number is padded to three digits, as in
        // "Night 007 wind". Sorted by title, matches and non-matches alternate throughout.
        all.push_back(track(id, QStringLiteral("r"), id + QStringLiteral(".ogg"),
                            QStringLiteral("Night %1 %2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? QStringLiteral("wind") : QStringLiteral("rain"))));
    }
    const auto tracks = table(all);
    RowQuery rain;
    rain.search = QStringLiteral("rain");
    model.setRows(buildRows(rootList, tracks, rain), true, true);
    // Track 50 is even, so it is in the searched list as well as in the full one.
    const QPersistentModelIndex kept(model.index(model.indexOfKey(QStringLiteral("t:50"))));
    ASSERT_TRUE(kept.isValid());
    inserted = layouts = 0;
    // A hundred wind tracks return as a hundred separate single rows. Reported one by one they
    // would make a view update a hundred times, so a single layout change is expected and no
    // insertions.
    model.setRows(buildRows(rootList, tracks, {}), false, true);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(layouts, 1);
    // One folder row, 200 tracks and the add row, which is back now that no search is set.
    EXPECT_EQ(model.rowCount(), 202);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(model.row(kept.row())->track->id, QStringLiteral("50"));

    // A few runs of rows come and go as such.
    RowQuery one;
    one.search = QStringLiteral("1");
    model.setRows(buildRows(rootList, tracks, one), true, true);
    const int before = model.rowCount();
    RowQuery ten;
    ten.search = QStringLiteral("10");
    layouts = 0;
    int removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    // Narrowing "1" to "10" keeps 10 and 100 to 110. What goes is 1, then 11 to 91, then 111 to
    // 199: three runs, few enough to be reported as plain removals without a layout change.
    model.setRows(buildRows(rootList, tracks, ten), true, true);
    EXPECT_EQ(layouts, 0);
    EXPECT_GE(removed, 1);
    EXPECT_LT(model.rowCount(), before);
}
