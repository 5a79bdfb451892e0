#pragma once

// A small menu that opens over the desk window as a frameless panel of its
// own (a child of the window, never a native menu), so it can hold fields
// and in-place questions as well as items.
//
// It opens at a point of the window, or under an anchor (its left edge, 4 px
// below), and is then moved to stay at least 8 px inside every edge of the
// window; it shows only once placed. The first focusable thing in it takes
// the focus, Up and Down move between its items and fields, and closing
// gives the focus back to where it was. Escape is caught before anything
// else sees it (a sheet under the menu stays open); a press outside the menu
// or the window losing the focus close it too, and right-clicks inside do
// nothing. A press on the anchor closes it without reaching the anchor, so
// a button that opens a menu also closes it.
//
// Items are 28 px rows of an icon and a text; headings are small upper-case
// lines; separators a thin line. To a screen reader the menu is a popup
// menu, and its items menu items, radio items or check items.
//
// Threading: GUI thread.

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;

namespace vorn {

class PopupMenuItem : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Plain, Radio, Check };
    static constexpr int kHeight = 28;

    PopupMenuItem(const QString& text, Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    // A colour dot before the text (categories), and a quiet text at the right end.
    void setDot(const QColor& color);
    void setTrailing(const QString& text);
    void setDanger(bool danger);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QColor m_dot;
    QString m_trailing;
    bool m_danger = false;
};

class PopupMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 240;
    static constexpr int kEdge = 8;
    static constexpr int kBelowAnchor = 4;

    // window: the desk window the menu opens over.
    PopupMenu(QWidget* window, const QString& label, int width = kDefaultWidth);
    ~PopupMenu() override;

    void addHeading(const QString& text);
    PopupMenuItem* addItem(const QString& text, const QIcon& icon = {},
                           PopupMenuItem::Kind kind = PopupMenuItem::Kind::Plain);
    void addSeparator();
    // A line of quiet text ("No categories yet.").
    void addNote(const QString& text);
    // Any other content (a field, a question); the menu lays it out full width.
    void addWidget(QWidget* widget);

    // at: a point in the window's coordinates.
    void openAt(const QPoint& at);
    void openUnder(QWidget* anchor);
    bool isOpen() const { return m_open; }
    // Hides the menu, gives the focus back and emits closed (once).
    void close();

    // Where a menu of this size goes for a point in a window of that size.
    static QPoint placed(const QPoint& at, const QSize& menu, const QSize& window);
    // Takes the height its contents need at its fixed width (wrapped text
    // included), after items were shown or hidden.
    void fitHeight();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place(const QPoint& at);
    void moveFocus(int step);
    void restyle();

    QWidget* m_window;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_returnFocus;
    bool m_open = false;
};

} // namespace vorn
