/*
 * Puts a question in the place of a bin button and emits confirmed when its verb is clicked. ask
 * opens the group, and the verb, Cancel, Escape and a move of the focus elsewhere all end in
 * closeGroup. Whether the group is hidden is the only state, read through isAsking.
 */
#include "widgets/confirm_button.h"

#include "style/theme.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace vorn {

ConfirmButton::ConfirmButton(const QString& label, const QString& question, QWidget* parent, const QString& verb)
    : QWidget(parent) {
    setObjectName(QStringLiteral("confirm"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_bin = new QPushButton(this);
    m_bin->setObjectName(QStringLiteral("confirmBin"));
    m_bin->setFixedSize(28, 28);
    m_bin->setIconSize(QSize(16, 16));
    m_bin->setAccessibleName(shownText(label));
    setPlainTip(m_bin, label);
    m_bin->setCursor(Qt::PointingHandCursor);
    connect(m_bin, &QPushButton::clicked, this, &ConfirmButton::ask);
    row->addWidget(m_bin);

    m_group = new QWidget(this);
    m_group->setObjectName(QStringLiteral("confirmGroup"));
    m_group->setAccessibleName(shownText(question));
    auto* ask = new QHBoxLayout(m_group);
    ask->setContentsMargins(0, 0, 0, 0);
    ask->setSpacing(7);
    m_question = new QLabel(shownText(question), m_group);
    m_question->setObjectName(QStringLiteral("confirmQuestion"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    ask->addWidget(m_question, 1);
    m_verb = new QPushButton(verb, m_group);
    m_verb->setObjectName(QStringLiteral("confirmVerb"));
    m_verb->setAccessibleName(verb);
    ask->addWidget(m_verb);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_group);
    m_cancel->setObjectName(QStringLiteral("confirmCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    ask->addWidget(m_cancel);
    m_group->hide();
    row->addWidget(m_group);

    // The signal comes last, so its receivers find the bin back in place and nothing here is
    // touched after they have run.
    connect(m_verb, &QPushButton::clicked, this, [this] {
        closeGroup();
        Q_EMIT confirmed();
    });
    // clicked carries a checked flag, false for this button; connected directly, it would arrive
    // as keepFocus and the focus would not return to the bin.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeGroup(); });
    connect(qApp, &QApplication::focusChanged, this, &ConfirmButton::onFocusChanged);
    // The signal reports only later changes of theme, so the first colours are set by hand.
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &ConfirmButton::restyle);
}

// isHidden tells of the group's own state; isVisible would also be false while a parent is hidden.
bool ConfirmButton::isAsking() const { return !m_group->isHidden(); }

void ConfirmButton::ask() {
    if (isAsking())
        return;
    // Hiding the focused bin can push the focus to another widget. The group is still hidden at
    // that moment, so onFocusChanged ignores it; shown first, the group could be closed again by
    // that very move.
    m_bin->hide();
    m_group->show();
    m_verb->setFocus(Qt::OtherFocusReason);
}

void ConfirmButton::closeGroup(bool keepFocus) {
    if (!isAsking())
        return;
    // Read before hiding, which takes the focus out of the group.
    const bool hadFocus = m_group->isAncestorOf(QApplication::focusWidget());
    m_group->hide();
    m_bin->show();
    if (keepFocus && hadFocus)
        m_bin->setFocus(Qt::OtherFocusReason);
}

// Keys arrive here when the focused button leaves them unhandled. With no question open, Escape
// goes on to the base class and so to the parent.
void ConfirmButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isAsking()) {
        event->accept(); // the inspector or sheet around it stays open
        closeGroup();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Hears focus changes of the whole application. now is null when no widget has the focus, as when
// the window is left, and the question then stays open. Otherwise the focus has already gone
// elsewhere, so closeGroup must not fetch it back.
void ConfirmButton::onFocusChanged(QWidget*, QWidget* now) {
    if (isAsking() && now && !m_group->isAncestorOf(now))
        closeGroup(false);
}

void ConfirmButton::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    // The colours fill %1 to %7 in the order given, and %1 serves both the bin's and Cancel's
    // hover.
    setStyleSheet(QStringLiteral("#confirmBin { background: transparent; border: none; border-radius: 6px; }"
                                 "#confirmBin:hover { background: %1; }"
                                 "#confirmQuestion { color: %2; }"
                                 "#confirmVerb { background: %3; color: %4; border: none; border-radius: 6px;"
                                 " padding: 5px 12px; font-weight: 600; }"
                                 "#confirmVerb:hover { background: %5; }"
                                 "#confirmCancel { background: transparent; color: %6; border: 1px solid %7;"
                                 " border-radius: 6px; padding: 4px 12px; }"
                                 "#confirmCancel:hover { background: %1; }")
                      .arg(c(Token::Raised), c(Token::InkSoft), c(Token::Danger), c(Token::Night), c(Token::DangerSoft),
                           c(Token::Ink), c(Token::LineBright)));
    // The icon is an image with its colour painted in, which the style sheet cannot change, so it
    // is made anew for each theme.
    m_bin->setIcon(lineIconImage(LineIcon::Bin, 16, tokenColor(Token::InkMuted)));
}

} // namespace vorn
