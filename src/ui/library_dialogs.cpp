/*
 * Wraps the Qt file dialogs as methods that use m_parent as the dialog's parent and give a path,
 * or nothing when the user dismissed it.
 */
#include "library_dialogs.h"

#include <QDir>
#include <QFileDialog>

namespace vorn {

namespace {
// The empty string of a dismissed dialog must become nullopt here, so callers never receive an
// empty path.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}
} // namespace

QString NativeLibraryDialogs::libraryFilter() { return QStringLiteral("Vorn library (*.vorn.json *.json)"); }

std::optional<QString> NativeLibraryDialogs::saveLibraryPath() {
    return chosen(QFileDialog::getSaveFileName(m_parent, QString(), defaultFileName(), libraryFilter()));
}

std::optional<QString> NativeLibraryDialogs::openLibraryPath() {
    return chosen(QFileDialog::getOpenFileName(m_parent, QString(), QString(), libraryFilter()));
}

std::optional<QString> NativeLibraryDialogs::pickFolder() {
    return chosen(QFileDialog::getExistingDirectory(m_parent));
}

} // namespace vorn
