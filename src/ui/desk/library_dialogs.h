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

// Where a file dialog opens: the folder of the last path chosen in one,
// else the user's music folder (else the home folder).
QString dialogFolder();
void rememberDialogFolder(const QString& chosenPath);

// "Vorn library (*.vorn.json *.json)"
QString libraryFilter();
inline QString defaultLibraryFileName() { return QStringLiteral("Vorn library.vorn.json"); }

// Each gives the chosen path in the system's own form, or nothing when the
// dialog was dismissed.
std::optional<QString> askSaveLibraryPath(QWidget* parent);
std::optional<QString> askOpenLibraryPath(QWidget* parent);
std::optional<QString> askFolder(QWidget* parent);

// The file dialogs the desk asks through: the native ones in the program,
// answers given in advance in tests. Each gives a chosen path or nothing.
class DeskDialogs {
public:
    virtual ~DeskDialogs() = default;
    virtual std::optional<QString> saveLibraryPath(QWidget* parent) = 0;
    virtual std::optional<QString> openLibraryPath(QWidget* parent) = 0;
    virtual std::optional<QString> folder(QWidget* parent) = 0;
    virtual std::optional<QString> picturePath(QWidget* parent) = 0;
};

class NativeDialogs final : public DeskDialogs {
public:
    std::optional<QString> saveLibraryPath(QWidget* parent) override { return askSaveLibraryPath(parent); }
    std::optional<QString> openLibraryPath(QWidget* parent) override { return askOpenLibraryPath(parent); }
    std::optional<QString> folder(QWidget* parent) override { return askFolder(parent); }
    std::optional<QString> picturePath(QWidget* parent) override;
};

// The store's operations behind those dialogs. Nothing is asked while the
// library is still loading or when the desk runs without its files (the store
// would do nothing with the answer).
void saveLibraryAs(QWidget* parent, LibraryStore& store);
void openLibraryFile(QWidget* parent, LibraryStore& store);
void addLibraryFolder(QWidget* parent, LibraryStore& store);

} // namespace vorn
