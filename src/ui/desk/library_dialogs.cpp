/*
 * Asks for a path in a modal Qt dialog and passes it to the store's matching operation. The store
 * is checked before the dialog opens and the answer after it, so a dismissed dialog leaves the
 * store untouched.
 */
#include "desk/library_dialogs.h"

#include "library/library_store.h"
#include "desk/picture_requests.h"

#include <QDir>
#include <QFileDialog>

namespace vorn {

namespace {

// Qt returns an empty string for a dismissed dialog and separates folders with forward slashes. On
// Windows "C:/sets/a.json" therefore leaves here with backslashes.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

bool takesFiles(const LibraryStore& store) { return store.insideHost() && store.lib(); }

} // namespace

QString libraryFilter() { return QStringLiteral("Vorn library (*.vorn.json *.json)"); }

std::optional<QString> askSaveLibraryPath(QWidget* parent) {
    // The default name has no folder, so it only fills in the name field.
    return chosen(QFileDialog::getSaveFileName(parent, QString(), defaultLibraryFileName(), libraryFilter()));
}

std::optional<QString> askOpenLibraryPath(QWidget* parent) {
    return chosen(QFileDialog::getOpenFileName(parent, QString(), QString(), libraryFilter()));
}

std::optional<QString> askFolder(QWidget* parent) { return chosen(QFileDialog::getExistingDirectory(parent)); }

std::optional<QString> NativeDialogs::picturePath(QWidget* parent) { return askPicturePath(parent); }

void saveLibraryAs(QWidget* parent, LibraryStore& store) {
    if (!takesFiles(store))
        return;
    if (const auto path = askSaveLibraryPath(parent))
        store.saveAs(*path);
}

void openLibraryFile(QWidget* parent, LibraryStore& store) {
    if (!takesFiles(store))
        return;
    if (const auto path = askOpenLibraryPath(parent))
        store.openFile(*path);
}

void addLibraryFolder(QWidget* parent, LibraryStore& store) {
    if (!takesFiles(store))
        return;
    if (const auto path = askFolder(parent))
        store.addFolder(*path);
}

} // namespace vorn
