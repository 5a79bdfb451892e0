#pragma once

// Icon pictures from a file dialog or from files dropped on a tile. The
// dialog is asked here, on the GUI thread; the picture is then read and
// encoded by the library's picture functions on the worker pool, and the
// result comes back as a future.

#include "library/pictures.h"

#include <QFuture>

#include <variant>

class QMimeData;
class QWidget;

namespace vorn {

// Nothing (a dismissed dialog), a data URL, or the picture error.
using PictureResult = std::variant<std::monostate, QString, Problem>;

// The drag carries files.
bool hasDroppedFiles(const QMimeData* data);
// The first dropped local file that is a picture, or nothing.
std::optional<QString> droppedPicture(const QMimeData* data);

// "Pictures (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"
QString picturesFilter();
// The picture file the user chose, or nothing when the dialog was dismissed.
std::optional<QString> askPicturePath(QWidget* parent);
// A chosen file, taken with the media type of its extension.
QFuture<PictureResult> pictureFromChosenFile(const QString& path);
// Asks, then pictureFromChosenFile; a dismissed dialog yields nothing.
QFuture<PictureResult> pictureFromDialog(QWidget* parent);
// A dropped file, with the media type the system gives its name.
QFuture<PictureResult> pictureFromDrop(const QString& path);

} // namespace vorn
