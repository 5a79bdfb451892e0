/*
 * Builds a menu as a child widget of its window and runs it while open through an event filter on
 * the whole application. Contents are stacked in one column first; then openAt or openUnder goes
 * through place, which sizes the menu, clamps it into the window, shows it and moves the focus in.
 * From there eventFilter sees keys and presses before their targets do, and either steers the
 * focus inside the menu or ends in close. The open flag ties these together: it guards the filter,
 * the remembered focus and the closed signal. Items paint themselves and report their role and
 * state to accessibility through interfaces made by menuFactory.
 */
#include "widgets/popup_menu.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/plain_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PopupMenu) {}
};

// Created only by menuFactory, which has already matched the class name, so the static_cast in
// item() relies on that check.
class MenuItemAccessible : public QAccessibleWidget {
public:
    explicit MenuItemAccessible(PopupMenuItem* w) : QAccessibleWidget(w, roleOf(w->kind())) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? item()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Plain items leave both flags alone, so a screen reader does not read an ordinary command
        // as unchecked.
        if (item()->kind() != PopupMenuItem::Kind::Plain) {
            s.checkable = true;
            s.checked = item()->isChecked();
        }
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    // Press goes through click(), so assistive tools reach the same clicked handlers as the mouse
    // does, and a disabled item ignores it.
    void doAction(const QString& name) override {
        if (name == pressAction())
            item()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    static QAccessible::Role roleOf(PopupMenuItem::Kind kind) {
        switch (kind) {
        case PopupMenuItem::Kind::Radio:
            return QAccessible::RadioButton;
        case PopupMenuItem::Kind::Check:
            return QAccessible::CheckBox;
        case PopupMenuItem::Kind::Plain:
            break;
        }
        return QAccessible::MenuItem;
    }
    PopupMenuItem* item() const { return static_cast<PopupMenuItem*>(widget()); }
};

// Qt asks with the meta-object class name, which includes the namespace, so renaming either class
// or its namespace means changing these strings too. Null leaves the object to other factories.
QAccessibleInterface* menuFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vorn::PopupMenu"))
        return new MenuAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("vorn::PopupMenuItem"))
        return new MenuItemAccessible(static_cast<PopupMenuItem*>(object));
    return nullptr;
}

// Tests the whole TabFocus bit pattern: StrongFocus passes, ClickFocus does not. A widget inside a
// hidden menu fails the visibility test, so callers must show the menu first.
bool takesFocus(const QWidget* w) {
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

PopupMenuItem::PopupMenuItem(const QString& text, Kind kind, QWidget* parent)
    : QPushButton(shownText(text), parent), m_kind(kind) {
    setObjectName(QStringLiteral("popupItem"));
    setFixedHeight(kHeight);
    // Qt flips a checkable button before it emits clicked, and the handler below flips it back: an
    // unchecked item is checked, emits clicked(true) and is unchecked again. That handler is
    // connected first, so slots the owner adds later run on the restored state and can set the new
    // one.
    setCheckable(kind != Kind::Plain);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kOwnFocusRingProperty, true);
    setAccessibleName(QPushButton::text());
    setFont(deskFont(13));
    // A tick or a radio choice is the item's own state: the owner decides it.
    if (kind != Kind::Plain)
        connect(this, &QPushButton::clicked, this, [this](bool checked) { setChecked(!checked); });
}

void PopupMenuItem::setDot(const QColor& color) {
    m_dot = color;
    update();
}

void PopupMenuItem::setTrailing(const QString& text) {
    m_trailing = text;
    update();
}

void PopupMenuItem::setDanger(bool danger) {
    m_danger = danger;
    update();
}

// Paints the whole row without the base class, so the style draws no button frame. Left parts push
// x to the right, the trailing text pulls the right limit to the left, and the item's text gets
// what remains.
void PopupMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool lit = isEnabled() && (underMouse() || hasFocus());
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(Token::Raised));
        p.drawRoundedRect(r, 5, 5);
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
    const QColor ink = !isEnabled() ? tokenColor(Token::InkFaint)
                       : m_danger   ? tokenColor(Token::DangerSoft)
                                    : tokenColor(Token::Ink);
    // Each part present adds its width plus a gap: a check item with an icon starts its text at 8
    // + 20 + 24 = 52.
    qreal x = 8;
    // The mark column: a tick for a chosen radio or check item.
    if (m_kind != Kind::Plain) {
        if (isChecked()) {
            QPainterPath tick;
            tick.moveTo(x + 2, 14);
            tick.lineTo(x + 6, 18);
            tick.lineTo(x + 13, 10);
            p.setPen(QPen(tokenColor(Token::Accent), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        // The column is reserved even when unchecked, so the text does not shift when the mark
        // comes or goes.
        x += 20;
    }
    if (!icon().isNull()) {
        icon().paint(&p, QRect(int(x), (height() - 16) / 2, 16, 16));
        x += 24;
    }
    if (m_dot.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_dot);
        p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
        x += 16;
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    qreal right = width() - 8;
    // In a row 230 wide the limit starts at 222; a trailing text 40 wide moves it to 174, which
    // leaves 122 for a text that starts at 52.
    if (!m_trailing.isEmpty()) {
        const int w = fm.horizontalAdvance(m_trailing);
        p.setPen(tokenColor(Token::InkMuted));
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, m_trailing);
        right -= w + 8;
    }
    p.setPen(ink);
    // A long trailing text can push the limit left of x, so the width is held at zero or more.
    const QString shown = elidedLine(fm, text(), int(std::max<qreal>(0, right - x)));
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

PopupMenu::PopupMenu(QWidget* window, const QString& label, int width) : QWidget(window), m_window(window) {
    // A function-local static installs the factory once per process, however many menus are made.
    static const bool installed = [] {
        QAccessible::installFactory(menuFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("popupMenu"));
    setAccessibleName(shownText(label));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(width);
    // An explicitly hidden child stays hidden when its window is shown, so the menu waits for
    // place.
    hide();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(5, 5, 5, 5);
    m_column->setSpacing(0);
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &PopupMenu::restyle);
}

// Destroying an open menu removes the application filter but neither emits closed nor gives the
// focus back.
PopupMenu::~PopupMenu() {
    if (m_open)
        qApp->removeEventFilter(this);
}

void PopupMenu::addHeading(const QString& text) {
    // A 5,000-character path must not make the menu grow without end.
    auto* heading = new QLabel(shownText(text, shownCharsFor(width(), 3)).toUpper(), this);
    // The accessible name is taken from the text before upper-casing and without the three-line
    // limit.
    heading->setAccessibleName(shownText(text));
    heading->setObjectName(QStringLiteral("popupHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(deskFont(11, 600));
    heading->setContentsMargins(8, 6, 8, 4);
    heading->setWordWrap(true);
    // Three lines plus the 6 and 4 px vertical margins: a line spacing of 14 gives 14 * 3 + 10 =
    // 52.
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 3 + 10);
    m_column->addWidget(heading);
}

// The menu owns the returned item; the caller connects to its clicked signal. Clicking an item
// does not close the menu by itself.
PopupMenuItem* PopupMenu::addItem(const QString& text, const QIcon& icon, PopupMenuItem::Kind kind) {
    auto* item = new PopupMenuItem(text, kind, this);
    item->setIcon(icon);
    m_column->addWidget(item);
    return item;
}

void PopupMenu::addSeparator() {
    auto* line = new QWidget(this);
    // eventFilter recognises separators by this name and paints their line, so the two must stay
    // the same.
    line->setObjectName(QStringLiteral("popupSeparator"));
    line->setFixedHeight(11);
    line->installEventFilter(this);
    m_column->addWidget(line);
}

void PopupMenu::addNote(const QString& text) {
    auto* note = new QLabel(shownText(text), this);
    note->setObjectName(QStringLiteral("popupNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(deskFont(13));
    note->setContentsMargins(8, 4, 8, 4);
    m_column->addWidget(note);
}

// The menu becomes the widget's parent and so its owner.
void PopupMenu::addWidget(QWidget* widget) {
    widget->setParent(this);
    m_column->addWidget(widget);
}

// For a 240 x 300 menu at (1000, 700) in a 1024 x 768 window, x becomes min(1000, 776) = 776 and y
// becomes min(700, 460) = 460. The outer max wins when the menu is larger than the room, so its
// top left corner stays in view and the overflow goes right and down.
QPoint PopupMenu::placed(const QPoint& at, const QSize& menu, const QSize& window) {
    const QSize room = window.isEmpty() ? QSize(1024, 768) : window;
    const int x = std::max(kEdge, std::min(at.x(), room.width() - kEdge - menu.width()));
    const int y = std::max(kEdge, std::min(at.y(), room.height() - kEdge - menu.height()));
    return {x, y};
}

void PopupMenu::fitHeight() {
    // adjustSize would work the wrapped text out for the layout's own wider
    // hint, not the fixed width, and cut its last lines off.
    m_column->activate();
    // With wrapped labels the height depends on the width, so it is asked for at the fixed width;
    // otherwise the plain size hint is enough.
    const int height = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width())
                                                     : m_column->totalSizeHint().height();
    resize(width(), height);
}

// The height is fitted first because placed needs the final size. Calling this on an open menu
// only moves and refits it and resets the focus to the first stop.
void PopupMenu::place(const QPoint& at) {
    fitHeight();
    move(placed(at, size(), m_window->size()));
    raise();
    show();
    // Done once per opening and before the focus moves in; otherwise the remembered widget could
    // be one of the menu's own.
    if (!m_open) {
        m_open = true;
        m_returnFocus = QApplication::focusWidget();
        qApp->installEventFilter(this);
    }
    // Runs after show(), since takesFocus rejects children of a hidden menu. With nothing
    // focusable inside, the focus stays where it was.
    for (QWidget* w : findChildren<QWidget*>())
        if (takesFocus(w)) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
}

void PopupMenu::openAt(const QPoint& at) { place(at); }

void PopupMenu::openUnder(QWidget* anchor) {
    m_anchor = anchor;
    const QPoint corner = anchor->mapTo(m_window, QPoint(0, anchor->height() + kBelowAnchor));
    place(corner);
}

void PopupMenu::close() {
    if (!m_open)
        return;
    // Cleared before anything else, so a nested call to close returns at once and closed is
    // emitted once per opening.
    m_open = false;
    qApp->removeEventFilter(this);
    // Read before hide(), because Qt moves the focus away from a widget being hidden. If the focus
    // has already gone to another widget outside the menu, it is left there.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget();
    hide();
    if (hadFocus && m_returnFocus)
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    Q_EMIT closed();
}

// Collects the stops anew on each call, so items hidden, shown or disabled while the menu is open
// are respected. The sort is stable: stops at the same height keep their child order.
void PopupMenu::moveFocus(int step) {
    QList<QWidget*> stops;
    for (QWidget* w : findChildren<QWidget*>())
        if (takesFocus(w))
            stops.push_back(w);
    if (stops.isEmpty())
        return;
    // Children in the order they stand in the menu.
    std::stable_sort(stops.begin(), stops.end(), [this](QWidget* a, QWidget* b) {
        return a->mapTo(this, QPoint(0, 0)).y() < b->mapTo(this, QPoint(0, 0)).y();
    });
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i] == QApplication::focusWidget() || stops[i]->isAncestorOf(QApplication::focusWidget()))
            at = i;
    // Wraps at both ends: with 4 stops, up from 0 gives (0 - 1 + 4) % 4 = 3, and down from 3 gives
    // (3 + 1 + 4) % 4 = 0. Adding the size keeps the left operand from going negative. With no
    // current stop, down starts at the first and up at the last.
    const qsizetype next = at < 0 ? (step > 0 ? 0 : stops.size() - 1) : (at + step + stops.size()) % stops.size();
    stops[next]->setFocus(Qt::TabFocusReason);
}

// Installed on each separator for painting and, while open, on the application for everything
// else. Returning true stops the event there; false lets it go on to its target.
bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched->objectName() == QLatin1String("popupSeparator") && event->type() == QEvent::Paint) {
        auto* line = static_cast<QWidget*>(watched);
        QPainter p(line);
        p.fillRect(QRect(4, line->height() / 2, line->width() - 8, 1), tokenColor(Token::Line));
        return true;
    }
    if (!m_open)
        return false;
    switch (event->type()) {
    // Accepting the override for Escape keeps it from firing as a shortcut; Qt then delivers it as
    // a key press, and that one closes the menu.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (event->type() == QEvent::KeyPress)
                close();
            event->accept();
            return true;
        }
        const bool inside = isAncestorOf(QApplication::focusWidget());
        // Enter presses the item or button in hand, as Space does.
        if (event->type() == QEvent::KeyPress && inside
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)) {
            // A focused widget that is not a button, such as a text field, keeps Enter for itself.
            if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
                button->click();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && inside && key->modifiers() == Qt::NoModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveFocus(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click, so it has to count as a press
    // too.
    case QEvent::MouseButtonDblClick: {
        auto* w = qobject_cast<QWidget*>(watched);
        // The application filter also sees events sent to objects that are not widgets, such as
        // the native window; those pass through.
        if (!w)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inside = w == this || isAncestorOf(w);
        if (inside) {
            if (mouse->button() == Qt::RightButton)
                return true;
            break;
        }
        // A press goes up the widgets under the pointer; the first one closes the menu.
        const bool onAnchor = m_anchor && (w == m_anchor || m_anchor->isAncestorOf(w));
        // The press still goes on to the widget it hit, unless that is the anchor, whose handler
        // could open the menu again.
        close();
        if (onAnchor)
            return true;
        break;
    }
    case QEvent::ContextMenu: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w)))
            return true;
        break;
    }
    case QEvent::WindowDeactivate:
        if (watched == m_window)
            close();
        break;
    default:
        break;
    }
    return false;
}

void PopupMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokenColor(Token::LineStrong), 1));
    p.setBrush(tokenColor(Token::Surface));
    // The half pixel inset centres the 1 px pen on whole pixels, which keeps the antialiased
    // border sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

// Only labels need the style sheet; the panel reads its colours at paint time, so update() is
// enough for it.
void PopupMenu::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#popupHeading { color: %1; }"
                                 "#popupNote { color: %2; }")
                      .arg(c(Token::InkFaint), c(Token::InkMuted)));
    update();
}

} // namespace vorn
