#pragma once

// One clip on a lane of the timeline: a block as long as its sound, dragged
// along the lane (written once, on release) or moved by the arrow keys, with
// a remove cross that shows under the pointer or the focus.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QWidget>

class QPushButton;

namespace vorn {

class TimelineEditor;

class ClipBlock : public QWidget {
    Q_OBJECT
public:
    ClipBlock(TimelineEditor& editor, QWidget* parent);
    void setClip(const Doc& doc, const Ptr<Lane>& lane, const Ptr<Clip>& clip, bool locked);
    const QString& clipId() const { return m_clip->id; }
    double at() const { return m_clip->at; }
    double duration() const { return m_duration; }
    bool isMissing() const { return m_missing; }
    bool isDragged() const { return m_dragging; }
    QString name() const { return m_name; }
    // None until the pointer or the focus first comes to the clip.
    QPushButton* removeButton() const { return m_remove; }
    // Sets the block's place from the editor's scale.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshRemove();
    QString removeName() const;
    void placeAt(double at);

    TimelineEditor& m_editor;
    Ptr<Lane> m_lane;
    Ptr<Clip> m_clip;
    QString m_name;
    QString m_laneName;
    double m_duration = 0;
    bool m_missing = false;
    bool m_playlist = false;
    bool m_locked = false;
    bool m_hover = false;
    bool m_dragging = false;
    double m_dragStartX = 0;
    double m_dragAt = 0;
    QPushButton* m_remove = nullptr;
};

} // namespace vorn
