#pragma once

// A delete that asks first. At rest a 28-pixel square button with a bin icon,
// its label as tooltip and accessible name. Pressed, it is replaced in place
// by a group named by the question: the question, the verb button in the
// danger colour (default "Delete"), which takes the focus, and "Cancel". The
// verb closes the group and emits confirmed; "Cancel", Escape (which goes no
// further) and the focus leaving the group close it without confirming.
//
// Threading: GUI thread.

#include <QWidget>

class QLabel;
class QPushButton;

namespace vorn {

class ConfirmButton : public QWidget {
    Q_OBJECT
public:
    ConfirmButton(const QString& label, const QString& question, QWidget* parent = nullptr,
                  const QString& verb = QStringLiteral("Delete"));

    bool isAsking() const;
    void ask();
    void closeGroup(bool keepFocus = true);
    QPushButton* button() const { return m_bin; }
    QPushButton* verbButton() const { return m_verb; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void confirmed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    void restyle();

    QPushButton* m_bin = nullptr;
    QWidget* m_group = nullptr;
    QLabel* m_question = nullptr;
    QPushButton* m_verb = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace vorn
