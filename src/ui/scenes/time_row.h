#pragma once

// A lane's row of clip blocks on the timeline (the editor draws the playhead over the rows), or the
// new-lane row's drop area.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QWidget>

#include <optional>

namespace vorn {

class TimelineEditor;

class TimeRow : public QWidget {
    Q_OBJECT
public:
    TimeRow(TimelineEditor& editor, QWidget* parent);
    // An empty lane id: the new-lane row.
    void setLane(const Ptr<Lane>& lane);
    const Ptr<Lane>& lane() const { return m_lane; }
    bool isNewLane() const { return !m_lane; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool takes(QDropEvent* event, bool apply);

    TimelineEditor& m_editor;
    Ptr<Lane> m_lane;
    QString m_text;
    bool m_tint = false;
};

} // namespace vorn
