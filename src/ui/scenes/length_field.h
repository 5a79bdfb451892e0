#pragma once

// The "Length" field of a scene's timeline: Up and Down step it by a second.
//
// Threading: GUI thread.

#include <QLineEdit>

namespace vorn {

class LengthField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void stepped(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vorn
