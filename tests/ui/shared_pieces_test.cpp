// The pieces every view shares: problem reports, drag payloads, the sheet,
// the confirm button, the section header and plain-text labels.

#include "support/drag_events.h"

#include "desk/library_dialogs.h"
#include "widgets/confirm_button.h"
#include "widgets/drag.h"
#include "widgets/plain_text.h"
#include "widgets/problem_report.h"
#include "widgets/section_header.h"
#include "widgets/sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vorn;

namespace {

// Sends the press and its release directly to w, synchronously, so the effects can be checked on
// the next line. A press that w ignores still travels up its parents, as a real key would. The
// release goes to w even when the press has moved the focus elsewhere.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &up);
}

// The parse result is dereferenced unchecked, so pass only literals known to be valid JSON.
json::value js(const char* text) { return *parseJson(std::string_view(text)); }

} // namespace

TEST(ProblemReport, DescribesByTheReasonTable) {
    const QString saveHint = QStringLiteral("Check that the disk is not full and the folder is not read-only. Nothing "
                                            "was lost. The current state is still in memory.");
    // The descriptions are computed while the table is built. Rows 0 and 3 are read again by index
    // after the loop, so a new row belongs at the end.
    const struct {
        const char* name;
        ProblemDescription got;
        const char* title;
        // nullopt means that no detail is shown at all, which is not equal to an empty string.
        std::optional<QString> detail;
    } cases[] = {
        {"a save failure shows only the table's words",
         describeProblem(Problem{ProblemReason::SaveFailed, QStringLiteral("disk on fire"), QStringLiteral("EIO")}),
         "Could not save", std::nullopt},
        {"an error without a reason shows its message",
         describeProblem(Problem{ProblemReason::Unknown, QStringLiteral("boom"), {}}), "Something went wrong",
         QStringLiteral("boom")},
        {"a reason given alone", describeProblem(QStringView(u"file-missing")), "A file is missing", std::nullopt},
        {"an object with that reason", describeProblem(js(R"({"reason":"file-missing","message":"x"})")),
         "A file is missing", std::nullopt},
        {"a reason that is no key of the table", describeProblem(js(R"({"reason":"gremlins","message":"boom"})")),
         "Something went wrong", QStringLiteral("boom")},
        {"an object's own detail", describeProblem(js(R"({"reason":"tracks-gone","detail":"2 files"})")),
         "Some tracks are gone from disk", QStringLiteral("2 files")},
        {"the detail laid over", describeProblem(QStringView(u"tracks-gone"), {.detail = QStringLiteral("2 files")}),
         "Some tracks are gone from disk", QStringLiteral("2 files")},
        {"a text that is no reason", describeProblem(QStringView(u"nonsense")), "Something went wrong", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.title, QString::fromLatin1(c.title)) << c.name;
        EXPECT_EQ(c.got.detail, c.detail) << c.name;
    }
    EXPECT_EQ(cases[0].got.hint, saveHint);
    // Compares the whole description, hint included: the bare reason and the object with message
    // "x" must come out the same, so the message is dropped once the reason is known.
    EXPECT_EQ(describeProblem(QStringView(u"file-missing")), cases[3].got);
    EXPECT_EQ(reasonOf(std::nullopt), ProblemReason::Unknown);
    EXPECT_EQ(reasonOf(js("42")), ProblemReason::Unknown);
    // The inner quotes make this a JSON string, so a reason may come as a plain string value as
    // well as inside an object.
    EXPECT_EQ(reasonOf(js(R"("load-corrupt")")), ProblemReason::LoadCorrupt);
}

TEST(ProblemReport, ShowsTheDetailInParenthesesAsPlainText) {
    ProblemReport report;
    report.showProblem(describeProblem(QStringView(u"tracks-gone"),
                                       {.detail = QStringLiteral("2 files no longer on disk")}));
    EXPECT_EQ(report.titleText(), QStringLiteral("Some tracks are gone from disk"));
    // The detail was passed bare, so the parentheses are added by the report, after the hint's
    // last sentence.
    EXPECT_TRUE(report.lineText().endsWith(QStringLiteral("add it again at its new place. (2 files no longer on disk)")));
    EXPECT_EQ(report.focusPolicy(), Qt::NoFocus);

    // The same widget is used again, so the second problem has to replace the first. Its text
    // comes from a message, which may hold anything.
    report.showProblem(describeProblem(Problem{ProblemReason::Unknown, QStringLiteral("<img src=x>Storm"), {}}));
    const auto* line = report.findChild<QLabel*>(QStringLiteral("problemLine"));
    // text() returns the label's source, so the entities prove that the markup was escaped before
    // it got there. The label is found by its object name, which must stay "problemLine".
    EXPECT_TRUE(line->text().contains(QStringLiteral("(&lt;img src=x&gt;Storm)"))) << line->text().toStdString();
    EXPECT_FALSE(line->text().contains(QStringLiteral("<img")));
}

TEST(Drag, PayloadsGoAndComeBackAndJunkIsRefused) {
    for (const DragPayload& p : {DragPayload::track(QStringLiteral("t1")), DragPayload::playlist(QStringLiteral("p1")),
                                 DragPayload::pad(QStringLiteral("d1"), QStringLiteral("t2")),
                                 DragPayload::playlistItem(QStringLiteral("p1"), 3, QStringLiteral("t3"))})
        EXPECT_EQ(payloadFromText(payloadText(p)), p) << payloadText(p).toStdString();
    // JSON has a single number type, so 2.0 counts as the whole number 2, whereas 1.5 below is
    // refused.
    EXPECT_EQ(payloadFromText(R"({"kind":"pl-item","playlistId":"p","index":2.0,"trackId":"t"})")->index, 2);

    // In order: text that is not JSON, JSON that is not an object, a missing or mistyped id, an
    // unknown or mistyped kind, a pad without its second id, and bad indexes. 1e300 is a whole
    // number too, so a test for fractions alone would let it through; it needs a range check
    // before any conversion to int, which would be undefined for it.
    for (const char* junk : {"", "not json", "[]", "null", R"({"kind":"track"})", R"({"kind":"track","id":5})",
                             R"({"kind":"spell","id":"x"})", R"({"kind":7,"id":"x"})", R"({"kind":"pad","id":"d"})",
                             R"({"kind":"pl-item","playlistId":"p","index":-1,"trackId":"t"})",
                             R"({"kind":"pl-item","playlistId":"p","index":1.5,"trackId":"t"})",
                             R"({"kind":"pl-item","playlistId":"p","index":"1","trackId":"t"})",
                             R"({"kind":"pl-item","playlistId":"p","index":1e300,"trackId":"t"})"})
        EXPECT_FALSE(payloadFromText(QByteArray(junk))) << junk;
}

namespace {
// A list target that takes tracks and playlist rows, as views will.
class TrackTarget : public QWidget {
public:
    // Qt offers drags only to widgets that have this set.
    TrackTarget() { setAcceptDrops(true); }
    std::vector<DragPayload> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { acceptDrag(e, {"track", "pl-item"}); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptDrag(e, {"track", "pl-item"}); }
    // The payload is read again at the drop rather than kept from the enter event. A refused drop
    // gives an empty result and records nothing.
    void dropEvent(QDropEvent* e) override {
        if (auto p = acceptDrag(e, {"track", "pl-item"}))
            dropped.push_back(*p);
    }
};
} // namespace

TEST(Drag, TargetsTakeOnlyTheirKindsWithTheRightEffect) {
    TrackTarget target;
    auto out = test::dragOnto(&target, kDragMime, payloadText(DragPayload::track(QStringLiteral("t1"))));
    EXPECT_TRUE(out.dropAccepted);
    EXPECT_EQ(out.action, Qt::CopyAction);
    // A playlist row is moved, whereas a track is copied; the kind of payload decides the effect.
    out = test::dragOnto(&target, kDragMime,
                         payloadText(DragPayload::playlistItem(QStringLiteral("p"), 0, QStringLiteral("t"))));
    EXPECT_EQ(out.action, Qt::MoveAction);
    // A well-formed payload, but pad is not among the kinds this target names.
    EXPECT_FALSE(test::dragOnto(&target, kDragMime, payloadText(DragPayload::pad(QStringLiteral("d"), {}))).enterAccepted);
    // The kind is right but the id is an array, so the payload fails to parse before its kind can
    // matter.
    EXPECT_FALSE(test::dragOnto(&target, kDragMime, QByteArray("{\"kind\":\"track\",\"id\":[]}")).enterAccepted);
    // Good JSON under another MIME type: text dragged in from elsewhere must not pass for a
    // payload.
    EXPECT_FALSE(test::dragOnto(&target, "text/plain", QByteArray(R"({"kind":"track","id":"t1"})")).enterAccepted);
    // Of the five drags only the track and the playlist row landed. This is an ASSERT because the
    // next line indexes the vector.
    ASSERT_EQ(target.dropped.size(), 2u);
    EXPECT_EQ(target.dropped[0].id, QStringLiteral("t1"));

    // Ctrl+V reads the clipboard through the same check.
    copyPayload(DragPayload::track(QStringLiteral("t9")));
    EXPECT_EQ(pastedPayload(), DragPayload::track(QStringLiteral("t9")));

    // The row runs from y 100 to 128, so its middle is 114. A drop at 110 goes before row 4 and
    // gives 4; one at 120 goes after it and gives 5.
    const QRectF row(0, 100, 200, 28);
    EXPECT_EQ(dropIndex(QPointF(5, 110), row, 4), 4);
    EXPECT_EQ(dropIndex(QPointF(5, 120), row, 4), 5);
}

TEST(Sheet, ClosesOnEscapeOrTheBackdropAndKeepsTabInside) {
    QWidget window;
    window.resize(900, 700);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
    // Declared after its parent window, so it is destroyed first and leaves the window's child
    // list. In the other order the window would delete an object on the stack.
    Sheet sheet(QStringLiteral("About"), &window);
    auto* a = new QPushButton(QStringLiteral("A"));
    auto* b = new QPushButton(QStringLiteral("B"));
    sheet.body()->addWidget(a);
    sheet.body()->addWidget(b);
    window.show();
    QApplication::setActiveWindow(&window);
    // Gives the sheet a focus to remember; close() has to bring it back here.
    behind->setFocus();
    int closes = 0;
    QObject::connect(&sheet, &Sheet::closeRequested, [&] { ++closes; });

    sheet.open();
    EXPECT_EQ(sheet.panel()->width(), Sheet::kDefaultWidth);
    EXPECT_EQ(window.focusWidget(), a);
    // Five steps go past the two body buttons, so without a hold on the focus Tab could reach the
    // button behind, which is in the same window.
    for (int i = 0; i < 5; ++i) {
        press(window.focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(sheet.panel()->isAncestorOf(window.focusWidget())) << i;
    }
    // Qt reports Shift+Tab as its own key, Key_Backtab, so it has to be held inside separately.
    press(window.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(sheet.panel()->isAncestorOf(window.focusWidget()));

    press(window.focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    // The event goes to the sheet itself even when the point lies over the panel, so the sheet
    // must tell panel from backdrop by position.
    const auto click = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), sheet.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sheet, &e);
    };
    click(sheet.panel()->geometry().center());
    EXPECT_EQ(closes, 1); // a press on the panel is no press on the backdrop
    click(QPoint(3, 3));
    EXPECT_EQ(closes, 2);

    // The signal is only a request: two have been counted and the sheet is still open until its
    // owner calls close().
    sheet.close();
    EXPECT_EQ(window.focusWidget(), behind);

    // A narrow window: 21 px of room at either side.
    window.resize(400, 300);
    sheet.open();
    // With the default width too wide for this window, the panel shrinks to 400 - 2 * 21 = 358.
    EXPECT_EQ(sheet.panel()->width(), 400 - 2 * Sheet::kMargin);
}

TEST(ConfirmButton, AsksInPlaceAndEscapeClosesOnlyTheQuestion) {
    QWidget outer;
    auto* column = new QVBoxLayout(&outer);
    auto* confirm = new ConfirmButton(QStringLiteral("Delete scene"), QStringLiteral("Delete this scene?"));
    auto* other = new QPushButton(QStringLiteral("Other"));
    column->addWidget(confirm);
    column->addWidget(other);
    outer.show();
    // Focus events reach only widgets in the active window, and the question relies on them to
    // notice that the focus has left.
    QApplication::setActiveWindow(&outer);
    int confirmed = 0;
    QObject::connect(confirm, &ConfirmButton::confirmed, [&] { ++confirmed; });

    EXPECT_EQ(confirm->button()->accessibleName(), QStringLiteral("Delete scene"));
    EXPECT_EQ(confirm->button()->size(), QSize(28, 28));
    confirm->button()->click();
    ASSERT_TRUE(confirm->isAsking());
    EXPECT_EQ(outer.focusWidget(), confirm->verbButton());
    EXPECT_EQ(confirm->verbButton()->text(), QStringLiteral("Delete"));

    // Built by hand instead of through press(), because the accepted flag is read afterwards. An
    // ignored Escape would go on to the parents, where a surrounding sheet would take it as its
    // own request to close.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(confirm->verbButton(), &escape);
    EXPECT_TRUE(escape.isAccepted()); // it goes no further
    EXPECT_FALSE(confirm->isAsking());
    EXPECT_EQ(outer.focusWidget(), confirm->button());

    confirm->button()->click();
    other->setFocus();
    EXPECT_FALSE(confirm->isAsking()); // the focus left the group
    confirm->button()->click();
    confirm->cancelButton()->click();
    EXPECT_FALSE(confirm->isAsking());
    // Escape, loss of focus and Cancel have each ended a question by now, and none of them may
    // count as a yes.
    EXPECT_EQ(confirmed, 0);
    confirm->button()->click();
    confirm->verbButton()->click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(confirm->isAsking());
}

TEST(SectionHeader, ShowsTheSummaryOnlyWhenFoldedAndActionsOnlyWhenOpen) {
    SectionHeader header(QStringLiteral("scenes"), QStringLiteral("Scenes"), QStringLiteral("One press"), true);
    auto* action = new QPushButton(QStringLiteral("New scene"));
    header.addAction(action);
    header.setSummary(QStringLiteral("2 scenes, 1 playing"));
    // isVisible() is true only once the parents are shown too, so the checks on the action need
    // this first.
    header.show();
    int toggles = 0;
    QObject::connect(&header, &SectionHeader::toggleRequested, [&] { ++toggles; });
    EXPECT_EQ(header.sideText(), QStringLiteral("One press"));
    EXPECT_TRUE(action->isVisible());
    header.toggleButton()->click();
    EXPECT_EQ(toggles, 1);
    // The click above only asks; the folding is done here by the caller, as an owner would do in
    // answer to toggleRequested.
    header.setCollapsed(true);
    EXPECT_EQ(header.sideText(), QStringLiteral("2 scenes, 1 playing"));
    EXPECT_FALSE(action->isVisible());
    // Still folded, but with no summary to show the header falls back to its note instead of
    // leaving the side empty.
    header.setSummary({});
    EXPECT_EQ(header.sideText(), QStringLiteral("One press"));
}

TEST(PlainText, MarkupReadsLiterallyAndLongNamesNeverWiden) {
    const QString markup = QStringLiteral("<img src=\"file:///etc/x.png\">Storm & <b>rain</b>");
    ElidedLabel label(markup);
    label.resize(2000, 20);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), markup);
    EXPECT_EQ(label.accessibleName(), markup);
    const QString tip = tooltipText(markup);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img")));
    // Qt guesses a tooltip's format from its text. Were this one taken for plain, the reader would
    // see the entities themselves instead of the characters they stand for.
    EXPECT_TRUE(Qt::mightBeRichText(tip)); // shown as escaped text, never as the raw markup

    // One unbroken word of 10000 letters, and 2500 characters of right-to-left text with spaces,
    // so neither word breaks nor direction can be relied on for the cut.
    const QString longName(10000, QLatin1Char('w'));
    const QString rtl = QString::fromUtf8("\u05e1\u05e2\u05e8\u05d4 ").repeated(500);
    for (const QString& name : {longName, rtl}) {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* l = new ElidedLabel(name);
        layout->addWidget(l);
        EXPECT_LE(row.sizeHint().width(), 500);
        // The margins alone make up the minimum, so the label itself asks for no width and a long
        // name can't keep a window from shrinking.
        EXPECT_EQ(row.minimumSizeHint().width(), layout->contentsMargins().left() + layout->contentsMargins().right());
        row.resize(300, 30);
        row.show();
        EXPECT_TRUE(l->isCut());
        // The label holds the shortened string itself, not the full name clipped while painting.
        EXPECT_LT(l->text().size(), 200);
        EXPECT_FALSE(l->toolTip().isEmpty());
    }

    // Allowed two lines, a status breaks between words and is cut only on the second.
    ElidedLabel two(QStringLiteral("Autosaves after every change"));
    two.setMaxLines(2);
    const int whole = two.fontMetrics().horizontalAdvance(two.fullText());
    // Two thirds of the full width is too narrow for one line, but two such lines offer four
    // thirds, which leaves slack for breaking at a space.
    two.resize(whole * 2 / 3, 40);
    two.show();
    EXPECT_FALSE(two.isCut());
    EXPECT_EQ(two.text().count(QLatin1Char('\n')), 1);
    // simplified() turns the line break back into a space, so equality shows that no character was
    // lost.
    EXPECT_EQ(two.text().simplified(), two.fullText());
    EXPECT_TRUE(two.toolTip().isEmpty());
    // Two lines of a quarter each hold about half the text, so the second must end in an ellipsis
    // and the tooltip must carry the rest.
    two.resize(whole / 4, 40);
    EXPECT_TRUE(two.isCut());
    EXPECT_TRUE(two.text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(two.toolTip().isEmpty());
}

TEST(FileDialogs, OpenInTheLastFolderUsedElseTheMusicFolder) {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Works out the fallback for the machine at hand: a music folder may be unnamed or not exist,
    // and then home is used.
    const QString first = !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("maps"));
    ASSERT_TRUE(QDir().mkpath(sub));
    rememberDialogFolder(QStringLiteral("/nonexistent-vorn-folder/x.json"));
    EXPECT_EQ(dialogFolder(), first); // a folder that is not there: the music folder
    // The file itself is never created; only its folder has to exist.
    rememberDialogFolder(dir.filePath(QStringLiteral("library.vorn.json")));
    EXPECT_EQ(dialogFolder(), QFileInfo(dir.path()).absoluteFilePath()); // a file chosen: its folder
    // This path exists, thanks to mkpath above, so it can be recognised as a folder and is not cut
    // back to its parent.
    rememberDialogFolder(sub);
    EXPECT_EQ(dialogFolder(), QFileInfo(sub).absoluteFilePath()); // a folder chosen: that folder
}
