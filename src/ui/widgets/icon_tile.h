#pragma once

// How playlists, scenes, pads and tracks show their icon: the picture
// cropped to cover the square with 5.25-pixel corners, or a letter tile (the
// first character of the trimmed name, upper case, "?" for none) in ink-muted
// on high.

#include "library/library_document.h"

#include <QImage>
#include <QWidget>

namespace vorn {

class IconTile : public QWidget {
    Q_OBJECT
public:
    // Sizes at the root text size: 31.5 by default, 28 on track rows and
    // playlist cards, 76 on scene cards, 49 in the inspector, 17.5 in the
    // transport bar.
    static constexpr qreal kDefaultSize = 31.5;

    explicit IconTile(QWidget* parent = nullptr, qreal size = kDefaultSize);

    void setIcon(const Icon& icon, const QString& name);
    // "T" for "  tavern", "?" for an empty name.
    static QString letterFor(const QString& name);
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    QImage m_picture;
    QString m_imageUrl;
    QString m_letter = QStringLiteral("?");
};

// Decodes an icon's data URL; a null image for anything else.
QImage imageFromDataUrl(const QString& url);

} // namespace vorn
