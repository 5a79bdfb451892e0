#pragma once

// The timeline of the selected scene, under the scene tiles: a header (the
// name, the status, the "Length" field and close), the ruler, one row per
// lane (a header of name, level and "Repeat", and a time row of clip
// blocks) and a last row that makes new lanes from drops. While the scene
// sounds, the lanes are drawn at 60 % and take no edits; drops are refused
// by the drop rules, so the rows themselves stay enabled.
//
// Clips are widgets kept by id. A pointer drag moves only the block and
// writes once, on release; each ticker publish moves only the playheads.
//
// Threading: GUI thread.

#include "library/library_document.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"
#include "scenes/scene_rules.h"
#include "util/observable.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace vorn {

class DeskActions;
class ElidedLabel;
class Switch;
class TimelineEditor;

// The "Length" field: Up and Down step by 1.
class LengthField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void stepped(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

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

// A lane's row of clips, or the new-lane row's drop area.
class TimeRow : public QWidget {
    Q_OBJECT
public:
    TimeRow(TimelineEditor& editor, QWidget* parent);
    // An empty lane id: the new-lane row.
    void setLane(const Ptr<Lane>& lane);
    const Ptr<Lane>& lane() const { return m_lane; }
    bool isNewLane() const { return !m_lane; }
    void setText(const QString& text);
    void setPlayhead(std::optional<double> x);
    QWidget* playhead() const { return m_playhead; }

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
    QWidget* m_playhead = nullptr;
};

// The header of a lane: name, level with its percentage, "Repeat" and remove.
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
    Ptr<Lane> m_lane;
    bool m_setting = false;
    bool m_hover = false;
    QLineEdit* m_name = nullptr;
    QSlider* m_level = nullptr;
    QLabel* m_percent = nullptr;
    Switch* m_repeat = nullptr;
    QLabel* m_repeatCaption = nullptr;
    QPushButton* m_remove = nullptr;
};

class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(TimelineEditor& editor, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineEditor& m_editor;
};

class TimelineEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFrameMs = 33; // the playhead moves with the meters

    // sound: what sounds (the scene's lanes); readings: where they are, read each frame.
    TimelineEditor(DeskActions& actions, Observable<PlayerState>& sound, SoundReadings& readings,
                   TimerService& timers, QWidget* parent = nullptr);
    ~TimelineEditor() override;

    void setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding);
    const QString& sceneId() const { return m_id; }
    const Doc& doc() const { return m_doc; }
    const Ptr<Scene>& scene() const { return m_scene; }
    bool isLocked() const { return m_sounding; }
    const TimelineScale& scale() const { return m_scale; }
    DeskActions& actions() { return m_actions; }

    QLabel* status() const { return m_status; }
    LengthField* lengthField() const { return m_length; }
    QLabel* lengthSuffix() const { return m_suffix; }
    QPushButton* closeButton() const { return m_close; }
    QList<LaneHeader*> laneHeaders() const;
    QList<TimeRow*> laneRows() const;
    TimeRow* newLaneRow() const { return m_newLane; }
    QList<ClipBlock*> clips() const;
    // What Tab goes through: the close button, each lane's controls and its
    // clips, then the new-lane row.
    QList<QWidget*> keyOrder() const;
    ClipBlock* clip(const QString& clipId) const;
    // The width of the time column, as last measured (800 before the first).
    int timeWidth() const { return m_timeWidth; }

    // What the parts ask for.
    void moveClip(const QString& laneId, const QString& clipId, double at);
    void removeClip(const QString& laneId, const QString& clipId);
    void pasteInto(TimeRow* row);
    void dropOn(TimeRow* row, const struct DragPayload& payload, double at);

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void relayout();
    void applyLength();
    // The lane that leads the playhead changed (or the scene did): the frame
    // timer runs while there is one.
    void followLanes(const Rows& rows);
    // always: also when the pixel did not change (rows were made or moved).
    void movePlayhead(bool always = false);
    void restyle();

    DeskActions& m_actions;
    SoundReadings& m_readings;
    TimerService& m_timers;
    TimerService::TimerId m_frame = TimerService::kNoTimer;
    std::optional<ChannelKey> m_lead; // the first timeline lane of the scene that sounds
    Rows m_rowsSeen;
    std::optional<int> m_playheadX;
    Doc m_doc;
    Ptr<Scene> m_scene;
    QString m_id;
    bool m_sounding = false;
    TimelineScale m_scale;
    int m_timeWidth = 800;

    ElidedLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    LengthField* m_length = nullptr;
    QLabel* m_suffix = nullptr;
    QPushButton* m_close = nullptr;
    Ruler* m_ruler = nullptr;
    QWidget* m_lanes = nullptr;
    QVBoxLayout* m_laneColumn = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    TimeRow* m_newLane = nullptr;
    QLabel* m_newLaneLabel = nullptr;

    struct Row {
        QWidget* box = nullptr;
        LaneHeader* header = nullptr;
        TimeRow* time = nullptr;
        QHash<QString, ClipBlock*> clips;
    };
    QHash<QString, Row> m_rows;
    QStringList m_order;
    Subscription m_playerSub;
};

} // namespace vorn
