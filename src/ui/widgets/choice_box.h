#pragma once

// A choice from a short list (the library's sort order), drawn flat as the
// desk's fields are, with the desk's own chevron where the list opens.
//
// Threading: GUI thread.

#include <QComboBox>

namespace vorn {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorn
