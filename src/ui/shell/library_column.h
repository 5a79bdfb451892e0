#pragma once

// The library column at the left of the desk: the library browser's place
// filling the height, the footer with the save status and "Save", "Save
// as…", "Open…", and the width separator over its right edge.
//
// Threading: GUI thread.

#include <QSlider>
#include <QWidget>

class QPushButton;

namespace vorn {

class ElidedLabel;

// A vertical bar 7 px wide, named "Library width", that a screen reader
// reads as a slider from 240 to 560. Dragged with the primary button, the
// width follows the pointer; the arrow keys step it by 16. The width is
// stored (widthStored) when a drag ends and on every key release.
class WidthSeparator : public QSlider {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;
    explicit WidthSeparator(QWidget* parent = nullptr);

Q_SIGNALS:
    void widthStored(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_dragging = false;
    bool m_hover = false;
    double m_pressX = 0;
    int m_pressWidth = 0;
};

class LibraryFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 35;
    explicit LibraryFooter(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    QString status() const;
    void setButtonsEnabled(bool enabled);
    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* openButton() const { return m_open; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    ElidedLabel* m_status = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_open = nullptr;
};

class LibraryColumn : public QWidget {
    Q_OBJECT
public:
    explicit LibraryColumn(QWidget* parent = nullptr);
    // Where the library browser goes.
    QWidget* browserPlace() const { return m_browser; }
    LibraryFooter* footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_browser = nullptr;
    LibraryFooter* m_footer = nullptr;
};

} // namespace vorn
