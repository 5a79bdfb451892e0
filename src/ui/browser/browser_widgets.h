#pragma once

// Small pieces of the library browser: the preview button that stands over
// a track row's tile, the Category button, and the row's text buttons.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QImage>
#include <QPushButton>

namespace vorn {

// A 28-px square over the tile: the cover (or the title's first letter)
// with a play symbol over it on hover and focus; while its track previews,
// filled in loop-tone with a pause symbol (a play symbol while paused).
class PreviewButton : public QPushButton {
    Q_OBJECT
public:
    enum class Look { Idle, Playing, Paused };
    explicit PreviewButton(QWidget* parent = nullptr);
    void showTrack(const Track& track, Look look, bool playable, const QImage& cover);
    Look look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look = Look::Idle;
    QImage m_cover;
    QString m_letter;
};

// "All tracks" with a tag icon, or the chosen category's dot, name and
// count in the accent colour; a chevron at the end.
class CategoryButton : public QPushButton {
    Q_OBJECT
public:
    explicit CategoryButton(QWidget* parent = nullptr);
    void showAll();
    void showCategory(const QString& name, const QColor& color, qsizetype count);
    void setOpen(bool open);
    // What it shows, as one line ("All tracks", "Rain · 3").
    QString shown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    qsizetype m_count = -1;
    bool m_open = false;
};

// A small text button of a row ("+ Pad", "Stop", "+ {name}").
QPushButton* rowTextButton(const QString& text, const QString& objectName, QWidget* parent);

} // namespace vorn
