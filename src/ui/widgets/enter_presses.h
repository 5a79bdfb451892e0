#pragma once

// Enter or Return on a focused push or tool button in one window presses it,
// as Space does. Qt does that only for buttons in dialogs; on the desk a
// keyboard user expects it of every button.

#include <QObject>

class QWidget;

namespace vorn {

class EnterPressesButtons : public QObject {
public:
    // Watches the application's key presses for the buttons of window.
    explicit EnterPressesButtons(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

} // namespace vorn
