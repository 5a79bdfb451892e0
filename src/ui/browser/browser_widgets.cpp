/*
 * Paints the browser's two custom buttons, a row's cover with its preview sign and the category
 * chooser, and makes the plain text buttons for rows. Both custom buttons work alike: a show
 * method stores what to display and calls update(), and paintEvent later draws the whole button
 * from those fields without the base class. A new field that affects the look therefore needs an
 * update() where it is set.
 */
#include "browser/browser_widgets.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/icon_tile.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

// paintEvent draws in a fixed 28 by 28 box, so the size here and the box there must change
// together. WA_Hover makes Qt repaint when the pointer enters or leaves, which the veil depends
// on.
PreviewButton::PreviewButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("rowPreview"));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Rows can pass different tracks to one button, so each call sets everything anew, tooltip and
// enabled state included. An unplayable format decides the tooltip before the look does.
void PreviewButton::showTrack(const Track& track, Look look, bool playable, const QImage& cover) {
    m_look = look;
    m_cover = cover;
    m_letter = IconTile::letterFor(track.title);
    setEnabled(playable);
    if (!playable)
        setToolTip(QStringLiteral("This computer cannot play this format"));
    else if (look == Look::Playing)
        setToolTip(QStringLiteral("Pause preview"));
    else
        setToolTip(QStringLiteral("Preview"));
    setAccessibleName((look == Look::Playing ? QStringLiteral("Pause ") : QStringLiteral("Preview ")) + shownText(track.title));
    update();
}

void PreviewButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 28, 28);
    QPainterPath clip;
    clip.addRoundedRect(box, 5.25, 5.25);
    if (!isEnabled())
        p.setOpacity(0.6);
    // Any look but Idle replaces the cover and ends the painting here, so hovering changes
    // nothing. The icon gets 14 by 14: 28 less 7 on each side.
    if (m_look != Look::Idle) {
        p.fillPath(clip, tokenColor(Token::LoopTone));
        paintLineIcon(p, m_look == Look::Playing ? LineIcon::Pause : LineIcon::Play, box.adjusted(7, 7, -7, -7),
                         tokenColor(Token::Night));
        return;
    }
    if (!m_cover.isNull()) {
        // Drawn at its own size, neither scaled nor clipped to the rounded box, so the caller has
        // to bring a cover that already fits.
        p.drawImage(QPointF(0, 0), m_cover);
    } else {
        p.fillPath(clip, tokenColor(Token::High));
        p.setPen(tokenColor(Token::InkMuted));
        p.setFont(deskFont(13, 600));
        p.drawText(box, Qt::AlignCenter, m_letter);
    }
    // Keyboard focus shows the play sign too, not just the pointer.
    if (isEnabled() && (underMouse() || hasFocus())) {
        QColor veil = tokenColor(Token::Night);
        veil.setAlphaF(0.55);
        p.fillPath(clip, veil);
        paintLineIcon(p, LineIcon::Play, box.adjusted(7, 7, -7, -7), tokenColor(Token::Ink));
    }
}

CategoryButton::CategoryButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("categoryButton"));
    setAccessibleName(QStringLiteral("Category"));
    setToolTip(QStringLiteral("Show one category, or manage them. Right-click a track to put it in one."));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(30);
    showAll();
}

void CategoryButton::showAll() {
    m_name.clear();
    m_color = QColor();
    // -1 marks "no category chosen"; 0 is a real count, so an empty category still shows its name
    // and colour.
    m_count = -1;
    update();
}

void CategoryButton::showCategory(const QString& name, const QColor& color, qsizetype count) {
    m_name = name;
    m_color = color;
    m_count = count;
    update();
}

void CategoryButton::setOpen(bool open) {
    m_open = open;
    update();
}

// The button's words in full, whereas paintEvent shortens the name to fit.
QString CategoryButton::shown() const {
    if (m_count < 0)
        return QStringLiteral("All tracks");
    return shownText(m_name) + QStringLiteral(" \u00b7 ") + QString::number(m_count);
}

QSize CategoryButton::sizeHint() const { return {160, 30}; }
QSize CategoryButton::minimumSizeHint() const { return {60, 30}; }

void CategoryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1-pixel outline falls on whole pixels and is not cut at
    // the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokenColor(Token::LineStrong), 1));
    p.setBrush(underMouse() || m_open ? tokenColor(Token::Raised) : tokenColor(Token::Surface));
    p.drawRoundedRect(r, 6, 6);
    qreal x = 10;
    const bool chosen = m_count >= 0;
    const QColor ink = chosen ? tokenColor(Token::Accent) : tokenColor(Token::InkSoft);
    if (chosen) {
        p.setPen(Qt::NoPen);
        // A category whose colour could not be read still gets a dot, in the muted ink.
        p.setBrush(m_color.isValid() ? m_color : tokenColor(Token::InkMuted));
        p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
        x += 14;
    } else {
        paintLineIcon(p, LineIcon::Tag, QRectF(x, (height() - 16) / 2.0, 16, 16), ink);
        x += 22;
    }
    const qreal chevron = width() - 26;
    paintLineIcon(p, LineIcon::ChevronDown, QRectF(chevron, (height() - 16) / 2.0, 16, 16), tokenColor(Token::InkMuted));
    const QFont f = deskFont(13, 500);
    const QFontMetrics fm(f);
    p.setFont(f);
    p.setPen(ink);
    QString count = chosen ? QStringLiteral("  ") + QString::number(m_count) : QString();
    const int countW = fm.horizontalAdvance(count);
    // Only the name is shortened; the count keeps its full width. At 160 wide with a category, the
    // chevron starts at 134 and the text at 24, leaving 134 - 6 - 24 = 104 less the count. At the
    // minimum of 60 that is 4 less the count, hence the floor at 0.
    const QString name = elidedLine(fm, chosen ? m_name : QStringLiteral("All tracks"),
                                    int(std::max<qreal>(0, chevron - 6 - x - countW)));
    p.drawText(QRectF(x, 0, chevron - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               name + count);
}

// The parent owns the button; what a click does is left to the caller to connect.
QPushButton* rowTextButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(deskFont(12, 500));
    return b;
}

} // namespace vorn
