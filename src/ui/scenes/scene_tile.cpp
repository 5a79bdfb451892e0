/*
 * Draws a scene as a tile that plays or stops on a click and offers "Edit" to select it. setScene
 * takes in the document and the scene's state, and skips the work when the result would look the
 * same. Mouse, keyboard and screen reader all start or stop through toggle, while pastes and drops
 * of payloads are checked by dropEdit first. The tile does not edit the document: it emits signals
 * that carry its scene's id. Child widgets pass the mouse on to the tile, apart from the "Edit"
 * button.
 */
#include "scenes/scene_tile.h"

#include "desk/picture_requests.h"
#include "scenes/scene_rules.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/backtab_reach.h"
#include "widgets/drag.h"
#include "widgets/icon_tile.h"
#include "widgets/plain_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

namespace {

// A button to screen readers, unavailable while there is nothing to play.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        // Built from the tile's present state at each request, so it reads "Stop" as soon as the
        // scene sounds.
        if (t == QAccessible::Name)
            return tile()->spokenLabel();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !tile()->canPlay();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // No check of the state here: toggle itself refuses when there is nothing to play.
        if (name == pressAction())
            tile()->toggle();
    }

private:
    // The cast holds because tileFactory makes this interface for objects of the SceneTile class
    // alone.
    SceneTile* tile() const { return static_cast<SceneTile*>(widget()); }
};

QAccessibleInterface* tileFactory(const QString& className, QObject* object) {
    // Qt passes the meta-object's class name, namespace included, so renaming or moving the class
    // has to change this string too. Null leaves the object to other factories.
    if (className == QLatin1String("vorn::SceneTile"))
        return new TileAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The play or stop disc over the picture's corner (a child, so it stands above the picture).
class PlayMark : public QWidget {
public:
    explicit PlayMark(SceneTile* tile) : QWidget(tile), m_tile(tile) {
        // Clicks on the disc fall through to the tile, which toggles.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A full disc in the surface colour lies under the symbol, which is inset by 2 px, so a
        // thin rim sets it off from the picture.
        p.setBrush(tokenColor(Token::Surface));
        p.drawEllipse(QRectF(rect()));
        paintPlaySymbol(p, QRectF(rect()).adjusted(2, 2, -2, -2), m_tile->isSounding(),
                        tokenColor(m_tile->canPlay() ? Token::Accent : Token::LineStrong), tokenColor(Token::Night));
    }

private:
    SceneTile* m_tile;
};

} // namespace

// Shared by the tile's mark and the inspector's button. Sizes follow the box's width, so the box
// should be square, and the painter's state is restored for the caller.
void paintPlaySymbol(QPainter& p, const QRectF& box, bool stop, const QColor& ring, const QColor& mark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(box);
    p.setBrush(mark);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    if (stop) {
        // For a box 30 px wide r is 15, and the square's side is 9.6 px.
        p.drawRoundedRect(QRectF(c.x() - r * 0.32, c.y() - r * 0.32, r * 0.64, r * 0.64), 1.5, 1.5);
    } else {
        QPainterPath tri;
        // The tip reaches 0.45 r to the right and the back edge 0.25 r to the left. That puts the
        // triangle's centre of mass within 0.02 r of the disc's centre, where equal distances
        // would make it look shifted to the left.
        tri.moveTo(c.x() - r * 0.25, c.y() - r * 0.4);
        tri.lineTo(c.x() + r * 0.45, c.y());
        tri.lineTo(c.x() - r * 0.25, c.y() + r * 0.4);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.restore();
}

SceneTile::SceneTile(QWidget* parent) : QWidget(parent) {
    // A static local, so the factory is installed once for the process, however many tiles are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(tileFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("sceneTile"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(kMinWidth, kHeight);
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 14, 16);
    row->setSpacing(12);
    m_picture = new IconTile(this, kPicture);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_picture, 0, Qt::AlignTop);
    // The three lines stand at the foot of the picture, each at its full
    // height (a fixed offset from the top squeezed the name's descenders off).
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->setContentsMargins(0, 0, 0, 0);
    text->addStretch(1);
    m_name = new ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("tileName"));
    m_name->setFont(deskFont(14, 600));
    m_status = new ElidedLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("tileStatus"));
    m_status->setFont(deskFont(12));
    m_clips = new ElidedLabel(QString(), this);
    m_clips->setObjectName(QStringLiteral("tileClips"));
    m_clips->setFont(deskFont(12));
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_status),
                       static_cast<QWidget*>(m_clips)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->addWidget(w);
    }
    // The clip line keeps its own tooltip, so it takes the pointer's hover but passes clicks on.
    m_clips->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_clips->installEventFilter(this);
    row->addLayout(text, 1);

    m_mark = new PlayMark(this);
    // 16 is the layout's left and top margin above and has to change with it. The 28 px mark
    // covers the last 20 px of the picture's corner and sticks out by 8.
    m_mark->move(16 + kPicture - 20, 16 + kPicture - 20);
    m_mark->raise();

    m_edit = new QPushButton(QStringLiteral("Edit"), this);
    m_edit->setObjectName(QStringLiteral("tileEdit"));
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setFont(deskFont(12, 500));
    m_edit->installEventFilter(this);
    // Shift+Tab from past the tile reaches its "Edit" first, as Tab reaches
    // it after the tile.
    new BacktabReach(this, {this, m_edit}, [this]() -> QWidget* {
        refreshEdit();
        return m_edit;
    });
    m_edit->hide();
    connect(m_edit, &QPushButton::clicked, this, [this] { Q_EMIT selectRequested(m_id); });
    // The tile's own painting and the mark read their colours when they paint, but the labels and
    // the button hold them in style sheets. Before the first setScene there is nothing to restyle,
    // as setScene does that itself.
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, [this] {
        if (m_scene)
            restyle();
    });
}

void SceneTile::setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding, bool selected) {
    if (!doc || !scene)
        return;
    // Stored before the early returns, since pastes and drops are judged against the newest
    // document even when the tile looks the same.
    m_doc = doc;
    // The same scene over the same tracks and playlists reads the same.
    const bool sameSources = scene == m_scene && doc->tracks == m_tracks && doc->playlists == m_playlists;
    if (sameSources && sounding == m_sounding && selected == m_selected)
        return;
    // The texts are worked out again only when something they depend on has changed: selecting a
    // tile reuses both, and starting it reuses the clip names.
    QString status = sameSources && sounding == m_sounding ? m_statusText : tileStatus(*doc, *scene, sounding);
    QStringList clips = sameSources ? m_clipNames : clipNames(*doc, *scene);
    m_tracks = doc->tracks;
    m_playlists = doc->playlists;
    // A second test, on the finished texts. Renaming a track that this scene does not use replaces
    // the track list but leaves the texts equal, so nothing is redrawn. The new sources were
    // stored just above, which lets the next call stop at the first test.
    const bool same = scene == m_scene && sounding == m_sounding && selected == m_selected && status == m_statusText
                   && clips == m_clipNames;
    if (same)
        return;
    m_statusText = std::move(status);
    m_clipNames = std::move(clips);
    m_scene = scene;
    m_id = scene->id;
    m_sounding = sounding;
    m_selected = selected;
    // The namespace is spelled out because the member canPlay would hide the free function.
    m_canPlay = vorn::canPlay(*scene, sounding);
    m_picture->setIcon(scene->icon, scene->name);
    m_name->setFullText(scene->name);
    m_status->setFullText(m_statusText);
    const QStringList& names = m_clipNames;
    m_clips->setFullText(shownJoin(names, QStringLiteral(", ")));
    setPlainTip(m_clips, shownJoin(names, QStringLiteral("\n")));
    m_edit->setAccessibleName(QStringLiteral("Edit ") + shownText(scene->name));
    // spokenLabel reads m_sounding and m_scene, so both have to be set by now.
    setAccessibleName(spokenLabel());
    setToolTip(QString());
    restyle();
    refreshEdit();
    // The mark is a widget of its own that reads the tile's state as it paints, so it has to be
    // told when that state changes.
    m_mark->update();
    // Tells screen readers to ask for the name again, as "Play" may have become "Stop".
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    update();
}

void SceneTile::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(c(m_sounding ? Token::Accent : Token::InkMuted)));
    m_clips->setStyleSheet(QStringLiteral("color: %1;").arg(c(Token::InkFaint)));
    m_name->setStyleSheet(QStringLiteral("color: %1;").arg(c(Token::Ink)));
    m_edit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 2px 10px; }"
                                         "QPushButton:focus { border: 2px solid %4; }")
                              .arg(c(Token::Raised), c(Token::Ink), c(Token::Line), c(Token::Accent)));
}

QString SceneTile::statusText() const { return m_status->fullText(); }
QString SceneTile::clipLine() const { return m_clips->fullText(); }

QString SceneTile::spokenLabel() const {
    return (m_sounding ? QStringLiteral("Stop ") : QStringLiteral("Play ")) + (m_scene ? shownText(m_scene->name) : QString());
}

void SceneTile::toggle() {
    // A scene with nothing to play emits nothing; a sounding one can be stopped in any case.
    if (m_sounding || m_canPlay)
        Q_EMIT toggleRequested(m_id);
}

void SceneTile::refreshEdit() {
    // The button's own focus counts too, or it would vanish as soon as Tab moved onto it from the
    // tile.
    const bool shown = m_hover || m_selected || hasFocus() || m_edit->hasFocus();
    m_edit->setVisible(shown);
    // The button is in no layout, so its size and place are set by hand, 10 px from the top and
    // right edges. In a tile 260 px wide, a button of 48 px stands at x = 202.
    m_edit->adjustSize();
    m_edit->move(width() - m_edit->width() - 10, 10);
    m_edit->raise();
}

void SceneTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset makes room for the 2 px ring and for the shadow, which is drawn 2 px lower and so
    // ends at the tile's bottom edge.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Under a drag the fill is mixed from three parts of itself and one part accent: a channel of
    // 0.2 with an accent of 0.8 becomes 0.35.
    QColor fill = tokenColor(m_sounding ? Token::Raised : Token::Surface);
    if (m_tint)
        fill = QColor::fromRgbF(fill.redF() * 0.75 + tokenColor(Token::Accent).redF() * 0.25,
                                fill.greenF() * 0.75 + tokenColor(Token::Accent).greenF() * 0.25,
                                fill.blueF() * 0.75 + tokenColor(Token::Accent).blueF() * 0.25);
    QPen ring(tokenColor(Token::Line), 1);
    // Sounding wins over selected, so a tile that is both shows the accent ring.
    if (m_sounding)
        ring = QPen(tokenColor(Token::Accent), 2);
    else if (m_selected)
        ring = QPen(tokenColor(Token::LineBright), 2);
    // The focus is shown by the window's focus ring around the tile alone.
    if (m_sounding) {
        // Raised: a soft shadow under the tile.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(box.translated(0, 2), 10, 10);
    }
    p.setPen(ring);
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
}

void SceneTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Nothing is toggled yet. The release decides, so the user can still back out by moving
        // off the tile.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SceneTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // Three things are needed: the press began here, the pointer is still inside, and this is not
    // the release that ends a double click. Both flags are cleared afterwards in any case, so a
    // cancelled click leaves nothing behind for the next one.
    const bool toggles = m_pressed && inside && !m_swallowRelease;
    m_pressed = false;
    m_swallowRelease = false;
    if (toggles)
        toggle();
    event->accept();
}

void SceneTile::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click already played or stopped the scene; the second only selects.
    if (event->button() == Qt::LeftButton) {
        // Qt sends press, release, double click, release. This flag marks the last release, which
        // would otherwise look like the end of another click.
        m_swallowRelease = true;
        m_pressed = false;
        Q_EMIT selectRequested(m_id);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SceneTile::keyPressEvent(QKeyEvent* event) {
    // Repeats from a held key are left out, or holding Space would start and stop the scene over
    // and over.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && !event->isAutoRepeat()) {
        toggle();
        event->accept();
        return;
    }
    // The clipboard is held to the same rules as a drop on the tile. The key counts as handled
    // even when the payload is refused, so the paste does not go on to a parent widget.
    if (event->matches(QKeySequence::Paste) && m_doc && m_scene) {
        if (const auto payload = pastedPayload())
            if (dropEdit(*m_doc, *m_scene, DropTarget::Tile, *payload, m_sounding))
                Q_EMIT laneRequested(m_id, *payload);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SceneTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button's place depends on the tile's width, so it is set again here.
    refreshEdit();
}

void SceneTile::enterEvent(QEnterEvent* event) {
    m_hover = true;
    refreshEdit();
    QWidget::enterEvent(event);
}

void SceneTile::leaveEvent(QEvent* event) {
    // Moving onto the "Edit" button does not get here, as Qt sends a widget no leave event when
    // the pointer enters its child.
    m_hover = false;
    refreshEdit();
    QWidget::leaveEvent(event);
}

void SceneTile::focusInEvent(QFocusEvent* event) {
    refreshEdit();
    update();
    QWidget::focusInEvent(event);
}

void SceneTile::focusOutEvent(QFocusEvent* event) {
    refreshEdit();
    update();
    QWidget::focusOutEvent(event);
}

bool SceneTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn))
        refreshEdit();
    if (watched == m_clips) {
        // Clicks on the clip line belong to the tile.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The label reports positions in its own coordinates, while the handlers test against
            // the tile's rectangle, so the event is copied with a mapped position. After a press
            // the label holds the mouse, so a release outside the tile comes this way too and is
            // recognised as outside.
            QMouseEvent mapped(me->type(), m_clips->mapTo(this, me->position().toPoint()), me->globalPosition(),
                               me->button(), me->buttons(), me->modifiers());
            if (me->type() == QEvent::MouseButtonPress)
                mousePressEvent(&mapped);
            else if (me->type() == QEvent::MouseButtonRelease)
                mouseReleaseEvent(&mapped);
            else
                mouseDoubleClickEvent(&mapped);
            // The label must not handle the event as well; hover and tooltip events go on to it
            // below.
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves enter, move and drop alike, so each step of a drag is judged afresh. Files are looked at
// first: a drag that carries both counts as a picture. The drop action is set before accept, so
// that the source learns which action was taken.
bool SceneTile::takesDrag(QDropEvent* event) {
    // Pictures always; payloads only by the drop rules (never while the scene sounds).
    if (hasDroppedFiles(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }
    const auto payload = readDrag(event->mimeData());
    if (payload && m_doc && m_scene && dropEdit(*m_doc, *m_scene, DropTarget::Tile, *payload, m_sounding)) {
        event->setDropAction(payloadAction(*payload));
        event->accept();
        return true;
    }
    event->ignore();
    return false;
}

void SceneTile::setTint(bool on) {
    // Move events come in quick succession during a drag, so the tile repaints only when the tint
    // changes.
    if (m_tint != on) {
        m_tint = on;
        update();
    }
}

void SceneTile::dragEnterEvent(QDragEnterEvent* event) { setTint(takesDrag(event)); }
void SceneTile::dragMoveEvent(QDragMoveEvent* event) { setTint(takesDrag(event)); }
void SceneTile::dragLeaveEvent(QDragLeaveEvent*) { setTint(false); }

void SceneTile::dropEvent(QDropEvent* event) {
    setTint(false);
    // Checked again at the drop, because the scene may have started to sound since the last move.
    if (!takesDrag(event))
        return;
    if (hasDroppedFiles(event->mimeData())) {
        // Files are accepted whatever they hold, so a drop without a usable picture ends here with
        // no signal.
        if (const auto path = droppedPicture(event->mimeData()))
            Q_EMIT pictureDropped(m_id, *path);
        return;
    }
    if (const auto payload = readDrag(event->mimeData()))
        Q_EMIT laneRequested(m_id, *payload);
}

} // namespace vorn
