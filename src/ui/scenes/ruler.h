#pragma once

// The timeline's ruler: seconds along the top of the lanes, at the editor's scale.
//
// Threading: GUI thread.

#include <QWidget>

namespace vorn {

class TimelineEditor;

class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(TimelineEditor& editor, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineEditor& m_editor;
};

} // namespace vorn
