/*
 * Turns a library document into scene tiles and keeps the timeline editor and the inspector on the
 * selected scene. Each refresh stores the document and the sounding set, matches tiles to scenes
 * by id, hands the ordered list to the grid for placement, then opens or hides the timeline
 * according to the selection. Input runs the other way: signals from the tiles become desk
 * commands, selections and document edits, and the stored document is only read. Dropping a lane
 * on a tile relies on what the last refresh stored, so it does nothing before the first one.
 */
#include "scenes/scenes_view.h"

#include "scenes/scene_inspector.h"
#include "scenes/scene_rules.h"
#include "scenes/scene_tile.h"
#include "scenes/timeline_editor.h"
#include "desk/document_edits.h"
#include "shell/inspector.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

SceneGrid::SceneGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sceneGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The grid borrows these pointers. Whoever deletes a tile must pass a new list before the event
// loop runs again, or the next resize would place a dead tile.
void SceneGrid::setTiles(const QList<SceneTile*>& tiles) {
    m_tiles = tiles;
    updateGeometry();
    place();
}

int SceneGrid::columnsFor(int width) const {
    // n columns need n tiles and n - 1 gaps, so one gap added to the width makes the division
    // exact. With tiles of 220 px, 688 px gives 702 / 234 = 3 columns and 687 px gives 2. A
    // narrower grid still gets one column.
    return std::max(1, (width + kGap) / (SceneTile::kMinWidth + kGap));
}

int SceneGrid::heightForWidth(int width) const {
    // Zero tiles would otherwise give zero rows and a height of minus one gap.
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a part-filled row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * SceneTile::kHeight + (rows - 1) * kGap;
}

QSize SceneGrid::sizeHint() const { return {SceneTile::kMinWidth, heightForWidth(SceneTile::kMinWidth)}; }

void SceneGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
    if (height() != heightForWidth(width()))
        setMinimumHeight(heightForWidth(width()));
}

void SceneGrid::place() {
    const int columns = columnsFor(width());
    // The gaps come off first and the rest is shared by whole-number division, so up to columns -
    // 1 pixels stay free at the right. In a grid narrower than one tile, the minimum wins and the
    // tile runs past the edge.
    const int tileWidth = std::max(SceneTile::kMinWidth, (width() - (columns - 1) * kGap) / columns);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int r = i / columns;
        const int c = i % columns;
        m_tiles[i]->setGeometry(c * (tileWidth + kGap), r * (SceneTile::kHeight + kGap), tileWidth,
                                SceneTile::kHeight);
    }
    setMinimumHeight(heightForWidth(width()));
}

ScenesView::ScenesView(DocumentEdits& actions, control::DeskCommands& commands, Observable<PlayerState>& sound,
                       SoundReadings& readings, TimerService& timers, QWidget* body, Inspector* inspector,
                       QObject* parent)
    : QObject(parent), m_actions(actions), m_commands(commands), m_body(body) {
    // The body must already have a QVBoxLayout, as the cast does not check it.
    auto* column = static_cast<QVBoxLayout*>(body->layout());
    column->setSpacing(18);
    m_empty = new QLabel(QStringLiteral("A scene is lanes of sound on one timeline: rain all along, music under it, "
                                        "thunder at the moments you choose. Make one, then drop playlists and "
                                        "tracks on it."),
                         body);
    m_empty->setObjectName(QStringLiteral("scenesEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setTextFormat(Qt::PlainText);
    column->addWidget(m_empty);
    m_grid = new SceneGrid(body);
    column->addWidget(m_grid);
    m_timeline = new TimelineEditor(actions, sound, readings, timers, body);
    m_timeline->hide();
    column->addWidget(m_timeline);
    // Closing only clears the selection. The timeline is hidden by a refresh that finds no scene
    // selected.
    connect(m_timeline, &TimelineEditor::closeRequested, &m_actions, &DocumentEdits::clearSelection);
    m_inspector = new SceneInspector(actions, commands);
    inspector->addPanel(QStringLiteral("scene"), m_inspector);
}

ScenesView::~ScenesView() = default;

QList<SceneTile*> ScenesView::tiles() const {
    QList<SceneTile*> out;
    // Walks the document rather than the hash, which has no dependable order.
    if (m_doc)
        for (const auto& s : *m_doc->scenes)
            if (SceneTile* t = m_tiles.value(s->id))
                out << t;
    return out;
}

void ScenesView::refresh(const Doc& doc, const QSet<QString>& sounding) {
    if (!doc)
        return;
    m_doc = doc;
    m_sounding = sounding;
    const Selection& sel = m_actions.selection();
    // A selection of another kind counts as none, so its id can't open a timeline.
    const QString selected = sel.kind == QLatin1String("scene") ? sel.id : QString();

    QSet<QString> seen;
    QList<SceneTile*> order;
    QWidget* previous = nullptr;
    for (const auto& scene : *doc->scenes) {
        SceneTile* t = m_tiles.value(scene->id);
        if (!t) {
            t = new SceneTile(m_grid);
            // Signals are connected once, when the tile is made. Connecting them on each refresh
            // would run the handlers several times for one click.
            connect(t, &SceneTile::toggleRequested, this, [this](const QString& id) {
                m_commands.run({control::CommandId::SceneToggle, id, std::nullopt});
            });
            connect(t, &SceneTile::selectRequested, this,
                    [this](const QString& id) { m_actions.select(QStringLiteral("scene"), id); });
            connect(t, &SceneTile::laneRequested, this, &ScenesView::addLane);
            connect(t, &SceneTile::pictureDropped, &m_actions, &DocumentEdits::scenePictureFromDrop);
            m_tiles.insert(scene->id, t);
            t->show();
            // An emptied list can't equal the new order, so the Tab order is placed again below.
            // Comparing pointers alone could take a new tile at a reused address for the old one.
            m_tabOrder.clear();
        }
        t->setScene(doc, scene, sounding.contains(scene->id), scene->id == selected);
        seen.insert(scene->id);
        order << t;
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!seen.contains(it.key())) {
            // Deletion waits for the event loop, so a refresh reached from one of the tile's own
            // signals does not destroy it in mid-call. Hiding takes it off the screen at once.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_tiles.erase(it);
            m_tabOrder.clear();
        } else {
            ++it;
        }
    }
    // Each tile, then its "Edit", in library order (set again only when the
    // tiles change: each placement walks the window's focus chain).
    if (order.size() != m_tabOrder.size() || !std::equal(order.begin(), order.end(), m_tabOrder.begin())) {
        // Tiles are made after the rest of the desk, so they are placed after
        // the control before the section's body (its "New scene").
        previous = m_body->previousInFocusChain();
        // Goes back past widgets that don't take Tab and those inside the body. Coming round to
        // the body itself means there is no such control, and the chain then starts at the first
        // tile.
        while (previous != m_body
               && ((previous->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || m_body->isAncestorOf(previous)))
            previous = previous->previousInFocusChain();
        if (previous == m_body)
            previous = nullptr;
        for (SceneTile* t : order) {
            if (previous)
                QWidget::setTabOrder(previous, t);
            QWidget::setTabOrder(t, t->editButton());
            previous = t->editButton();
        }
        m_tabOrder = order;
    }
    m_grid->setTiles(order);
    m_empty->setVisible(order.isEmpty());
    m_grid->setVisible(!order.isEmpty());
    // The selected scene's timeline under the tiles, and its inspector.
    const auto open = selected.isEmpty() ? nullptr : findById(doc->scenes, selected);
    if (open) {
        m_timeline->setScene(doc, open, sounding.contains(open->id));
        m_inspector->setScene(doc, open, sounding.contains(open->id));
        // Looks at the neighbour first, so the focus chain is changed only when the length field
        // is not already next.
        if (!order.isEmpty() && order.back()->editButton()->nextInFocusChain() != m_timeline->lengthField())
            QWidget::setTabOrder(order.back()->editButton(), m_timeline->lengthField());
    }
    m_timeline->setVisible(bool(open));
    const QString emptyLook = QStringLiteral("color: %1;").arg(tokenColor(Token::InkMuted).name());
    // Setting a style sheet makes Qt style the label again, so it is done only when the colour
    // differs.
    if (m_empty->styleSheet() != emptyLook)
        m_empty->setStyleSheet(emptyLook);
}

void ScenesView::addLane(const QString& sceneId, const DragPayload& payload) {
    if (!m_doc)
        return;
    const auto scene = findById(m_doc->scenes, sceneId);
    if (!scene)
        return;
    // dropEdit judges the payload against the scene and whether it is sounding. An empty result
    // means the drop is not taken.
    if (const auto edit = dropEdit(*m_doc, *scene, DropTarget::Tile, payload, m_sounding.contains(sceneId)))
        m_actions.addLane(sceneId, edit->clip);
}

} // namespace vorn
