#pragma once

// Icon pictures from a file dialog or from files dropped on a tile. The
// dialog runs on the GUI thread; reading and encoding the picture runs on
// the worker pool and the result comes back as a future.

#include "library/pictures.h"

#include <QFuture>

#include <variant>

class QMimeData;
class QWidget;

namespace vorn {

// Nothing (a dismissed dialog), a data URL, or the picture error.
using PictureResult = std::variant<std::monostate, QString, LibraryError>;

// The drag carries files.
bool hasDroppedFiles(const QMimeData* data);
// The first dropped local file that is a picture, or nothing.
std::optional<QString> droppedPicture(const QMimeData* data);

// "Pictures (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"
QString picturesFilter();
QFuture<PictureResult> pictureFromDialog(QWidget* parent);
QFuture<PictureResult> pictureFromDrop(const QString& path);

} // namespace vorn
