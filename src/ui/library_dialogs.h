#pragma once

// The native dialogs behind "Save as…", "Open…" and adding a folder. The
// desk asks the user here first and hands the store a path only when one was
// chosen; the store itself never opens a dialog.
//
// Threading: GUI thread (the dialogs are modal).

#include <QString>

#include <optional>

class QWidget;

namespace vorn {

class LibraryStore;

// "Vorn library (*.vorn.json *.json)"
QString libraryFilter();
inline QString defaultLibraryFileName() { return QStringLiteral("Vorn library.vorn.json"); }

// Each gives the chosen path in the system's own form, or nothing when the
// dialog was dismissed.
std::optional<QString> askSaveLibraryPath(QWidget* parent);
std::optional<QString> askOpenLibraryPath(QWidget* parent);
std::optional<QString> askFolder(QWidget* parent);

// The store's operations behind those dialogs. Nothing is asked while the
// library is still loading or when the desk runs without its files (the store
// would do nothing with the answer).
void saveLibraryAs(QWidget* parent, LibraryStore& store);
void openLibraryFile(QWidget* parent, LibraryStore& store);
void addLibraryFolder(QWidget* parent, LibraryStore& store);

} // namespace vorn
