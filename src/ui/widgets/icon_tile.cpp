/*
 * Shows an icon as its picture or, when none could be decoded, as a letter. setIcon prepares both
 * the letter and the picture, and paintEvent chooses by whether the picture is null. Colours are
 * looked up while painting, so a theme change needs only a repaint.
 */
#include "widgets/icon_tile.h"

#include "style/look.h"
#include "style/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

QImage imageFromDataUrl(const QString& url) {
    if (!url.startsWith(QLatin1String("data:")))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    // Only base64 data is taken: the header "data:image/png;base64" passes, while a
    // percent-encoded URL gives a null image.
    if (comma < 0 || !url.left(comma).endsWith(QLatin1String(";base64")))
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
}

IconTile::IconTile(QWidget* parent, qreal size) : QWidget(parent), m_size(size) {
    // Rounded up, so a 31.5 tile gets a 32-pixel widget and is not clipped; painting still uses
    // 31.5.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

QString IconTile::letterFor(const QString& name) {
    // Read in place: a name of millions of characters is never copied.
    const QStringView trimmed = QStringView(name).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One character: a surrogate pair stays whole.
    const qsizetype n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(n).toString().toUpper();
}

void IconTile::setIcon(const Icon& icon, const QString& name) {
    m_letter = letterFor(name);
    const QString url = icon.image.value_or(QString());
    // Decoding runs only when the URL changes, so a refresh with the same icon is cheap and a URL
    // that failed is not tried again.
    if (url != m_imageUrl) {
        m_imageUrl = url;
        m_picture = imageFromDataUrl(url);
    }
    update();
}

QSize IconTile::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    constexpr qreal kRadius = 5.25;
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    if (!m_picture.isNull()) {
        // Cropped to cover the square.
        const QSizeF src = m_picture.size();
        // The larger ratio makes the picture cover the box. A 100 by 50 picture in a 31.5 box
        // scales by 0.63, so the middle 50 by 50 is drawn, starting at x 25.
        const qreal scale = std::max(box.width() / src.width(), box.height() / src.height());
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.setClipPath(clip);
        p.drawImage(box, m_picture, source);
        return;
    }
    p.fillPath(clip, tokenColor(Token::High));
    p.setPen(tokenColor(Token::InkMuted));
    p.setFont(deskFont(std::max(8, int(std::round(m_size * 0.45))), 600));
    p.drawText(box, Qt::AlignCenter, m_letter);
}

} // namespace vorn
