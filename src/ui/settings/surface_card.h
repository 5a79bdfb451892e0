#pragma once

// One control surface in the settings: its symbol, name field and remove
// button; on a MIDI controller its port, a refresh of the ports and the lit
// velocity; its problem; its bindings, each with its problem and an unbind
// button; and the row that binds a new control: the control field, "Press
// keys" (shortcuts) or "Learn" (MIDI), the command picker and "Bind".
// Updated in place: a field being typed in, a picker that is open and a
// learn under way stay as they are.
//
// Threading: GUI thread.

#include "control/catalogue.h"
#include "control/control_hub.h"
#include "library/library_document.h"

#include <QFrame>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vorn {

class ConfirmButton;
class ControlSurfacesSettings;
class KeyCaptureButton;
class LineIconView;

class SurfaceCard : public QFrame {
    Q_OBJECT
public:
    SurfaceCard(ControlSurfacesSettings& owner, const QString& surfaceId, QWidget* parent);

    // The surface as the library has it now, with the hub's problems and the ports.
    void present(const Surface& surface, const LibraryDocument& lib, const std::vector<control::Problem>& problems,
              const QStringList& ports);
    // A press the hub published: taken while learning, when it is this
    // surface's and not earlier than the click on "Learn".
    void takePress(const control::LastPress& press);
    bool learning() const { return m_learnSince.has_value(); }
    const QString& surfaceId() const { return m_id; }
    const QString& kind() const { return m_kind; }

    QLineEdit* nameField() const { return m_name; }
    ConfirmButton* removeButton() const { return m_remove; }
    QComboBox* portPicker() const { return m_port; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLineEdit* litField() const { return m_lit; }
    QLabel* problemText() const { return m_problem; }
    QLineEdit* controlField() const { return m_control; }
    KeyCaptureButton* captureButton() const { return m_capture; }
    QPushButton* learnButton() const { return m_learn; }
    QComboBox* commandPicker() const { return m_command; }
    QPushButton* bindButton() const { return m_bind; }
    // Each binding row: its shown control, "→", its description and its problem.
    QStringList rowTexts() const;
    std::vector<QPushButton*> unbindButtons() const;
    QLabel* emptyText() const { return m_empty; }
    // The card's controls in reading order, for Tab.
    std::vector<QWidget*> focusOrder() const;
    // The cards' look, set once on the section that holds them.
    static QString styleSheet();

private:
    struct Row {
        QString control;
        QWidget* box = nullptr;
        QPushButton* unbind = nullptr;
        QString text;
    };
    void rename();
    void bind();
    void unbind(const QString& control);
    void setLearning(bool on);
    void refreshBind();
    void fillPorts(const Surface& surface, const QStringList& ports);
    void fillCommands();
    void fillRows(const Surface& surface, const LibraryDocument& lib, const std::vector<control::Problem>& problems);
    QString shownControl(const QString& control) const;
    void restyle();

    ControlSurfacesSettings& m_owner;
    QString m_id;
    QString m_kind;
    QString m_shownName; // the surface's name in the library
    QString m_fieldName; // as the name field shows it
    std::optional<QString> m_savedPort;
    int m_savedLit = 127;

    LineIconView* m_symbol = nullptr;
    QLineEdit* m_name = nullptr;
    ConfirmButton* m_remove = nullptr;
    QWidget* m_midiRow = nullptr;
    QComboBox* m_port = nullptr;
    QPushButton* m_refresh = nullptr;
    QLineEdit* m_lit = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<Row> m_rows;
    QWidget* m_captureRow = nullptr;
    QLineEdit* m_control = nullptr;
    KeyCaptureButton* m_capture = nullptr;
    QPushButton* m_learn = nullptr;
    QComboBox* m_command = nullptr;
    QPushButton* m_bind = nullptr;
    QStringList m_shownPorts;        // the port picker's choices as last filled
    QStringList m_shownCommandKeys;  // the command picker's keys as last filled
    QStringList m_shownCommandTexts;
    struct RowInputs {
        List<Binding> bindings;
        List<Scene> scenes;
        List<Playlist> playlists;
        List<Pad> board;
        std::vector<control::Problem> problems;
        QString kind;
        bool operator==(const RowInputs&) const = default;
    };
    std::optional<RowInputs> m_rowInputs;
    std::shared_ptr<const std::vector<control::CatalogueItem>> m_shownCatalogue;
    QString m_shownCatalogueKind;
    std::optional<qint64> m_learnSince;
    std::optional<int> m_focusRowAfter; // after an unbind: the row that takes the focus
};

} // namespace vorn
