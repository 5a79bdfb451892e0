/*
 * Builds the library column, its footer and the slider that sets its width. The separator is a
 * real QSlider with its painting and mouse handling replaced: it changes its value while dragged,
 * and reports a width worth storing separately, when the drag or a key press ends. It doesn't
 * resize anything itself; whoever listens to its value does. The column and footer only lay out
 * and paint their places, and their buttons are connected from outside.
 */
#include "shell/library_column.h"

#include "desk/desk_prefs.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

WidthSeparator::WidthSeparator(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("librarySeparator"));
    setAccessibleName(QStringLiteral("Library width"));
    setRange(kLibraryMinWidth, kLibraryMaxWidth);
    setSingleStep(kLibraryWidthStep);
    // Page Up and Page Down move four steps at once, 4 × 16 = 64 px.
    setPageStep(kLibraryWidthStep * 4);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SplitHCursor);
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Library width"));
}

// The slider's own groove and handle are not drawn, so the bar is invisible until hovered, focused
// or dragged. The accent line is centred: with a width of 7 it starts at 7 / 2 - 1 = 2 and covers
// columns 2 to 4.
void WidthSeparator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_hover || hasFocus() || m_dragging)
        p.fillRect(QRect(width() / 2 - 1, 0, 3, height()), tokenColor(Token::Accent));
}

// QSlider's handler is not called, so a press doesn't move the value; it only records where the
// drag began. Other buttons are ignored and go on to the parent.
void WidthSeparator::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Global coordinates are needed because the separator moves along with the width it sets; a
    // local position would shift under the pointer during the drag.
    m_pressX = event->globalPosition().x();
    m_pressWidth = value();
    event->accept();
    update();
}

void WidthSeparator::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    // Measured from the press and not from the last move, so rounding and clamping don't add up. A
    // drag begun at x 800 with width 300 gives 350 at x 850, and going back to 800 gives 300
    // again.
    setValue(clampLibraryWidth(m_pressWidth + (event->globalPosition().x() - m_pressX)));
    event->accept();
}

void WidthSeparator::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    update();
    // Sent once per drag, while the moves before it only changed the value.
    Q_EMIT widthStored(value());
}

void WidthSeparator::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    // A held key also sends releases as it repeats; skipping those stores the width once, when the
    // key is really let go.
    if (!event->isAutoRepeat())
        Q_EMIT widthStored(value());
}

// Leaves the wheel to the parent, so scrolling across the bar doesn't change the width.
void WidthSeparator::wheelEvent(QWheelEvent* event) { event->ignore(); }

void WidthSeparator::enterEvent(QEnterEvent* event) {
    QSlider::enterEvent(event);
    m_hover = true;
    update();
}

void WidthSeparator::leaveEvent(QEvent* event) {
    QSlider::leaveEvent(event);
    m_hover = false;
    update();
}

LibraryFooter::LibraryFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("libraryFooter"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The top margin of 1 keeps the row clear of the line that paintEvent draws there.
    row->setContentsMargins(14, 1, 7, 0);
    row->setSpacing(2);
    m_status = new ElidedLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("footerStatus"));
    m_status->setFont(deskFont(13));
    // Beside the three buttons a narrow column's status takes two lines before it is cut.
    m_status->setMaxLines(2);
    row->addWidget(m_status, 1);
    const auto button = [&](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("footerButton"));
        b->setAccessibleName(text);
        setPlainTip(b, tip);
        b->setFont(deskFont(13));
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        return b;
    };
    m_save = button(QStringLiteral("Save"), QStringLiteral("Save the library now (it autosaves anyway)"));
    m_saveAs = button(QStringLiteral("Save as\u2026"), QStringLiteral("Write a copy of the library to a file"));
    m_open = button(QStringLiteral("Open\u2026"), QStringLiteral("Open a library file (replaces the current one)"));
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &LibraryFooter::restyle);
}

void LibraryFooter::setStatus(const QString& text) { m_status->setFullText(text); }

QString LibraryFooter::status() const { return m_status->fullText(); }

void LibraryFooter::setButtonsEnabled(bool enabled) {
    for (auto* b : {m_save, m_saveAs, m_open})
        b->setEnabled(enabled);
}

void LibraryFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), tokenColor(Token::Line));
}

// The style sheet holds the colours as fixed text, so it has to be built again on each theme
// change.
void LibraryFooter::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#footerStatus { color: %1; }"
                                 "#footerButton { background: transparent; color: %1; border: none; border-radius: 6px;"
                                 " padding: 4px 7px; }"
                                 "#footerButton:hover { background: %2; color: %3; }"
                                 "#footerButton:disabled { color: %4; }")
                      .arg(c(Token::InkMuted), c(Token::Raised), c(Token::Ink), c(Token::InkFaint)));
}

LibraryColumn::LibraryColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("libraryColumn"));
    auto* column = new QVBoxLayout(this);
    // The right margin of 1 leaves the last pixel column free for the dividing line drawn in
    // paintEvent.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    m_browser = new QWidget(this);
    m_browser->setObjectName(QStringLiteral("libraryBrowserPlace"));
    auto* browser = new QVBoxLayout(m_browser);
    browser->setContentsMargins(4, 14, 4, 4);
    column->addWidget(m_browser, 1);
    m_footer = new LibraryFooter(this);
    column->addWidget(m_footer);
}

void LibraryColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(Token::Panel));
    p.fillRect(QRect(width() - 1, 0, 1, height()), tokenColor(Token::Line));
}

} // namespace vorn
