/*
 * Checks the way from JSON text to a library document and back. Text is parsed, validated for its
 * version and required sections, brought up to the present shape, and written out again by
 * documentToJsonText, whose output is compared character for character. The cases use small
 * hand-written texts, except that the junk test damages the shared fixture with junkFor and feeds
 * it to parseLibrary, which must yield either a document or a reason. The tests share no state, so
 * they can run in any order.
 */
#include "library/library_file.h"
#include "library/library_loading.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace vorn;
using vorn::test::docFromText;

// The version is checked before the sections: {"roots":[]} lacks both a version and several
// sections, yet only the version is reported. A section of the wrong kind counts as missing, so
// roots as an object and tracks as an array both give "is missing". The number 1.0 passes while
// the string "1" does not. A null reason in the table marks a valid text.
TEST(LibraryLoading, ValidationReasons) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "not an object"},
        {R"(null)", "not an object"},
        {R"({"version":2,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[]})", "version 2 is not 1"},
        {R"({"roots":[]})", "version undefined is not 1"},
        {R"({"version":"1"})", "version 1 is not 1"},
        {R"({"version":1.5})", "version 1.5 is not 1"},
        {R"({"version":1,"roots":{},"tracks":{},"playlists":[],"scenes":[],"board":[]})", "roots is missing"},
        {R"({"version":1,"roots":[],"tracks":{},"playlists":[],"scenes":[]})", "board is missing"},
        {R"({"version":1,"roots":[],"playlists":[],"scenes":[],"board":[]})", "tracks is missing"},
        {R"({"version":1,"roots":[],"tracks":[],"playlists":[],"scenes":[],"board":[]})", "tracks is missing"},
        {R"({"version":1.0,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[]})", nullptr},
    };
    for (const auto& [text, reason] : cases) {
        const auto v = parseJson(std::string_view(text));
        // Parsing has to succeed first, so that a failing row points at validation and not at a
        // malformed literal.
        ASSERT_TRUE(v) << text;
        const auto got = validateLibrary(*v);
        if (reason)
            EXPECT_EQ(got, QString::fromUtf8(reason)) << text;
        else
            EXPECT_EQ(got, std::nullopt) << text;
    }
}

TEST(LibraryLoading, NormalisationBringsOldShapesUpToDate) {
    const Doc doc = docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],
      "board":[{"id":"d1","trackId":"t","mode":"loop"},{"id":"d2","trackId":"t"},{"id":"d3","mode":"hold"}],
      "scenes":[{"id":"s1","name":"Old","icon":{"color":"#e4c345"},"channels":[
          {"id":"ch1","kind":"track","refId":"t9","volume":0.3,"loop":false},
          {"playlistId":"p7"}],"note":"kept"}],
      "categories":[{"id":"k","name":"New scene","trackIds":[]}],
      "surfaces":[{"id":"m","kind":"midi","name":"M","bindings":"bad"}]})");
    // A mode of "loop" and an absent mode both load as Overlap, while "hold" stays as it is.
    EXPECT_EQ((*doc->board)[0]->mode, PadMode::Overlap);
    EXPECT_EQ((*doc->board)[1]->mode, PadMode::Overlap);
    EXPECT_EQ((*doc->board)[2]->mode, PadMode::Hold);
    EXPECT_EQ((*doc->categories)[0]->color, QStringLiteral("#f87171"));
    // An absent port stays unset, and bindings of the wrong kind become an empty list instead of
    // failing the load.
    EXPECT_EQ((*doc->surfaces)[0]->port, std::nullopt);
    EXPECT_TRUE((*doc->surfaces)[0]->bindings->empty());

    const Scene& s = *(*doc->scenes)[0];
    EXPECT_EQ(s.lengthS, std::nullopt);
    ASSERT_EQ(s.lanes->size(), 2u);
    // An old channel becomes a lane holding one clip: id, volume and loop go to the lane, kind and
    // refId to the clip.
    const Lane& first = *(*s.lanes)[0];
    EXPECT_EQ(first.id, QStringLiteral("ch1"));
    EXPECT_EQ(first.volume, 0.3);
    EXPECT_EQ(first.loop, false);
    EXPECT_EQ((*first.clips)[0]->kind, QStringLiteral("track"));
    EXPECT_EQ((*first.clips)[0]->refId, QStringLiteral("t9"));
    const Lane& second = *(*s.lanes)[1];
    // This channel has only a playlistId, so the lane gets a new id, volume 0.8 and loop on, and
    // the clip is a playlist one starting at 0.
    EXPECT_EQ(second.id.size(), 8);
    EXPECT_EQ(second.volume, 0.8);
    EXPECT_EQ(second.loop, true);
    EXPECT_EQ((*second.clips)[0]->kind, QStringLiteral("playlist"));
    EXPECT_EQ((*second.clips)[0]->refId, QStringLiteral("p7"));
    EXPECT_EQ((*second.clips)[0]->at, 0);
    // Older files lack categories and surfaces altogether.
    const Doc bare = docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[]})");
    EXPECT_TRUE(bare->categories->empty());
    EXPECT_TRUE(bare->surfaces->empty());
}

TEST(LibraryLoading, WritesWhatItReadsWithUnknownFieldsKept) {
    // The literal has to match the writer's layout exactly: two-space indents, this key order and
    // no newline at the end. The lane has no volume or loop, so the test also fails if loading and
    // writing add defaults to a lane that is already in the present shape.
    const std::string file = R"({
  "version": 1,
  "roots": [
    {
      "id": "r-1",
      "path": "/m",
      "label": "mine"
    }
  ],
  "tracks": {
    "t-1": {
      "id": "t-1",
      "rootId": "r-1",
      "rel": "a.mp3",
      "name": "a.mp3",
      "title": "Ä \"quoted\"",
      "artist": "",
      "durationS": 61,
      "cover": null,
      "rating": [
        5,
        {}
      ]
    }
  },
  "playlists": [
    {
      "id": "p-1",
      "name": "P",
      "icon": {
        "image": "data:image/webp;base64,QQ=="
      },
      "trackIds": [
        "t-1",
        "gone"
      ],
      "loop": false,
      "crossfadeS": 0.5,
      "volume": 0.25,
      "pinned": true
    }
  ],
  "scenes": [
    {
      "id": "s",
      "name": "S",
      "icon": {
        "color": "#e4c345"
      },
      "lengthS": 12.5,
      "lanes": [
        {
          "id": "l",
          "name": "",
          "clips": []
        }
      ]
    }
  ],
  "board": [],
  "categories": [],
  "surfaces": [
    {
      "id": "m",
      "kind": "midi",
      "name": "M",
      "port": null,
      "bindings": [],
      "lit": 100
    }
  ],
  "theme": "kept too"
})";
    const Doc doc = docFromText(file);
    EXPECT_EQ(documentToJsonText(*doc), file);
    // Ids holding "-" load as they are.
    EXPECT_TRUE(doc->tracks->contains(QStringLiteral("t-1")));
    // A byte-order mark is skipped.
    EXPECT_EQ(documentToJsonText(*docFromText("\xEF\xBB\xBF" + file)), file);
    // The in-memory fields never reach the file.
    LibraryDocument withReport = *doc;
    withReport.removed = 3;
    withReport.dropped = UsageReport{3, {}, {}, 1};
    EXPECT_EQ(documentToJsonText(withReport), file);
}

TEST(LibraryLoading, NewDocumentLayout) {
    EXPECT_EQ(documentToJsonText(*emptyLibrary()), "{\n  \"version\": 1,\n  \"roots\": [],\n  \"tracks\": {},\n"
                                                   "  \"playlists\": [],\n  \"scenes\": [],\n  \"board\": [],\n"
                                                   "  \"categories\": [],\n  \"surfaces\": []\n}");
    const QString id = newId();
    // The length matches the id given above to a lane that came without one.
    EXPECT_EQ(id.size(), 8);
    for (QChar c : id)
        EXPECT_TRUE((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')));
}

namespace {

// Junk made from a valid document: every value swapped for another kind,
// truncations, deep nesting and absurd numbers.
json::value junkFor(const json::value& v, QRandomGenerator& rng, int depth) {
    // The numbers are chosen for their range: 1e308 is near the top of double, and
    // 18446744073709551615 is the largest unsigned 64-bit value, too big for a signed one.
    static const json::value kinds[] = {json::value(nullptr), json::value(true), json::value(-1),
                                        json::value(1e308),   json::value("x"),  json::value(json::array{}),
                                        json::value(json::object{}), json::value(18446744073709551615ull)};
    // About one value in six is replaced whole, the root included, so a round may hand the loader
    // a bare null or number in place of a document.
    if (rng.bounded(6) == 0)
        return kinds[rng.bounded(int(std::size(kinds)))];
    // Leaving out about one member in eight produces missing keys as well as wrong values.
    if (v.is_object()) {
        json::object o;
        for (const auto& kv : v.get_object())
            if (rng.bounded(8) != 0)
                o[kv.key()] = junkFor(kv.value(), rng, depth + 1);
        return o;
    }
    if (v.is_array()) {
        json::array a;
        for (const auto& item : v.get_array())
            a.push_back(junkFor(item, rng, depth + 1));
        // The loop wraps an empty array 500 times, giving 501 levels. The result is added as it
        // is, without passing through junkFor, and only to arrays near the top.
        if (depth < 4 && rng.bounded(10) == 0) {
            json::value deep = json::array{};
            for (int i = 0; i < 500; ++i)
                deep = json::array{deep};
            a.push_back(deep);
        }
        return a;
    }
    return v;
}

} // namespace

TEST(LibraryLoading, JunkGivesADocumentOrAReasonNeverACrash) {
    const auto base = parseJson(std::string_view(test::kFixtureJson));
    ASSERT_TRUE(base);
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    // An extra draw anywhere shifts all the later ones.
    QRandomGenerator rng(42);
    int documents = 0;
    for (int round = 0; round < 250; ++round) {
        std::string text = compactJson(junkFor(*base, rng, 0));
        // bounded leaves out its upper limit, so the + 1 lets the cut fall anywhere from 0, an
        // empty text, to the full length.
        if (round % 5 == 0)
            text.resize(std::size_t(rng.bounded(int(text.size()) + 1))); // torn file
        auto parsed = parseLibrary(QByteArray::fromStdString(text));
        if (auto* doc = std::get_if<Doc>(&parsed)) {
            ++documents;
            // Whatever loaded can be written and read back the same.
            const std::string written = documentToJsonText(**doc);
            // The comparison is with the first written text and not with the junk, because loading
            // may already have normalised what it read.
            auto again = parseLibrary(QByteArray::fromStdString(written));
            ASSERT_TRUE(std::holds_alternative<Doc>(again));
            EXPECT_EQ(documentToJsonText(*std::get<Doc>(again)), written);
        } else {
            EXPECT_FALSE(std::get<ParseFailure>(parsed).reason.isEmpty());
        }
    }
    // Without this the test would pass even if no round loaded and the round trip was never tried.
    EXPECT_GT(documents, 0);
}

TEST(LibraryLoading, APadNamedAsItsTrackSharesTheTitle) {
    const Doc doc = docFromText(R"({"version":1,"roots":[],"playlists":[],"scenes":[],
      "tracks":{"t":{"rootId":"r","rel":"a.ogg","name":"a.ogg","title":"Storm over the sea"}},
      "board":[{"id":"d1","trackId":"t","name":"Storm over the sea"},{"id":"d2","trackId":"t","name":"Storm"},
               {"id":"d3","trackId":"gone","name":"Storm over the sea"}]})");
    const QString& title = doc->tracks->find(QStringLiteral("t"))->title;
    const auto& board = *doc->board;
    ASSERT_EQ(board.size(), 3u);
    // Comparing constData compares addresses: a name equal to the title shares its buffer, so the
    // text is held once. The third pad has the same text, but its track is gone, so its name keeps
    // a buffer of its own.
    EXPECT_EQ(board[0]->name.constData(), title.constData());
    EXPECT_EQ(board[1]->name, QStringLiteral("Storm"));
    EXPECT_EQ(board[2]->name, title);
    EXPECT_NE(board[2]->name.constData(), title.constData());
}
