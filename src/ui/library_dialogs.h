#pragma once

// The native dialogs behind "Save as…", "Open…" and adding a folder.
//
// Threading: GUI thread (the dialogs are modal).

#include "library/library_store.h"

class QWidget;

namespace vorn {

class NativeLibraryDialogs final : public LibraryDialogs {
public:
    explicit NativeLibraryDialogs(QWidget* parent = nullptr) : m_parent(parent) {}

    std::optional<QString> saveLibraryPath() override;
    std::optional<QString> openLibraryPath() override;
    std::optional<QString> pickFolder() override;

    // "Vorn library (*.vorn.json *.json)"
    static QString libraryFilter();
    static QString defaultFileName() { return QStringLiteral("Vorn library.vorn.json"); }

private:
    QWidget* m_parent;
};

} // namespace vorn
