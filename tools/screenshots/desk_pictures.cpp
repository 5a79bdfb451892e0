/*
 * Puts the demonstration desk into the state a picture needs, grabs it as an image and encodes it
 * as PNG. grabView drives the live window through its own edits, route and widgets, so each call
 * changes shared state and must undo it before the next picture. Events are drained between these
 * steps because the widgets may finish their updates only in the event loop. savePicture works on
 * the finished image alone and needs no desk.
 */
#include "desk_pictures.h"

#include "demo_desk.h"

#include "browser/library_browser.h"
#include "browser/row_model.h"
#include "pads/pad_board.h"
#include "style/theme.h"
#include "transport/transport_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace vorn::shots {

namespace {

// Climbs from the parent, so a scroll area passed as w is not its own answer. Null comes back for
// a null w or when no ancestor scrolls, and callers test for it.
QScrollArea* scrollAreaAround(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area;
    return nullptr;
}

// The last pass handles events raised while the posted ones were delivered. The desk's virtual
// time does not move here.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the low quality number costs no pixels: it asks for stronger compression
    // and a smaller file.
    image.save(&buffer, "PNG", 9);
    return bytes;
}

} // namespace

const std::vector<ViewPicture>& viewPictures() {
    static const std::vector<ViewPicture> all{
        {View::Desk, "desk"},           {View::Browser, "browser"}, {View::Playlist, "playlist"},
        {View::Timeline, "timeline"},   {View::Pads, "pads"},       {View::Transport, "transport"},
        {View::Banner, "banner"},       {View::Settings, "settings"},
    };
    return all;
}

QImage grabView(DemoDesk& desk, View view, const QString& themeId, QSize size) {
    MainWindow& window = desk.window();
    DocumentEdits& actions = window.edits();
    const DemoIds& ids = desk.ids();
    applyTheme(themeId);
    window.resize(size);
    auto* browser = window.findChild<LibraryBrowser*>();
    QScrollArea* deskArea = scrollAreaAround(window.pads());
    // Nothing holds the focus (the window gives its first control, the skip
    // link, the focus as it opens, and that link shows only then).
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();

    switch (view) {
    case View::Desk:
    case View::Transport:
        break;
    case View::Browser:
        if (browser) {
            // A search typed, and the previewed track current, with its buttons.
            browser->searchField()->setText(QStringLiteral("thunder"));
            // The rows are read only after the search has had its events handled. The loop below
            // does not stop at a match, so with several rows for the track the last becomes
            // current.
            settle();
            for (int i = 0; i < browser->model().rowCount(); ++i)
                if (const BrowserRow* row = browser->model().row(i); row && row->track
                    && row->track->id == ids.previewed) {
                    browser->list()->setFocus(Qt::TabFocusReason);
                    browser->list()->setCurrentIndex(browser->model().index(i));
                }
        }
        break;
    case View::Playlist:
        actions.select(QStringLiteral("playlist"), ids.battle);
        break;
    case View::Timeline:
        actions.select(QStringLiteral("scene"), ids.camp);
        break;
    case View::Pads:
        if (deskArea)
            deskArea->ensureWidgetVisible(window.pads(), 0, 40);
        if (PadKey* key = window.pads()->keys().empty() ? nullptr : window.pads()->keys().front())
            key->setFocus(Qt::TabFocusReason);
        break;
    case View::Banner:
        desk.showMissingFile();
        break;
    case View::Settings:
        window.setRoute(QStringLiteral("/settings"));
        break;
    }
    settle();
    QImage picture;
    if (view == View::Transport)
        picture = window.transport()->grab().toImage();
    else
        picture = window.grab().toImage();

    // Back to the plain desk for the next picture.
    switch (view) {
    case View::Browser:
        if (browser)
            browser->searchField()->clear();
        break;
    case View::Banner:
        desk.dismissProblems();
        break;
    case View::Settings:
        window.setRoute(QStringLiteral("/"));
        break;
    default:
        break;
    }
    // Undoes the selection made for the playlist and timeline views, which is why they have no
    // case above.
    actions.clearSelection();
    if (deskArea)
        deskArea->verticalScrollBar()->setValue(0);
    settle();
    return picture;
}

qint64 savePicture(const QImage& picture, const QString& path) {
    QByteArray bytes = pngBytes(picture);
    // The limit is 307200 bytes: a picture of exactly that size keeps its full colours, one of
    // 307201 is reduced. The second result is not measured here; the caller compares the returned
    // size.
    if (bytes.size() > kMaxPictureBytes)
        bytes = pngBytes(picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    return bytes.size();
}

} // namespace vorn::shots
