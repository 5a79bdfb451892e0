/*
 * Shows one lane of the timeline as a header row with its name, level, repeat switch and remove
 * button, and turns what the user does there into edits of the document. setLane fills the
 * controls from a lane; their signals go the other way, through the editor's edits, under the id
 * of the lane last set. The m_setting flag keeps the first direction from setting off the second.
 * The signal handlers read m_lane, so setLane has to run before the controls are used.
 */
#include "scenes/lane_header.h"

#include "scenes/timeline_editor.h"
#include "scenes/timeline_widgets.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include "util/texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

#include <algorithm>

namespace vorn {

LaneHeader::LaneHeader(TimelineEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("laneHeader"));
    setFixedWidth(kLaneHeaderPx);
    setAttribute(Qt::WA_Hover);
    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(8, 2, 6, 2);
    grid->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("laneName"));
    m_name->setMaxLength(200);
    m_name->setFont(deskFont(12, 500));
    m_name->setFixedHeight(22);
    m_name->setFrame(false);
    top->addWidget(m_name, 1);
    m_remove = smallCross(this, QStringLiteral("laneRemove"));
    top->addWidget(m_remove);
    grid->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(QStringLiteral("laneLevel"));
    m_level->setRange(0, 100);
    m_level->setPageStep(10);
    m_level->setFixedHeight(20);
    bottom->addWidget(m_level, 1);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("lanePercent"));
    m_percent->setFont(deskFont(11));
    m_percent->setFixedWidth(34);
    bottom->addWidget(m_percent);
    m_repeat = new Switch(this);
    m_repeat->setObjectName(QStringLiteral("laneRepeat"));
    bottom->addWidget(m_repeat);
    m_repeatCaption = new QLabel(QStringLiteral("Repeat"), this);
    m_repeatCaption->setFont(deskFont(11));
    bottom->addWidget(m_repeatCaption);
    grid->addLayout(bottom);
    // Tab reaches these through the editor, not the window's chain.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_level),
                       static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_remove)}) {
        // The header itself gets no focus event when a child gains or loses the focus, so the
        // filter brings those changes to eventFilter.
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::ClickFocus);
    }

    // textEdited fires for typing and not for setText, so this handler needs no m_setting check as
    // the two below do.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) {
        m_editor.edits().updateLane(m_editor.sceneId(), m_lane->id, {.name = name});
    });
    // setValue emits this too. Without the check, showing a level of 0.625 would put the slider at
    // 63 and write 0.63 back into the document.
    connect(m_level, &QSlider::valueChanged, this, [this](int value) {
        m_percent->setText(QStringLiteral("%1%").arg(value));
        if (!m_setting)
            m_editor.edits().updateLane(m_editor.sceneId(), m_lane->id, {.volume = value / 100.0});
    });
    connect(m_repeat, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_setting)
            m_editor.edits().updateLane(m_editor.sceneId(), m_lane->id, {.loop = on});
    });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_editor.edits().removeLane(m_editor.sceneId(), m_lane->id); });
}

// The controls are filled while m_setting is true. A return added in between would leave the flag
// set, and later moves of the slider or the switch would change the label but not the document.
void LaneHeader::setLane(const Doc& doc, const Ptr<Lane>& lane, bool locked) {
    m_lane = lane;
    m_setting = true;
    const QString shown = laneShownName(*doc, *lane);
    // A lane without a shown name is spoken of as "lane" on the level and the switch, while the
    // name field and the remove button fall back on its id, which tells two nameless lanes apart.
    const QString spoken = shown.isEmpty() ? QStringLiteral("lane") : shown;
    m_name->setPlaceholderText(shown.isEmpty() ? QStringLiteral("Lane") : fieldText(*m_name, shown));
    if (const QString field = fieldText(*m_name, lane->name); m_name->text() != field && !m_name->hasFocus())
        m_name->setText(field);
    m_name->setAccessibleName(QStringLiteral("Name of lane ") + (shown.isEmpty() ? lane->id : shown));
    m_level->setAccessibleName(QStringLiteral("Level of ") + spoken);
    m_repeat->setAccessibleName(QStringLiteral("Repeat ") + spoken);
    m_remove->setAccessibleName(QStringLiteral("Remove lane ") + (shown.isEmpty() ? lane->id : shown));
    setPlainTip(m_remove, m_remove->accessibleName());
    const int percent = int(std::lround(laneShownLevel(*doc, *lane) * 100));
    m_level->setValue(percent);
    // Set here as well, since setValue emits nothing when the slider already stands at the value,
    // as for a first lane at level 0.
    m_percent->setText(QStringLiteral("%1%").arg(percent));
    // A lane that stores no loop value counts as repeating.
    m_repeat->setChecked(lane->loop.value_or(true));
    const QColor fill = tokenColor(isPlaylistLane(*lane) ? Token::Accent : Token::LoopTone);
    m_level->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                          "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                          "QSlider::handle:horizontal { background: %3; width: 12px; margin: -5px 0;"
                                          " border-radius: 6px; }"
                                          "QSlider::handle:horizontal:focus { background: %4; }")
                               .arg(tokenColor(Token::LineStrong).name(), fill.name(), tokenColor(Token::Ink).name(),
                                    tokenColor(Token::AccentBright).name()));
    m_percent->setStyleSheet(QStringLiteral("color: %1;").arg(tokenColor(Token::InkMuted).name()));
    m_repeatCaption->setStyleSheet(QStringLiteral("color: %1;").arg(tokenColor(Token::InkMuted).name()));
    // While the scene sounds its lanes keep their shape; a level is no
    // shape, and moves the sound at once.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_remove)})
        w->setEnabled(!locked);
    m_setting = false;
    refreshRemove();
}

void LaneHeader::refreshRemove() {
    // Shown under the pointer, and while the keyboard is in the header, so Tab reaches it.
    const bool shown = m_hover || isAncestorOf(QApplication::focusWidget());
    // The button is hidden by a transparent icon alone: it keeps its place in the row, so the name
    // field does not change width, and it can still take the focus.
    m_remove->setVisible(true);
    m_remove->setIcon(lineIconImage(LineIcon::Cross, 12, shown ? tokenColor(Token::InkSoft) : QColor(Qt::transparent)));
}

void LaneHeader::enterEvent(QEnterEvent* event) {
    // Kept as a flag because refreshRemove also runs from setLane and from focus changes, where no
    // hover event is at hand.
    m_hover = true;
    refreshRemove();
    QWidget::enterEvent(event);
}

void LaneHeader::leaveEvent(QEvent* event) {
    m_hover = false;
    refreshRemove();
    QWidget::leaveEvent(event);
}

bool LaneHeader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        refreshRemove();
    // The base class returns false here, so the child still handles its own event.
    return QWidget::eventFilter(watched, event);
}

} // namespace vorn
