/*
 * Lets the user play, rename, illustrate and delete the selected scene and add playlists to it.
 * setScene shows a scene and its sounding state in the widgets; the controls send edits to
 * DocumentEdits, or a toggle command to DeskCommands, and leave the shown scene itself unchanged.
 * Handlers read m_id when they fire, so one set of connections serves whichever scene was set
 * last. While the scene sounds, the name and the body are locked and the play button works as
 * stop.
 */
#include "scenes/scene_inspector.h"

#include "scenes/scene_rules.h"
#include "scenes/scene_tile.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/icon_tile.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include "library/library_basics.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {

PlayStopButton::PlayStopButton(int size, QWidget* parent) : QPushButton(parent) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void PlayStopButton::setStop(bool stop) {
    // setScene calls this after unrelated edits too, so an unchanged state costs no repaint.
    if (m_stop != stop) {
        m_stop = stop;
        update();
    }
}

// The base class is not called, so the style draws no frame or label, and the focus has to be
// shown here.
void PlayStopButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the focus ring. At size 34 the symbol spans 2 to 32, and the
    // ring's 2 px pen, centred 1 px in, covers 0 to 2, so the ring does not cut into the symbol.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    paintPlaySymbol(p, box, m_stop, tokenColor(isEnabled() ? Token::Accent : Token::LineStrong),
                    tokenColor(Token::Night));
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::AccentBright), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

SceneInspector::SceneInspector(DocumentEdits& actions, control::DeskCommands& commands, QWidget* parent)
    : InspectorPanel(parent), m_actions(actions), m_commands(commands) {
    setObjectName(QStringLiteral("sceneInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    addHead(column, QStringLiteral("Scene"));

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_play = new PlayStopButton(34, this);
    m_play->setObjectName(QStringLiteral("scenePlay"));
    head->addWidget(m_play);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("sceneName"));
    m_name->setAccessibleName(QStringLiteral("Scene name"));
    m_name->setMaxLength(200);
    head->addWidget(m_name, 1);
    column->addLayout(head);

    m_status = new QLabel(QStringLiteral("Playing. Stop it to make changes."), this);
    m_status->setObjectName(QStringLiteral("sceneStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    column->addWidget(m_status);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("sceneSettings"));
    m_body->setAccessibleName(QStringLiteral("Scene settings"));
    // The effect stays disabled until setScene locks the body, so an unlocked body is drawn
    // directly and not through an offscreen picture. setGraphicsEffect gives its ownership to
    // m_body.
    m_fade = new QGraphicsOpacityEffect(m_body);
    m_fade->setOpacity(1.0);
    m_fade->setEnabled(false);
    m_body->setGraphicsEffect(m_fade);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 6, 0, 0);
    body->setSpacing(12);
    m_summary = new QLabel(m_body);
    m_summary->setObjectName(QStringLiteral("sceneSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    body->addWidget(m_summary);

    auto* picture = new QHBoxLayout;
    picture->setSpacing(10);
    m_picture = new IconTile(m_body, 49);
    picture->addWidget(m_picture, 0, Qt::AlignTop);
    auto* pictureColumn = new QVBoxLayout;
    m_pictureText = new QLabel(m_body);
    m_pictureText->setObjectName(QStringLiteral("pictureText"));
    m_pictureText->setWordWrap(true);
    pictureColumn->addWidget(m_pictureText);
    auto* pictureButtons = new QHBoxLayout;
    m_choose = new QPushButton(QStringLiteral("Choose picture\u2026"), m_body);
    m_choose->setAccessibleName(m_choose->text());
    m_remove = new QPushButton(QStringLiteral("Remove picture"), m_body);
    m_remove->setAccessibleName(m_remove->text());
    for (QPushButton* b : {m_choose, m_remove}) {
        b->setObjectName(QStringLiteral("inspectorButton"));
        b->setCursor(Qt::PointingHandCursor);
        pictureButtons->addWidget(b);
    }
    pictureButtons->addStretch(1);
    pictureColumn->addLayout(pictureButtons);
    picture->addLayout(pictureColumn, 1);
    body->addLayout(picture);

    m_addHeading = new QLabel(QStringLiteral("Add a playlist as a lane"), m_body);
    m_addHeading->setObjectName(QStringLiteral("inspectorSubheading"));
    m_addHeading->setFont(deskFont(13, 500));
    body->addWidget(m_addHeading);
    m_addBox = new QWidget(m_body);
    m_addColumn = new QVBoxLayout(m_addBox);
    m_addColumn->setContentsMargins(0, 0, 0, 0);
    m_addColumn->setSpacing(6);
    body->addWidget(m_addBox);
    body->addStretch(1);

    m_delete = new ConfirmButton(QStringLiteral("Delete scene"), QStringLiteral("Delete this scene?"), m_body);
    body->addWidget(m_delete, 0, Qt::AlignLeft);
    column->addWidget(m_body, 1);

    connect(m_play, &QPushButton::clicked, this,
            [this] { m_commands.run({control::CommandId::SceneToggle, m_id, std::nullopt}); });
    // setText does not emit textEdited, so filling the field in setScene writes nothing back to
    // the document.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& name) { m_actions.updateScene(m_id, {.name = name}); });
    connect(m_choose, &QPushButton::clicked, this, [this] { m_actions.scenePictureFromDialog(m_id); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // m_scene is null until the first setScene. The picture is removed by replacing the whole
        // icon with a fresh one that is given just a colour derived from the scene's name.
        if (!m_scene)
            return;
        Icon icon;
        icon.color = nameColour(m_scene->name);
        m_actions.updateScene(m_id, {.icon = icon});
    });
    connect(m_delete, &ConfirmButton::confirmed, this, [this] {
        // A copy, so that a setScene running during the delete, which overwrites m_id, cannot
        // change the id being deleted.
        const QString id = m_id;
        m_actions.deleteScene(id);
        m_actions.clearSelection();
        Q_EMIT closeRequested();
    });
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &SceneInspector::restyle);
}

// Reads the buttons back from the layout, in layout order, so no second list has to be kept in
// step. Buttons that setScene has taken out are missing here at once, even while deleteLater still
// keeps them alive.
QList<QPushButton*> SceneInspector::playlistButtons() const {
    QList<QPushButton*> out;
    for (int i = 0; i < m_addColumn->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_addColumn->itemAt(i)->widget()))
            out << b;
    return out;
}

void SceneInspector::setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding) {
    // Without a document or a scene the panel keeps showing the last one.
    if (!doc || !scene)
        return;
    // Taken before m_id is overwritten. On a change of scene the name field is refilled even while
    // it has the focus; for the same scene, what is being typed stays.
    const bool other = scene->id != m_id;
    // Compares pointers, not contents. A new document around the same scene still goes on, because
    // playlists may have been added, removed or renamed in it.
    if (doc == m_doc && scene == m_scene && sounding == m_sounding)
        return;
    // The confirmed handler deletes whatever scene m_id names at that moment, so a question asked
    // about one scene must not stay open for the next.
    if (other)
        m_delete->closeGroup(false);
    m_doc = doc;
    m_scene = scene;
    m_id = scene->id;
    m_sounding = sounding;

    m_play->setStop(sounding);
    // canPlay is true for a sounding scene even without clips, so it can still be stopped.
    m_play->setEnabled(canPlay(*scene, sounding));
    const QString name = shownText(scene->name);
    m_play->setAccessibleName((sounding ? QStringLiteral("Stop ") : QStringLiteral("Play ")) + name);
    m_play->setToolTip(QString());
    // While the name is typed, the field keeps what is typed.
    if (const QString field = fieldText(*m_name, scene->name);
        m_name->text() != field && (other || !m_name->hasFocus()))
        m_name->setText(field);
    m_name->setEnabled(!sounding);
    m_status->setVisible(sounding);

    // Locked while it sounds: disabled, half strength, and the pointer goes through.
    m_body->setEnabled(!sounding);
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents, sounding);
    m_fade->setOpacity(sounding ? 0.5 : 1.0);
    m_fade->setEnabled(sounding);

    m_summary->setText(sceneSummary(*doc, *scene));
    const bool hasPicture = scene->icon.image.has_value();
    m_picture->setIcon(scene->icon, scene->name);
    m_pictureText->setText(hasPicture ? QStringLiteral("Shown on the tile.")
                                      : QStringLiteral("A picture for the tile. Choose one, or drop an image on the tile."));
    m_remove->setVisible(hasPicture);

    // One button per playlist not yet a lane, rebuilt only when that list changes.
    const auto offered = playlistsToAdd(*doc, *scene);
    // Each key joins the id and the shown name, so a renamed playlist counts as a change as well
    // as an added or removed one. With buttons for p1 "Rain" and p2 "Wind", making p1 a lane
    // leaves just the p2 key wanted; the lists differ and the buttons are rebuilt. Equal lists
    // leave the buttons alone, and with them the keyboard focus.
    QStringList wanted;
    for (const auto& p : offered)
        wanted << p->id + QLatin1Char('\n') + shownLine(p->name, 200);
    QStringList have;
    for (QPushButton* b : playlistButtons())
        have << b->property("playlistId").toString() + QLatin1Char('\n') + b->text();
    if (wanted != have) {
        // This may run inside the click of one of these very buttons, as its click adds a lane.
        // Deleting it directly would destroy the sender during its own signal, so it leaves the
        // layout and the screen now and is destroyed later.
        for (QPushButton* b : playlistButtons()) {
            m_addColumn->removeWidget(b);
            b->deleteLater();
            b->hide();
        }
        // New buttons would come last in the tab order. The chain is threaded again from "Remove
        // picture" through each new button to the delete button.
        QWidget* prev = m_remove;
        for (const auto& p : offered) {
            auto* b = new QPushButton(shownLine(p->name, 200), m_addBox);
            b->setObjectName(QStringLiteral("addPlaylistLane"));
            b->setProperty("playlistId", p->id);
            b->setAccessibleName(p->name.trimmed().isEmpty() ? QStringLiteral("Playlist") : shownText(p->name));
            b->setCursor(Qt::PointingHandCursor);
            // The playlist's id is fixed per button, while m_id is read at the click. The new
            // lane's clip starts at 0 s.
            const QString pid = p->id;
            connect(b, &QPushButton::clicked, this, [this, pid] {
                m_actions.addLane(m_id, NewClip{QStringLiteral("playlist"), pid, 0.0});
            });
            m_addColumn->addWidget(b);
            QWidget::setTabOrder(prev, b);
            prev = b;
        }
        // With no playlists to offer, prev is still m_remove and the delete button follows it
        // directly.
        QWidget::setTabOrder(prev, m_delete->button());
    }
    m_addHeading->setVisible(!offered.empty());
    m_addBox->setVisible(!offered.empty());

    const QString label = QStringLiteral("Delete scene ") + name;
    m_delete->button()->setAccessibleName(label);
    setPlainTip(m_delete->button(), label);
}

void SceneInspector::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    // The numbers follow the order of the arguments, from %1 InkMuted to %7 High, and %2, %3 and
    // %4 serve several rules. A further colour belongs at the end, so that the existing numbers
    // keep their meaning.
    setStyleSheet(QStringLiteral("#inspectorHeading { color: %1; }"
                                 "#inspectorSubheading { color: %2; }"
                                 "#inspectorClose { background: transparent; border: none; border-radius: 6px; }"
                                 "#inspectorClose:hover { background: %3; }"
                                 "#sceneStatus { color: %4; }"
                                 "#sceneSummary, #pictureText { color: %5; }"
                                 "#scenePlay { border: none; background: transparent; }"
                                 "#inspectorButton, #addPlaylistLane { background: %3; color: %2; border: 1px solid %6;"
                                 " border-radius: 6px; padding: 4px 10px; text-align: left; }"
                                 "#inspectorButton:hover, #addPlaylistLane:hover { background: %7; }"
                                 "#inspectorButton:focus, #addPlaylistLane:focus { border: 2px solid %4; }")
                      .arg(c(Token::InkMuted), c(Token::Ink), c(Token::Raised), c(Token::Accent), c(Token::InkSoft),
                           c(Token::Line), c(Token::High)));
}

} // namespace vorn
