/*
 * Builds the header row of a section: title, side text and a holder for actions. A foldable header
 * gets a button as its title, any other a plain label, so exactly one of m_toggle and m_title is
 * set. A click only emits toggleRequested; the fold state changes when the owner answers with
 * setCollapsed. The setters store their value and call refresh, which derives texts and visibility
 * from the stored state, while restyle handles colours and the chevron.
 */
#include "widgets/section_header.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vorn {

SectionHeader::SectionHeader(const QString& id, const QString& title, const QString& hint, bool foldable,
                             QWidget* parent)
    : QWidget(parent), m_id(id), m_titleText(title), m_hint(hint) {
    setObjectName(id + QStringLiteral("-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (foldable) {
        m_toggle = new QPushButton(title, this);
        m_toggle->setObjectName(QStringLiteral("sectionToggle"));
        m_toggle->setFont(deskFont(15, 600));
        m_toggle->setIconSize(QSize(16, 16));
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setAccessibleName(title);
        connect(m_toggle, &QPushButton::clicked, this, &SectionHeader::toggleRequested);
        row->addWidget(m_toggle);
    } else {
        m_title = new QLabel(title, this);
        m_title->setObjectName(QStringLiteral("sectionTitle"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(deskFont(15, 600));
        m_title->setAccessibleName(title);
        row->addWidget(m_title);
    }
    m_side = new ElidedLabel(QString(), this);
    m_side->setObjectName(QStringLiteral("sectionSide"));
    m_side->setFont(deskFont(13));
    // The stretch of 1 gives the side text all the spare width, which keeps the actions at the
    // right end.
    row->addWidget(m_side, 1);
    m_actions = new QWidget(this);
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(7);
    row->addWidget(m_actions);
    // Both calls need m_side and m_actions to exist, so they come after the whole row is built.
    refresh();
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &SectionHeader::restyle);
}

void SectionHeader::setCollapsed(bool collapsed) {
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    refresh();
    // The chevron is chosen in restyle, not in refresh, so a change of the fold state needs both.
    restyle();
}

void SectionHeader::setHint(const QString& hint) {
    m_hint = hint;
    refresh();
}

void SectionHeader::setSummary(const QString& summary) {
    m_summary = summary;
    refresh();
}

QString SectionHeader::sideText() const { return m_side->fullText(); }

// Adding to the row makes the action a child of m_actions, so it hides and shows with the fold
// state and is deleted with the header.
void SectionHeader::addAction(QWidget* action) { m_actionRow->addWidget(action); }

void SectionHeader::refresh() {
    // Folded with the summary "3 pads" shows "3 pads"; folded with an empty summary, or open,
    // shows the hint. Both texts stay stored, so either can be set at any time and appears once
    // its state comes.
    m_side->setFullText(m_collapsed && !m_summary.isEmpty() ? m_summary : m_hint);
    m_actions->setVisible(!m_collapsed);
    if (m_toggle)
        m_toggle->setAccessibleDescription(m_collapsed ? QStringLiteral("Folded") : QStringLiteral("Open"));
}

void SectionHeader::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#sectionToggle { background: transparent; border: none; color: %1; padding: 2px 4px;"
                                 " text-align: left; border-radius: 6px; }"
                                 "#sectionToggle:hover { background: %2; }"
                                 "#sectionTitle { color: %1; }"
                                 "#sectionSide { color: %3; }")
                      .arg(c(Token::Ink), c(Token::Raised), c(Token::InkMuted)));
    if (m_toggle)
        m_toggle->setIcon(lineIconImage(m_collapsed ? LineIcon::ChevronRight : LineIcon::ChevronDown, 16,
                                        tokenColor(Token::InkMuted)));
}

} // namespace vorn
