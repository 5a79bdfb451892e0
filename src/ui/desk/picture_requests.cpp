/*
 * Finds picture files in a drop or asks for one in a dialog, then has them read on Qt's thread
 * pool. The dialog and the media type of a dropped file are settled on the calling thread; only
 * the reading runs in the task. Results of both kinds, as well as a dismissed dialog, come back as
 * a future of PictureResult.
 */
#include "desk/picture_requests.h"

#include "desk/library_dialogs.h"

#include <QFileDialog>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

namespace {

// The file's contents are not read. A name with no known extension gets Qt's default type, which
// is returned here as an empty string.
QString mediaTypeOf(const QString& path) {
    // The type a file manager would give it, by its name.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

// Moves the two-way result into the three-way PictureResult. If it holds no string it must hold a
// Problem, so the std::get cannot throw.
PictureResult toResult(std::variant<QString, Problem> r) {
    if (auto* url = std::get_if<QString>(&r))
        return *url;
    return std::get<Problem>(r);
}

} // namespace

bool hasDroppedFiles(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    const auto urls = data->urls();
    // One local file among the URLs is enough; a drag with nothing but web links does not count.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

std::optional<QString> droppedPicture(const QMimeData* data) {
    if (!data)
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (isPicture(path, mediaTypeOf(path)))
            return path;
    }
    return std::nullopt;
}

QString picturesFilter() { return QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"); }

std::optional<QString> askPicturePath(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), dialogFolder(), picturesFilter());
    if (path.isEmpty())
        return std::nullopt;
    // The folder is shared with the library dialogs, so the next of those opens here too.
    rememberDialogFolder(path);
    return path;
}

QFuture<PictureResult> pictureFromChosenFile(const QString& path) {
    // The path is captured by value, because the task can run after the caller's string is gone.
    return QtConcurrent::run([path] { return toResult(iconPictureFromFile(path, pictureMediaType(path))); });
}

QFuture<PictureResult> pictureFromDialog(QWidget* parent) {
    const auto path = askPicturePath(parent);
    // A default PictureResult holds std::monostate, so a caller handles a dismissal through the
    // same future as a picture.
    if (!path)
        return QtFuture::makeReadyFuture(PictureResult{});
    return pictureFromChosenFile(*path);
}

QFuture<PictureResult> pictureFromDrop(const QString& path) {
    const QString mediaType = mediaTypeOf(path);
    return QtConcurrent::run([path, mediaType] { return toResult(iconPictureFromFile(path, mediaType)); });
}

} // namespace vorn
