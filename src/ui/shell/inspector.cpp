/*
 * Shows one scene or playlist at a time in a side panel, either with a plain head and name field
 * of its own or with an InspectorPanel registered for that kind. addPanel puts a panel into the
 * column, hidden; showRecord then picks the panel by kind and hides the frame's own controls when
 * there is one. Close clicks from the frame or a panel and the Escape key all end in
 * closeRequested, and the inspector does not hide itself here. The column's last item must stay
 * the stretch, since addPanel and showRecord find it by position.
 */
#include "shell/inspector.h"
#include "shell/accessibility.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

// Builds the heading and close button for a panel that replaces the frame's own head. The object
// names match the frame's, so the style sheet set in Inspector::restyle reaches these widgets too
// once the panel is inside it.
void InspectorPanel::addHead(QBoxLayout* column, const QString& word) {
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(word, this);
    heading->setObjectName(QStringLiteral("inspectorHeading"));
    heading->setFont(deskFont(13, 500));
    top->addWidget(heading, 1);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("inspectorClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(28, 28);
    close->setIconSize(QSize(16, 16));
    top->addWidget(close);
    column->addLayout(top);
    // The icon is an image in a fixed colour, so it is drawn again on each theme change. With the
    // button as the connection's context, the connection ends when the button is destroyed.
    const auto look = [close] { close->setIcon(lineIconImage(LineIcon::Cross, 16, tokenColor(Token::InkSoft))); };
    look();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, close, look);
    connect(close, &QPushButton::clicked, this, &InspectorPanel::closeRequested);
}

Inspector::Inspector(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inspector"));
    setAccessibleRole(this, QAccessible::Section);
    setAccessibleName(QStringLiteral("Inspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("inspectorHeading"));
    m_heading->setFont(deskFont(13, 500));
    top->addWidget(m_heading, 1);
    m_deleteScene = new ConfirmButton(QStringLiteral("Delete scene"), QStringLiteral("Delete this scene?"), this);
    m_deletePlaylist =
        new ConfirmButton(QStringLiteral("Delete playlist"), QStringLiteral("Delete this playlist?"), this);
    top->addWidget(m_deleteScene);
    top->addWidget(m_deletePlaylist);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("inspectorClose"));
    m_close->setAccessibleName(QStringLiteral("Close inspector"));
    m_close->setToolTip(QStringLiteral("Close inspector"));
    m_close->setFixedSize(28, 28);
    m_close->setIconSize(QSize(16, 16));
    top->addWidget(m_close);
    column->addLayout(top);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("inspectorName"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setMaxLength(200);
    column->addWidget(m_name);
    // Takes the spare height while no panel shows, which keeps the head and name at the top.
    column->addStretch(1);

    connect(m_close, &QPushButton::clicked, this, &Inspector::closeRequested);
    // textEdited fires for the user's typing but not for setText, so filling the field in
    // showRecord does not report a rename.
    connect(m_name, &QLineEdit::textEdited, this, &Inspector::renamed);
    for (auto* confirm : {m_deleteScene, m_deletePlaylist})
        connect(confirm, &ConfirmButton::confirmed, this, &Inspector::deleteConfirmed);
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &Inspector::restyle);
}

// A kind with no panel gives null from the map, and the frame's own field is used.
QLineEdit* Inspector::nameField() const {
    if (InspectorPanel* panel = m_panels.value(m_kind))
        return panel->nameField();
    return m_name;
}

void Inspector::addPanel(const QString& kind, InspectorPanel* panel) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Goes in just before the closing stretch: with 3 items in the column the panel is inserted at
    // index 2 and the stretch moves to 3.
    column->insertWidget(column->count() - 1, panel, 1);
    panel->hide();
    m_panels.insert(kind, panel);
    // The panel's controls follow the frame's own in the keyboard order, however late it was made.
    QList<QWidget*> chain;
    // Walks the focus chain from the panel until it leaves the panel or comes round again. The
    // widgets are collected first because setTabOrder rewrites the chain being walked. Only
    // controls the panel already has are moved, so fill it before adding it.
    for (QWidget* w = panel->nextInFocusChain(); w != panel && panel->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            chain << w;
    QWidget* prev = m_name;
    for (QWidget* w : std::as_const(chain)) {
        QWidget::setTabOrder(prev, w);
        prev = w;
    }
    connect(panel, &InspectorPanel::closeRequested, this, &Inspector::closeRequested);
}

ConfirmButton* Inspector::deleteButton() const {
    // Any kind other than "scene" counts as a playlist, here and in showRecord.
    return m_kind == QLatin1String("scene") ? m_deleteScene : m_deletePlaylist;
}

// Serves both to open a record and to refresh the one shown. A different kind or id closes open
// delete questions and always refills the name; the same record leaves the questions open and does
// not overwrite the name field while it has the focus.
void Inspector::showRecord(const QString& kind, const QString& id, const QString& name) {
    const bool other = kind != m_kind || id != m_id;
    if (other) {
        m_deleteScene->closeGroup(false);
        m_deletePlaylist->closeGroup(false);
    }
    m_kind = kind;
    m_id = id;
    m_heading->setText(kind == QLatin1String("scene") ? QStringLiteral("Scene") : QStringLiteral("Playlist"));
    m_deleteScene->setVisible(kind == QLatin1String("scene"));
    m_deletePlaylist->setVisible(kind != QLatin1String("scene"));
    InspectorPanel* panel = m_panels.value(kind);
    // With no panel for the kind, the pointer is null, matches none of them, and they are all
    // hidden.
    for (InspectorPanel* p : std::as_const(m_panels))
        p->setVisible(p == panel);
    // Must follow the setVisible calls above, which have just shown one of the delete buttons;
    // with a panel both have to be hidden again.
    if (panel) {
        for (QWidget* own : {static_cast<QWidget*>(m_heading), static_cast<QWidget*>(m_deleteScene),
                             static_cast<QWidget*>(m_deletePlaylist), static_cast<QWidget*>(m_close),
                             static_cast<QWidget*>(m_name)})
            own->hide();
    } else {
        m_heading->show();
        m_close->show();
        m_name->show();
    }
    // A visible panel has stretch 1, so the closing stretch drops to 0 and the panel gets the full
    // height; without a panel it goes back to 1.
    static_cast<QVBoxLayout*>(layout())->setStretch(layout()->count() - 1, panel ? 0 : 1);
    // While the name is typed, the field keeps what is typed.
    if (const QString field = fieldText(*m_name, name); m_name->text() != field && (other || !m_name->hasFocus()))
        m_name->setText(field);
}

// When the opener is unset or not visible, the focus stays where it is.
void Inspector::returnFocus() {
    if (m_opener && m_opener->isVisible())
        m_opener->setFocus(Qt::OtherFocusReason);
}

// Keys typed in a child arrive here when the child ignores them. Escape is accepted so that it
// does not travel on to the parent widgets.
void Inspector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Inspector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(Token::Panel));
    p.fillRect(QRect(0, 0, 1, height()), tokenColor(Token::Line));
}

void Inspector::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#inspectorHeading { color: %1; }"
                                 "#inspectorClose { background: transparent; border: none; border-radius: 6px; }"
                                 "#inspectorClose:hover { background: %2; }")
                      .arg(c(Token::InkMuted), c(Token::Raised)));
    // Only the frame's own button is redrawn here; the close buttons made by addHead follow the
    // theme by themselves.
    m_close->setIcon(lineIconImage(LineIcon::Cross, 16, tokenColor(Token::InkSoft)));
}

} // namespace vorn
