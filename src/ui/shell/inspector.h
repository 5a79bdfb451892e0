#pragma once

// The inspector's frame at the right of the desk (360 px): the selected
// scene's or playlist's name field, a close button and its delete. The
// scenes and playlists views fill the rest. Escape inside it closes it
// (after any confirm inside has closed first), and closing gives the focus
// back to the control that opened it.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorn {

class ConfirmButton;

// A view's own inspector for one kind of record: the frame shows it in place
// of its plain name field, close and delete.
class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QLineEdit* nameField() const = 0;

Q_SIGNALS:
    void closeRequested();

protected:
    // The panel's head row: the kind's word ("Scene", "Playlist") and a close
    // button that asks for closeRequested; its icon follows the look.
    void addHead(QBoxLayout* column, const QString& word);
};

class Inspector : public QWidget {
    Q_OBJECT
public:
    explicit Inspector(QWidget* parent = nullptr);

    // Shows the record ("scene" or "playlist"); keeps the name being typed.
    void showRecord(const QString& kind, const QString& id, const QString& name);
    QString kind() const { return m_kind; }
    QString recordId() const { return m_id; }
    QLineEdit* nameField() const;
    // Shows the panel for records of that kind (the frame owns it).
    void addPanel(const QString& kind, InspectorPanel* panel);
    ConfirmButton* deleteButton() const;
    // Remembers the control to give the focus back to on closing.
    void setOpener(QWidget* opener) { m_opener = opener; }
    void returnFocus();

Q_SIGNALS:
    void closeRequested();
    void renamed(const QString& name);
    void deleteConfirmed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString m_kind;
    QString m_id;
    QLabel* m_heading = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_close = nullptr;
    ConfirmButton* m_deleteScene = nullptr;
    ConfirmButton* m_deletePlaylist = nullptr;
    QPointer<QWidget> m_opener;
    QHash<QString, InspectorPanel*> m_panels;
};

} // namespace vorn
