#pragma once

// A modal sheet over the whole window: the window behind is darkened with
// `night` at 70 %, and a panel at most 520 px wide (or the width asked for)
// stands centred 21 px inside the window's edges, scrolling when taller. The
// panel is named by its title and holds a close button. Opening moves the
// keyboard focus into the panel and Tab stays inside it; Escape and a press
// on the darkened backdrop ask to close (closeRequested), and closing gives
// the focus back to where it was.
//
// Threading: GUI thread.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vorn {

// The panel itself: a dialog to a screen reader, named by the sheet's title.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class Sheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 520;
    static constexpr int kMargin = 21;

    Sheet(const QString& title, QWidget* window, int width = kDefaultWidth);

    // Where the page puts its contents.
    QVBoxLayout* body() const { return m_body; }
    QWidget* panel() const { return m_panel; }
    QString title() const;

    void open();
    void close();
    bool isOpen() const { return isVisible(); }

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void restyle();

    int m_width;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_body = nullptr;
    QPointer<QWidget> m_returnFocus;
};

} // namespace vorn
