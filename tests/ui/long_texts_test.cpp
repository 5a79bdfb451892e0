// A library whose texts are far longer than anything the desk shows: a
// track title of 64 MB of text, used in a playlist, a scene's lane and a
// pad, and names of tens of thousands of characters. The desk opens and
// shows it at once, no text it shows or gives a screen reader is longer
// than a few thousand characters, showing and leaving its fields changes
// nothing, and the saved library keeps every text whole.

#include "desk_fixture.h"

#include "browser/library_browser.h"
#include "browser/row_model.h"
#include "library/library_edits.h"
#include "library/library_file.h"
#include "library/library_loading.h"
#include "widgets/plain_text.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

using namespace vorn;
using vorn::test::Desk;

namespace {

constexpr qsizetype kMostShown = 10000;

// Every text of the window longer than kMostShown, by where it was found:
// labels, buttons and fields, tooltips, accessible names, descriptions and
// values, and the rows of its lists.
QStringList overlongTexts(QWidget* window) {
    QStringList found;
    const auto check = [&](const QObject* where, const char* what, const QString& text) {
        if (text.size() > kMostShown)
            found << QStringLiteral("%1 (%2) %3: %4 characters")
                         .arg(where->objectName(), QLatin1String(where->metaObject()->className()),
                              QLatin1String(what))
                         .arg(text.size());
    };
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all) {
        check(w, "tooltip", w->toolTip());
        check(w, "accessible name", w->accessibleName());
        check(w, "accessible description", w->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(w))
            check(w, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(w, "text", button->text());
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            check(w, "text", field->text());
            check(w, "placeholder", field->placeholderText());
        }
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
            for (const auto t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                check(w, "accessible text", a->text(t));
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel& m = *view->model();
            for (int row = 0; row < m.rowCount(); ++row)
                for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)})
                    check(w, "row", m.data(m.index(row, 0), role).toString());
        }
    }
    return found;
}

// Focus given to the field and taken away again, as a Tab through it would.
void passThrough(QLineEdit* field) {
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    field->clearFocus();
    QCoreApplication::processEvents();
}

} // namespace

TEST(LongTexts, AHugeTitleIsShownCutAndSavedWhole) {
    QTemporaryDir data;
    Desk desk(data.path());

    // 64 MB of text, over many lines.
    const QString title = QStringLiteral("Storm over the sea,\n").repeated(64 * 1024 * 1024 / 20);
    const QString playlistName = QStringLiteral("Long evening ").repeated(3000);
    const QString padName = QStringLiteral("Thunder ").repeated(5000);
    const QString sceneName = QStringLiteral("Harbour at night ").repeated(2500);
    const QString categoryName = QStringLiteral("Weather ").repeated(5000); // past a field's 32767
    Doc doc = withDoc(desk.lib(), [&](LibraryDocument& d) {
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(std::vector<Ptr<Root>>{
            std::make_shared<const Root>(Root{QStringLiteral("r"), QStringLiteral("/music"), {}})});
        std::vector<Ptr<Track>> tracks;
        for (const char* id : {"t0", "t1"})
            tracks.push_back(std::make_shared<const Track>(
                Track{QString::fromLatin1(id), QStringLiteral("r"), QString::fromLatin1(id) + QStringLiteral(".ogg"),
                      QString::fromLatin1(id) + QStringLiteral(".ogg"),
                      id == std::string_view("t0") ? title : QStringLiteral("Gulls"), {}, 60.0, {}, {}, {}}));
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });
    const QString huge = QStringLiteral("t0");
    doc = addPlaylist(doc, playlistName);
    const QString playlistId = doc->playlists->back()->id;
    doc = updatePlaylist(doc, playlistId, {.trackIds = QStringList{huge, QStringLiteral("t1")}});
    doc = addScene(doc, sceneName);
    const QString sceneId = doc->scenes->back()->id;
    doc = addLane(doc, sceneId, NewClip{QStringLiteral("track"), huge, 0.0});
    doc = addLane(doc, sceneId, NewClip{QStringLiteral("playlist"), playlistId, 0.0});
    doc = makePad(doc, huge);
    doc = makePad(doc, QStringLiteral("t1"));
    doc = updatePad(doc, doc->board->back()->id, {.name = padName});
    doc = addCategory(doc, categoryName, {huge});
    const QString categoryId = doc->categories->back()->id;
    desk.store->setLib(doc);
    const Doc shown = desk.lib();

    desk.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(desk.window->grab().isNull());
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());

    // The row of the huge title with its buttons, the category chosen, and
    // the menus that name them.
    auto* browser = desk.window->findChild<LibraryBrowser*>();
    ASSERT_NE(browser, nullptr);
    int row = -1;
    for (int i = 0; i < browser->model().rowCount() && row < 0; ++i)
        if (browser->model().data(browser->model().index(i), Qt::DisplayRole).toString().startsWith(u"Storm"))
            row = i;
    ASSERT_GE(row, 0);
    desk.edits().select(QStringLiteral("playlist"), playlistId); // the add-to target
    browser->list()->setCurrentIndex(browser->model().index(row));
    browser->openTrackMenu(row, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());
    browser->chooseCategory(categoryId);
    browser->openCategoryMenu();
    QCoreApplication::processEvents();
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());
    browser->chooseCategory({});

    // The playlist and the scene open in the inspector and the timeline; a
    // Tab through their name fields renames nothing.
    passThrough(desk.window->findChild<QLineEdit*>(QStringLiteral("playlistNameField")));
    EXPECT_FALSE(desk.window->grab().isNull());
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());
    desk.edits().select(QStringLiteral("scene"), sceneId);
    QCoreApplication::processEvents();
    passThrough(desk.window->findChild<QLineEdit*>(QStringLiteral("sceneName")));
    for (QLineEdit* lane : desk.window->findChildren<QLineEdit*>(QStringLiteral("laneName")))
        passThrough(lane);
    EXPECT_FALSE(desk.window->grab().isNull());
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());

    // The categories in the settings, their name field passed through.
    desk.window->setRoute(QStringLiteral("/settings"));
    QCoreApplication::processEvents();
    const auto names = desk.window->findChildren<QLineEdit*>(QStringLiteral("categoryName"));
    ASSERT_EQ(names.size(), 1);
    passThrough(names.front());
    EXPECT_THAT(overlongTexts(desk.window.get()), testing::IsEmpty());

    // Showing changed nothing: the document is the one set.
    EXPECT_EQ(desk.lib(), shown);

    // Saved, every text is whole in the file.
    const auto before = desk.store->state().savedAt;
    desk.store->saveNow();
    ASSERT_TRUE(test::runUntil([&] { return desk.store->state().savedAt != before; }));
    QFile file(desk.store->files()->workingFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = parseLibrary(file.readAll());
    file.close();
    ASSERT_TRUE(std::holds_alternative<Doc>(saved));
    const Doc& back = std::get<Doc>(saved);
    // The file keeps each text as the document had it, not as it was shown
    // (compared as truth values: a failure would print 64 MB).
    ASSERT_NE(back->tracks->find(huge), nullptr);
    EXPECT_EQ(back->tracks->find(huge)->title.size(), title.size());
    EXPECT_TRUE(back->tracks->find(huge)->title == title);
    EXPECT_TRUE(findById(back->playlists, playlistId)->name == findById(shown->playlists, playlistId)->name);
    EXPECT_TRUE(findById(back->scenes, sceneId)->name == findById(shown->scenes, sceneId)->name);
    EXPECT_TRUE(back->board->front()->name == title);
    EXPECT_TRUE(back->board->back()->name == padName);
    EXPECT_TRUE(back->categories->back()->name == shown->categories->back()->name);
    EXPECT_GT(back->categories->back()->name.size(), 32767);
}
