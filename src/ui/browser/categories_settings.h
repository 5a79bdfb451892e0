#pragma once

// The categories column of the settings sheet: one row per category (its
// dot, a name field that renames on losing the focus, its count and a
// remove button that asks first, with a colour choice below), then a field
// and "Add" for a new category with its own colour choice. It edits through
// the shared slot of the current library; while no library is open it says
// so and shows nothing else.
//
// Threading: GUI thread.

#include "library/library_document.h"
#include "util/subscription.h"

#include <QWidget>

#include <map>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vorn {

class CurrentLibrary;
struct LibrarySlot;

// A radio group of the eight palette colours as small round swatches, each
// named and tooltipped with its colour text; the chosen one has a ring and
// a tick. Arrow keys move the choice.
class ColourChoice : public QWidget {
    Q_OBJECT
public:
    ColourChoice(const QString& name, QWidget* parent = nullptr);
    QString colour() const;
    void setColour(const QString& colour);

Q_SIGNALS:
    void chosen(const QString& colour);

private:
    QButtonGroup* m_group = nullptr;
};

class CategoriesSettings : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesSettings(CurrentLibrary& current, QWidget* parent = nullptr);
    ~CategoriesSettings() override;

    QLineEdit* newField() const { return m_newName; }
    QPushButton* addButton() const { return m_add; }
    ColourChoice* newColour() const { return m_newColour; }

private:
    struct Row;
    void onSlot(const LibrarySlot& slot);
    void edit(const std::function<Doc(const Doc&)>& change);
    void addCategory();

    CurrentLibrary& m_current;
    QLabel* m_closed = nullptr;
    QWidget* m_open = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLineEdit* m_newName = nullptr;
    QPushButton* m_add = nullptr;
    ColourChoice* m_newColour = nullptr;
    std::map<QString, std::unique_ptr<Row>> m_byId;
    List<Category> m_shown;
    Subscription m_sub;
};

} // namespace vorn
