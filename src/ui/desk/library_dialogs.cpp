/*
 * Opens the native file dialogs and hands a chosen path on to the store. The three library dialogs
 * start from dialogFolder() and pass their result through chosen(), which turns a dismissed dialog
 * into nothing and records the folder for the next one. That folder is kept in one static shared
 * with the picture dialog, and it lasts only as long as the program runs.
 */
#include "desk/library_dialogs.h"

#include "library/library_store.h"
#include "desk/picture_requests.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorn {

namespace {

// Qt's dialogs return an empty string when dismissed, so a cancelled dialog leaves the remembered
// folder as it was.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    rememberDialogFolder(path);
    return QDir::toNativeSeparators(path);
}

QString& lastDialogFolder() {
    static QString folder;
    return folder;
}

bool takesFiles(const LibraryStore& store) { return store.insideHost() && store.lib(); }

} // namespace

QString dialogFolder() {
    // The folder is checked again on every call, since it may have been deleted or unmounted after
    // it was remembered.
    if (const QString& last = lastDialogFolder(); !last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
}

void rememberDialogFolder(const QString& chosenPath) {
    const QFileInfo info(chosenPath);
    // Choosing /a/b/x.json remembers /a/b, while choosing the folder /a/b remembers /a/b itself. A
    // file about to be saved need not exist yet; it is no folder, so its parent is taken.
    lastDialogFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString libraryFilter() { return QStringLiteral("Vorn library (*.vorn.json *.json)"); }

std::optional<QString> askSaveLibraryPath(QWidget* parent) {
    return chosen(QFileDialog::getSaveFileName(parent, QString(), QDir(dialogFolder()).filePath(defaultLibraryFileName()),
                                               libraryFilter()));
}

std::optional<QString> askOpenLibraryPath(QWidget* parent) {
    return chosen(QFileDialog::getOpenFileName(parent, QString(), dialogFolder(), libraryFilter()));
}

std::optional<QString> askFolder(QWidget* parent) {
    return chosen(QFileDialog::getExistingDirectory(parent, QString(), dialogFolder()));
}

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
