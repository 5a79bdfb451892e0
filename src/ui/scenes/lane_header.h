/*
 * Declares a widget that the editor fills through setLane and that sends its edits back through
 * the same editor. The accessors hand out child widgets, which belong to the header and go with
 * it.
 */
#pragma once

// The header of a lane on the timeline: name, level with its percentage,
// "Repeat" and remove.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vorn {

class Switch;
class TimelineEditor;

class LaneHeader : public QWidget {
    Q_OBJECT
public:
    LaneHeader(TimelineEditor& editor, QWidget* parent);
    void setLane(const Doc& doc, const Ptr<Lane>& lane, bool locked);
    QLineEdit* nameField() const { return m_name; }
    QSlider* level() const { return m_level; }
    QLabel* percent() const { return m_percent; }
    Switch* repeat() const { return m_repeat; }
    QPushButton* removeButton() const { return m_remove; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRemove();

    TimelineEditor& m_editor;
    // Empty until the first setLane; the handlers take the lane's id from it at the time of each
    // edit.
    Ptr<Lane> m_lane;
    // True only while setLane fills the controls.
    bool m_setting = false;
    bool m_hover = false;
    QLineEdit* m_name = nullptr;
    QSlider* m_level = nullptr;
    QLabel* m_percent = nullptr;
    Switch* m_repeat = nullptr;
    QLabel* m_repeatCaption = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace vorn
