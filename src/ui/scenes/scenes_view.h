#pragma once

// The Scenes section's body: the empty text or the grid of scene tiles (in
// library order, as many columns of at least 220 px as fit), the timeline
// editor of the selected scene under it, and the scene inspector, which it
// adds to the inspector frame. Tiles are kept by scene id across updates.
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "library/library_document.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"
#include "util/observable.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <QHash>
#include <QSet>
#include <QWidget>

class QLabel;

namespace vorn {

class DocumentEdits;
class Inspector;
class SceneInspector;
class SceneTile;
class TimelineEditor;
struct DragPayload;

// Lays its tiles out in rows of equal columns and asks for the height they take.
class SceneGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 14;
    explicit SceneGrid(QWidget* parent = nullptr);
    void setTiles(const QList<SceneTile*>& tiles);
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<SceneTile*> m_tiles;
};

class ScenesView : public QObject {
    Q_OBJECT
public:
    ScenesView(DocumentEdits& actions, control::DeskCommands& commands, Observable<PlayerState>& sound,
               SoundReadings& readings, TimerService& timers, QWidget* body, Inspector* inspector,
               QObject* parent = nullptr);
    ~ScenesView() override;

    void refresh(const Doc& doc, const QSet<QString>& sounding);

    SceneTile* tile(const QString& sceneId) const { return m_tiles.value(sceneId); }
    QList<SceneTile*> tiles() const;
    QLabel* emptyText() const { return m_empty; }
    TimelineEditor* timeline() const { return m_timeline; }
    SceneInspector* inspector() const { return m_inspector; }

private:
    void addLane(const QString& sceneId, const DragPayload& payload);

    DocumentEdits& m_actions;
    control::DeskCommands& m_commands;
    QWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    SceneGrid* m_grid = nullptr;
    TimelineEditor* m_timeline = nullptr;
    SceneInspector* m_inspector = nullptr;
    QHash<QString, SceneTile*> m_tiles;
    QList<SceneTile*> m_tabOrder; // the tiles as last put in the Tab order
    Doc m_doc;
    QSet<QString> m_sounding;
};

} // namespace vorn
