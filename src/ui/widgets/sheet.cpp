/*
 * Lays a dimmed layer over a whole window with a centred panel on it, whose page scrolls when it
 * is too tall. The close button, Escape and a press on the backdrop only emit closeRequested; the
 * owner answers by calling close. open remembers the outside focus and close gives it back, while
 * focusNextPrevChild keeps Tab within the panel in between. The sheet follows its window's size
 * through an event filter, and place computes the geometry both on opening and on each resize.
 */
#include "widgets/sheet.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/line_icons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

// Requires the full TabFocus bits, so widgets that take the focus only by click are left out of
// the Tab round.
bool takesTab(const QWidget* w) {
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

// The window must not be null: it is the parent, the source of resize events and the frame that
// place measures against.
Sheet::Sheet(const QString& title, QWidget* window, int width) : QWidget(window), m_width(width) {
    setObjectName(QStringLiteral("sheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();

    m_panel = new SheetPanel(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setAccessibleName(title);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(21, 14, 14, 7);
    m_title = new QLabel(title, m_panel);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(deskFont(22, 600));
    top->addWidget(m_title, 1);
    m_close = new QPushButton(m_panel);
    m_close->setObjectName(QStringLiteral("sheetClose"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setFixedSize(28, 28);
    m_close->setIconSize(QSize(16, 16));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &Sheet::closeRequested);
    top->addWidget(m_close);
    column->addLayout(top);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("sheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Keeps the scroll area itself from being a Tab stop between the controls.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Made without a parent; setWidget below hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sheetContent"));
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(21, 7, 21, 21);
    m_body->setSpacing(14);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    window->installEventFilter(this);
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &Sheet::restyle);
}

QString Sheet::title() const { return m_title->text(); }

void Sheet::open() {
    if (isVisible())
        return;
    QWidget* focused = QApplication::focusWidget();
    // A widget inside the sheet is not remembered, since it will be hidden when the focus is due
    // back.
    m_returnFocus = focused && !isAncestorOf(focused) ? focused : nullptr;
    place();
    show();
    raise();
    // The first control of the page, else the close button.
    QWidget* first = nullptr;
    // Searches only the page, so the close button is not found here, and runs after show() because
    // takesTab rejects children of a hidden sheet.
    for (QWidget* w : m_scroll->widget()->findChildren<QWidget*>())
        if (takesTab(w)) {
            first = w;
            break;
        }
    (first ? first : m_close)->setFocus(Qt::OtherFocusReason);
}

void Sheet::close() {
    if (!isVisible())
        return;
    // Read before hide(), which makes Qt move the focus. A focus already outside the sheet is left
    // alone.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && m_returnFocus)
        m_returnFocus->setFocus(Qt::OtherFocusReason);
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// The wanted height swaps the scroll area's own hint for its content's: a layout hint of 250 with
// 200 for the scroll area and 500 for the content gives 550. The lower bound of 120 is applied
// before the upper one, so in a very low window the window's limit wins.
void Sheet::place() {
    const QWidget* window = parentWidget();
    setGeometry(window->rect());
    const int width = std::max(0, std::min(m_width, window->width() - 2 * kMargin));
    const int most = std::max(0, window->height() - 2 * kMargin);
    m_panel->setFixedWidth(width);
    const int wanted = m_panel->layout()->sizeHint().height() - m_scroll->sizeHint().height()
                       + m_scroll->widget()->sizeHint().height();
    const int height = std::min(std::max(wanted, 120), most);
    m_panel->setFixedHeight(height);
    m_panel->move((window->width() - width) / 2, std::max(kMargin, (window->height() - height) / 2));
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor dark = tokenColor(Token::Night);
    dark.setAlphaF(0.7);
    p.fillRect(rect(), dark);
}

// Accepting the press keeps it from the window below. Presses that the panel's children ignore
// also arrive here, hence the test against the panel's rectangle.
void Sheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested(); // the darkened backdrop itself
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Sheet::focusNextPrevChild(bool next) {
    // Tab goes round the panel's controls and never behind the sheet.
    QList<QWidget*> chain;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // panel and skips widgets outside it.
    for (QWidget* w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (!m_panel->isAncestorOf(w))
            continue;
        if (takesTab(w) && !chain.contains(w))
            chain.push_back(w);
        if (chain.size() > 2000)
            break;
    }
    // Returning true even with no stops tells Qt the move is handled, so the focus does not leave
    // the sheet.
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // Adding n keeps the step back from going negative: with 3 controls, back from 0 gives (0 - 1
    // + 3) % 3 = 2.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Sheet::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    m_panel->setStyleSheet(QStringLiteral("#sheetPanel { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                          "#sheetTitle { color: %3; }"
                                          "#sheetScroll, #sheetContent { background: transparent; }"
                                          "#sheetClose { background: transparent; border: none; border-radius: 6px; }"
                                          "#sheetClose:hover { background: %4; }")
                               .arg(c(Token::Panel), c(Token::LineStrong), c(Token::Ink), c(Token::Raised)));
    m_close->setIcon(lineIconImage(LineIcon::Cross, 16, tokenColor(Token::InkSoft)));
    // Repaints the backdrop, which takes its colour in paintEvent and not from the panel's style
    // sheet.
    update();
}

} // namespace vorn
