#pragma once

// The timeline of the selected scene, under the scene tiles: a header (the
// name, the status, the "Length" field and close), the ruler, one row per
// lane (a header of name, level and "Repeat", and a time row of clip
// blocks) and a last row that makes new lanes from drops. While the scene
// sounds, the lanes are drawn at 60 % and take no edits; drops are refused
// by the drop rules, so the rows themselves stay enabled.
//
// Clips are widgets kept by id (clip_block.h, with the other parts of the
// timeline in their own files). A pointer drag moves only the block and
// writes once, on release; while a lane of the scene sounds, the playhead
// moves each frame (33 ms), read from the audio clock, and nothing else does.
//
// Threading: GUI thread.

#include "library/library_document.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"
#include "scenes/scene_rules.h"
#include "util/observable.h"
#include "util/subscription.h"
#include "util/timer_service.h"
#include "scenes/clip_block.h"
#include "scenes/lane_header.h"
#include "scenes/length_field.h"
#include "scenes/ruler.h"
#include "scenes/time_row.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace vorn {

class DocumentEdits;
class ElidedLabel;
class Switch;
class TimelineEditor;

class TimelineEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFrameMs = 33; // the playhead moves with the meters

    // sound: what sounds (the scene's lanes); readings: where they are, read each frame.
    TimelineEditor(DocumentEdits& actions, Observable<PlayerState>& sound, SoundReadings& readings,
                   TimerService& timers, QWidget* parent = nullptr);
    ~TimelineEditor() override;

    void setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding);
    const QString& sceneId() const { return m_id; }
    const Doc& doc() const { return m_doc; }
    const Ptr<Scene>& scene() const { return m_scene; }
    bool isLocked() const { return m_sounding; }
    const TimelineScale& scale() const { return m_scale; }
    DocumentEdits& edits() { return m_actions; }

    QLabel* status() const { return m_status; }
    LengthField* lengthField() const { return m_length; }
    QLabel* lengthSuffix() const { return m_suffix; }
    QPushButton* closeButton() const { return m_close; }
    QList<LaneHeader*> laneHeaders() const;
    QList<TimeRow*> laneRows() const;
    TimeRow* newLaneRow() const { return m_newLane; }
    QList<ClipBlock*> clips() const;
    // The playhead's line over the lanes; hidden while no lane of the scene sounds.
    QWidget* playhead() const { return m_playhead; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    void placeVeil();

    DocumentEdits& m_actions;
    SoundReadings& m_readings;
    TimerService& m_timers;
    TimerService::TimerId m_frame = TimerService::kNoTimer;
    std::optional<ChannelKey> m_lead; // the first timeline lane of the scene that sounds
    Rows m_rowsSeen;
    QWidget* m_playhead = nullptr; // the line over the lanes
    QRect m_playheadLine;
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
    QWidget* m_veil = nullptr; // over the lanes while they are locked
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
