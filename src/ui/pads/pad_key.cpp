/*
 * Draws one pad and turns presses, keys, drags and dropped files into commands and signals. A
 * press fires the pad straight through m_commands; changes to the pad leave as signals and show
 * only once setPad() brings the changed pad back. refresh() copies the pad into names, tooltips
 * and the decoded picture, and paintEvent() draws from those and from the state flags. The small
 * buttons share one visibility, decided in refreshButtons() from hover and focus, so a handler
 * that changes either calls it. Removal goes through a question laid over the face before
 * removeRequested is sent.
 */
#include "pads/pad_key.h"

#include "desk/picture_requests.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/backtab_reach.h"
#include "widgets/drag.h"
#include "widgets/icon_tile.h"
#include "widgets/marks.h"
#include "widgets/plain_text.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <utility>

namespace vorn {

namespace {

// How much of the theme's night lies over a picture under the pad's words.
constexpr qreal kPictureScrim = 0.88;

// The order of the rows is the order in which the mode button steps through the modes. Rows are
// found by their mode field, so they need not follow the enum's values.
const PadModeLook kModes[] = {
    {PadMode::Overlap, "Overlap", "Every press adds a copy, a few at most"},
    {PadMode::Restart, "Restart", "A press cuts the last copy and starts again"},
    {PadMode::Hold, "Hold", "A press stops it while it sounds"},
};

// A value that is not in the table gets the first row, Overlap, so the index is always valid.
std::size_t modeIndex(PadMode mode) {
    for (std::size_t i = 0; i < std::size(kModes); ++i)
        if (mode == kModes[i].mode)
            return i;
    return 0;
}

// A value outside the three cases ends at Overlap as well, in line with modeIndex().
Mark markOf(PadMode mode) {
    switch (mode) {
    case PadMode::Restart: return Mark::Restart;
    case PadMode::Hold: return Mark::Hold;
    case PadMode::Overlap: break;
    }
    return Mark::Overlap;
}

// The name in at most two lines of the width, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The first line keeps what fits; the second takes all the remaining text (-1), so that
        // the eliding below can tell that something was cut.
        lines << text.mid(line.textStart(), i == 0 ? line.textLength() : -1);
    }
    layout.endLayout();
    const QFontMetrics fm(font);
    // A single line is elided too, because a long word without a break can be wider than the line.
    // In the second line, simplified() also turns line breaks into spaces.
    if (lines.size() == 2)
        lines[1] = fm.elidedText(lines[1].simplified(), Qt::ElideRight, width);
    else if (lines.size() == 1)
        lines[0] = fm.elidedText(lines[0], Qt::ElideRight, width);
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

} // namespace

const PadModeLook& padModeLook(PadMode mode) { return kModes[modeIndex(mode)]; }

// Hold has index 2, and (2 + 1) % 3 = 0 leads back to Overlap.
PadMode nextPadMode(PadMode mode) { return kModes[(modeIndex(mode) + 1) % std::size(kModes)].mode; }

QString padModeTooltip(PadMode mode) {
    const PadModeLook& m = padModeLook(mode);
    // For Hold this gives "Hold: a press stops it while it sounds. Click for Overlap."
    return QString::fromLatin1(m.label) + QStringLiteral(": ") + QString::fromLatin1(m.hint).toLower()
           + QStringLiteral(". Click for ") + QString::fromLatin1(padModeLook(nextPadMode(mode)).label)
           + QLatin1Char('.');
}

// The pad must not be null: refresh() at the end of the constructor reads it, and setPad() keeps
// it non-null from then on.
PadKey::PadKey(const Ptr<Pad>& pad, control::DeskCommands& commands, const PadDragRunner& drag, QWidget* parent)
    : QAbstractButton(parent), m_pad(pad), m_commands(commands), m_drag(drag) {
    setObjectName(QStringLiteral("padKey"));
    setMinimumSize(kMinWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setProperty(kOwnFocusRingProperty, true);
    setAccessibleDescription(QStringLiteral("Silent"));
    m_mode = new MarkButton(Mark::Overlap, kButton, this);
    m_mode->setObjectName(QStringLiteral("padMode"));
    m_picture = new MarkButton(Mark::Picture, kButton, this);
    m_picture->setObjectName(QStringLiteral("padPicture"));
    m_picture->setToolTip(QStringLiteral("Choose a picture (or drop one on the pad)"));
    m_remove = new MarkButton(Mark::Remove, kButton, this);
    m_remove->setObjectName(QStringLiteral("padRemove"));
    m_remove->setToolTip(QStringLiteral("Remove pad"));
    m_remove->setTones(Token::InkSoft, Token::DangerSoft);
    for (MarkButton* b : {m_mode, m_picture, m_remove}) {
        b->setBackground(Token::Surface);
        // The filter lets the pad learn when one of its buttons gains or loses the focus, which
        // counts as focus within the pad.
        b->installEventFilter(this);
        b->hide();
    }
    // Shift+Tab from past the pad reaches its last button first, as Tab
    // reaches them after the face.
    new BacktabReach(this, {this, m_mode, m_picture, m_remove}, [this]() -> QWidget* {
        refreshButtons();
        return m_remove;
    });
    // The buttons act on the pad as it is when pressed.
    connect(m_mode, &QAbstractButton::clicked, this,
            [this] { Q_EMIT modeRequested(m_pad->id, nextPadMode(m_pad->mode)); });
    connect(m_picture, &QAbstractButton::clicked, this, [this] { Q_EMIT pictureRequested(m_pad->id); });
    connect(m_remove, &QAbstractButton::clicked, this, &PadKey::askToRemove);
    // The question a removal asks first, over the face.
    m_ask = new QWidget(this);
    m_ask->setObjectName(QStringLiteral("padAsk"));
    m_ask->setAttribute(Qt::WA_StyledBackground);
    auto* askRow = new QHBoxLayout(m_ask);
    askRow->setContentsMargins(5, 6, 5, 6);
    askRow->setSpacing(4);
    auto* verb = new QPushButton(QStringLiteral("Remove"), m_ask);
    verb->setObjectName(QStringLiteral("padAskVerb"));
    verb->setCursor(Qt::PointingHandCursor);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_ask);
    cancel->setObjectName(QStringLiteral("padAskCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    askRow->addWidget(verb, 1);
    askRow->addWidget(cancel, 1);
    m_askVerb = verb;
    m_askCancel = cancel;
    // Watched for Escape, which eventFilter() takes as a refusal.
    for (QWidget* w : {static_cast<QWidget*>(verb), static_cast<QWidget*>(cancel)})
        w->installEventFilter(this);
    m_ask->hide();
    connect(verb, &QPushButton::clicked, this, [this] {
        // Closed before the signal goes out, as a receiver may hide this widget and schedule its
        // deletion. Nothing here touches the pad afterwards.
        closeRemoveQuestion();
        Q_EMIT removeRequested(m_pad->id);
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Read before the question closes, because hiding it moves the focus off its buttons.
        const bool hadFocus = m_ask->isAncestorOf(QApplication::focusWidget());
        closeRemoveQuestion();
        if (hadFocus)
            m_remove->setFocus(Qt::OtherFocusReason);
    });
    // Focus going to another widget drops the question. A null widget means that no widget of the
    // program has the focus, as when its window is left, and then the question stays open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (isAskingToRemove() && now && !m_ask->isAncestorOf(now))
            closeRemoveQuestion();
    });
    restyleQuestion();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, [this] {
        restyleQuestion();
        update();
    });
    setTabOrder(this, m_mode);
    setTabOrder(m_mode, m_picture);
    setTabOrder(m_picture, m_remove);
    // The pad starts outside the Tab sequence; the board brings in the one it makes current.
    setCurrent(false);
    // Has to come last, since it writes to the three buttons and to the question.
    refresh();
}

void PadKey::setPad(const Ptr<Pad>& pad) {
    // Pads are compared by pointer, so a changed pad has to arrive as a new object to be shown.
    if (!pad || pad == m_pad)
        return;
    m_pad = pad;
    refresh();
}

void PadKey::refresh() {
    const Pad& pad = *m_pad;
    const QString name = shownText(pad.name);
    setText(name);
    // A name of nothing but spaces would leave a screen reader silent, so it is announced as
    // "Pad".
    setAccessibleName(QStringView(name).trimmed().isEmpty() ? QStringLiteral("Pad") : name);
    setToolTip(tooltipText(name));
    const PadModeLook& mode = padModeLook(pad.mode);
    m_mode->setMark(markOf(pad.mode));
    m_mode->setAccessibleName(QStringLiteral("Mode of pad ") + name + QStringLiteral(": ")
                              + QString::fromLatin1(mode.label));
    m_mode->setToolTip(padModeTooltip(pad.mode));
    m_picture->setAccessibleName(QStringLiteral("Picture for pad ") + name);
    m_remove->setAccessibleName(QStringLiteral("Remove pad ") + name);
    m_ask->setAccessibleName(QStringLiteral("Remove pad ") + name + QLatin1Char('?'));
    const QString url = pad.icon.image.value_or(QString());
    // The picture is decoded again only when its URL changes, so a new name or mode costs no
    // decoding. The scaled copy belongs to the old picture and is dropped with it.
    if (url != m_imageUrl) {
        m_imageUrl = url;
        m_image = url.isEmpty() ? QImage() : imageFromDataUrl(url);
        if (!url.isEmpty())
            ++m_decodes;
        m_scaled = QPixmap();
    }
    update();
}

void PadKey::setCurrent(bool current) {
    // ClickFocus keeps a pad that is not current out of the Tab sequence while a click can still
    // focus it.
    setFocusPolicy(current ? Qt::StrongFocus : Qt::ClickFocus);
    for (MarkButton* b : {m_mode, m_picture, m_remove})
        b->setFocusPolicy(current ? Qt::StrongFocus : Qt::ClickFocus);
}

// The three buttons are shown and hidden together, so one of them answers for all.
bool PadKey::buttonsShown() const { return !m_mode->isHidden(); }

bool PadKey::isAskingToRemove() const { return !m_ask->isHidden(); }

void PadKey::askToRemove() {
    if (isAskingToRemove())
        return;
    // These are the insets of the face at rest, so the question covers the face and leaves the
    // lower edge visible. resizeEvent() repeats them.
    m_ask->setGeometry(rect().adjusted(1, 1, -1, -3));
    m_ask->show();
    m_ask->raise();
    m_askVerb->setFocus(Qt::OtherFocusReason);
}

void PadKey::closeRemoveQuestion() {
    if (!isAskingToRemove())
        return;
    m_ask->hide();
    refreshButtons();
}

void PadKey::restyleQuestion() {
    // The style sheet holds plain colour names, not tokens, so it has to be built again after a
    // theme change.
    const auto c = [](Token t) { return tokenColor(t).name(); };
    m_ask->setStyleSheet(QStringLiteral("#padAsk { background: %1; border-radius: 8px; }"
                                        "#padAskVerb { background: %2; color: %3; border: none; border-radius: 6px;"
                                        " padding: 5px 2px; font-size: 12px; font-weight: 600; }"
                                        "#padAskVerb:hover { background: %4; }"
                                        "#padAskCancel { background: transparent; color: %5; border: 1px solid %6;"
                                        " border-radius: 6px; padding: 4px 2px; font-size: 12px; }"
                                        "#padAskCancel:hover { background: %7; }")
                             .arg(c(Token::Surface), c(Token::Danger), c(Token::Night), c(Token::DangerSoft), c(Token::Ink),
                                  c(Token::LineBright), c(Token::Raised)));
}

void PadKey::setSounding(bool sounding) {
    if (sounding == m_sounding)
        return;
    m_sounding = sounding;
    setAccessibleDescription(sounding ? QStringLiteral("Sounding") : QStringLiteral("Silent"));
    update();
}

void PadKey::holdButtonsUntilPointerMoves() {
    // Stops hover alone from showing the buttons until event() sees real movement. Focus within
    // the pad still shows them.
    m_holdButtons = true;
    refreshButtons();
}

bool PadKey::showsModeLabel() const { return m_pad->mode != PadMode::Overlap; }

void PadKey::refreshButtons() {
    // By the time Qt sends the focus events the new focus widget is already set, so moving from
    // one button to the next does not hide them in between.
    const bool within = hasFocus() || m_mode->hasFocus() || m_picture->hasFocus() || m_remove->hasFocus();
    const bool show = (m_hover && !m_holdButtons) || within;
    if (show == buttonsShown())
        return;
    for (MarkButton* b : {m_mode, m_picture, m_remove})
        b->setVisible(show);
    update(); // the name keeps to one line under them
}

void PadKey::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Placed from the right edge inwards: remove 4 px from the edge, then picture and mode with
    // gaps of 2 px.
    int x = width() - 4 - kButton;
    for (MarkButton* b : {m_remove, m_picture, m_mode}) {
        b->move(x, 4);
        x -= kButton + 2;
    }
    // The scaled picture was made for the old face size.
    m_scaled = QPixmap();
    if (isAskingToRemove())
        m_ask->setGeometry(rect().adjusted(1, 1, -1, -3));
}

bool PadKey::event(QEvent* event) {
    // A pointer that moves over the pad shows its buttons again.
    if (event->type() == QEvent::HoverMove && m_holdButtons) {
        const auto* hover = static_cast<QHoverEvent*>(event);
        // A hover event can arrive with equal old and new positions; that is no movement and does
        // not lift the hold.
        if (hover->position() != hover->oldPosF()) {
            m_holdButtons = false;
            refreshButtons();
        }
    }
    return QAbstractButton::event(event);
}

void PadKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal sink = m_down ? 2 : 0;
    // At rest the insets are 1 at the top and 3 at the bottom, pressed they are 3 and 1: the face
    // keeps its size and moves down 2 px, over the place of the lower edge.
    const QRectF face = QRectF(rect()).adjusted(1, 1 + sink, -1, -3 + sink);
    constexpr qreal kRadius = 8;
    QPainterPath shape;
    shape.addRoundedRect(face, kRadius, kRadius);
    // The key's lower edge: a darker band under the face, hidden while it is pressed down.
    if (!m_down) {
        QPainterPath edge;
        edge.addRoundedRect(face.translated(0, 2), kRadius, kRadius);
        QColor dark = tokenColor(Token::Night);
        dark.setAlphaF(0.7);
        p.fillPath(edge, dark);
    }
    QColor faceColour = tokenColor(m_hover ? Token::LineBright : Token::High);
    if (m_sounding) { // lit: the face leans to the accent
        const QColor accent = tokenColor(Token::Accent);
        // Mixes 70 % of the face with 30 % of the accent per channel: 0.2 under an accent of 1.0
        // becomes 0.14 + 0.3 = 0.44. The hover colour therefore still shows through.
        faceColour = QColor::fromRgbF(faceColour.redF() * 0.7f + accent.redF() * 0.3f,
                                      faceColour.greenF() * 0.7f + accent.greenF() * 0.3f,
                                      faceColour.blueF() * 0.7f + accent.blueF() * 0.3f);
    }
    p.fillPath(shape, faceColour);
    // The pad's own colour, as a band at its left edge.
    if (const QColor own(m_pad->icon.color.value_or(QString())); own.isValid() && m_image.isNull()) {
        // A missing or unreadable colour gives an invalid QColor and no band. Neither is there one
        // when a picture fills the face.
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(face.left(), face.top(), 6, face.height()), own);
        p.restore();
    }
    if (!m_image.isNull()) {
        // Counted in device pixels to stay sharp on dense screens: a face of 130 by 52 at a ratio
        // of 2 asks for 260 by 104.
        const QSize target = face.size().toSize() * devicePixelRatioF();
        if (m_scaled.isNull() || m_scaled.size() != target) {
            m_scaled = QPixmap::fromImage(
                m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(devicePixelRatioF());
        }
        p.save();
        p.setClipPath(shape);
        // The picture is scaled to cover the face, so one side may stick out; centring it lets the
        // clip cut both ends equally. A square picture on a 130 by 52 face is drawn 130 by 130 and
        // loses 39 px at the top and at the bottom.
        const QSizeF shown = m_scaled.deviceIndependentSize();
        p.drawPixmap(QPointF(face.center().x() - shown.width() / 2, face.center().y() - shown.height() / 2), m_scaled);
        // The theme's night under the name (and the mode's label), dark
        // enough that the ink reads at 4.5:1 or better over a white picture.
        QColor night = tokenColor(Token::Night);
        night.setAlphaF(kPictureScrim);
        QColor clear = night;
        clear.setAlphaF(0.1);
        // Runs from the bottom up: full strength over the lower 62 % where the name stands, then
        // fading to 0.1 at the top so the picture stays visible there.
        QLinearGradient shade(face.bottomLeft(), face.topLeft());
        shade.setColorAt(0, night);
        shade.setColorAt(0.62, night);
        shade.setColorAt(1, clear);
        p.fillRect(face, shade);
        // The mode label stands at the top, where the shade has faded, so it gets a dark patch of
        // its own. The label's box ends at 9 px plus half the width and at 5 + 14 = 19 px down,
        // inside the patch.
        if (showsModeLabel())
            p.fillRect(QRectF(face.left(), face.top(), face.width() / 2 + 9, 22), night);
        p.restore();
    }
    // The inner shadow at the lower edge.
    {
        p.save();
        p.setClipPath(shape);
        QLinearGradient inner(face.bottomLeft(), face.bottomLeft() - QPointF(0, 10));
        inner.setColorAt(0, QColor(0, 0, 0, 90));
        inner.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(face, inner);
        p.restore();
    }
    if (m_sounding) { // and ringed inside its edge, over a picture too
        QPainterPath inner;
        inner.addRoundedRect(face.adjusted(3, 3, -3, -3), kRadius - 2, kRadius - 2);
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inner);
    }
    // The 2 px pen is centred on the face's outline, and the face's inset leaves room for its
    // outer half. Focus and a file drag share this ring.
    if (m_dropRing || hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    const QColor ink = tokenColor(Token::Ink);
    if (showsModeLabel()) {
        p.setPen(tokenColor(m_image.isNull() ? Token::InkMuted : Token::Ink));
        QFont small = deskFont(9, 600);
        small.setCapitalization(QFont::AllUppercase);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p.setFont(small);
        p.drawText(QRectF(face.left() + 9, face.top() + 5, face.width() / 2, 14), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromLatin1(padModeLook(m_pad->mode).label));
    }
    const QFont nameFont = deskFont(13, 500);
    p.setFont(nameFont);
    p.setPen(ink);
    // Leaves 9 px on both sides: a pad 132 px wide has a face of 130 and 112 px for text. The
    // floor of 10 keeps the width positive on a very narrow pad.
    const int textWidth = std::max(10, int(face.width()) - 18);
    // Only what two lines could show is laid out.
    const QString name = shownText(m_pad->name, shownCharsFor(textWidth, 2));
    // Two lines leave no room above them for the mode's label or the
    // buttons: the name then keeps to one.
    QStringList lines = twoLines(name, nameFont, textWidth);
    // The single line is elided from the whole name again, since the first of the two lines was
    // broken at a word and has no ellipsis.
    if (lines.size() == 2 && (showsModeLabel() || buttonsShown()))
        lines = QStringList{QFontMetrics(nameFont).elidedText(name.simplified(), Qt::ElideRight, textWidth)};
    const QFontMetricsF fm(nameFont);
    // Places the baseline of the first line so that the block ends 7 px above the face's bottom.
    // With the bottom at 53, two lines, a height of 16 and an ascent of 12, it is 53 - 7 - 32 + 12
    // = 26, and the second baseline is 42.
    qreal y = face.bottom() - 7 - fm.height() * qreal(lines.size()) + fm.ascent();
    for (const QString& line : lines) {
        p.drawText(QPointF(face.left() + 9, y), line);
        y += fm.height();
    }
}

// Pointer and keyboard both end here, without the clicked signal of QAbstractButton.
void PadKey::fire() { m_commands.run({control::CommandId::PadFire, m_pad->id, std::nullopt}); }

void PadKey::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so that the event goes on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Nothing fires yet: until the release, the press can still turn into a drag.
    m_down = true;
    m_dragged = false;
    m_pressAt = event->position().toPoint();
    update();
    event->accept();
}

void PadKey::mouseMoveEvent(QMouseEvent* event) {
    if (!m_down || m_dragged) {
        event->ignore();
        return;
    }
    // The distance is horizontal plus vertical: with a limit of 10, a move of 6 across and 4 down
    // starts a drag.
    if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // The press became a drag of the pad: it will not fire.
    m_dragged = true;
    // Cleared before grab() renders the pad, so the dragged picture shows the face raised, not
    // pressed.
    m_down = false;
    update();
    const DragPayload payload = DragPayload::pad(m_pad->id, m_pad->trackId);
    const QPixmap picture = grab();
    if (m_drag)
        m_drag(this, payload, picture);
    else
        startDrag(this, payload, picture);
}

void PadKey::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Worked out before the flags are reset. A release outside the pad does not fire, which lets
    // the user back out of a press.
    const bool click = m_down && !m_dragged && rect().contains(event->position().toPoint());
    m_down = false;
    m_dragged = false;
    update();
    event->accept();
    if (click)
        fire();
}

void PadKey::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Combinations with these modifiers are left to whatever handles shortcuts further up;
        // Shift alone still fires.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            event->ignore();
            return;
        }
        // A held key fires once: a hold pad would flip on and off with every repeat.
        if (!event->isAutoRepeat())
            fire();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The pad does not know the grid, so the board works out which pad comes next.
        Q_EMIT moveRequested(event->key());
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void PadKey::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        event->accept(); // the press already fired
        return;
    }
    event->ignore();
}

void PadKey::enterEvent(QEnterEvent* event) {
    m_hover = true;
    refreshButtons();
    update();
    QAbstractButton::enterEvent(event);
}

void PadKey::leaveEvent(QEvent* event) {
    m_hover = false;
    refreshButtons();
    update();
    QAbstractButton::leaveEvent(event);
}

void PadKey::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    refreshButtons();
    // Makes this the board's current pad, also when the focus came by a click.
    Q_EMIT focusEntered();
}

void PadKey::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    refreshButtons();
}

bool PadKey::eventFilter(QObject* watched, QEvent* event) {
    // The filter watches the pad's three buttons too; the ancestor check limits Escape to the two
    // buttons of the question.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && m_ask->isAncestorOf(static_cast<QWidget*>(watched))) {
        // Escape answers the question and goes no further.
        closeRemoveQuestion();
        m_remove->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        refreshButtons();
        // A focused button makes its pad current just as the face does, so the arrow keys go on
        // from the right pad.
        if (event->type() == QEvent::FocusIn)
            Q_EMIT focusEntered();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void PadKey::dragEnterEvent(QDragEnterEvent* event) {
    // Files are this pad's alone; payloads go on to the section.
    if (hasDroppedFiles(event->mimeData()) && !readDrag(event->mimeData())) {
        event->acceptProposedAction();
        // Besides drawing the ring, the flag records that this drag was taken; dragMoveEvent()
        // goes by it and does not look at the data again.
        m_dropRing = true;
        update();
        return;
    }
    // After an ignored enter event Qt offers the drag to the parents, and so it reaches the
    // section that the board filters.
    event->ignore();
}

void PadKey::dragMoveEvent(QDragMoveEvent* event) {
    if (m_dropRing)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PadKey::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropRing = false;
    update();
}

void PadKey::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the ring has to be cleared here as well.
    m_dropRing = false;
    update();
    if (!hasDroppedFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A drop without a picture changes nothing.
    if (const auto path = droppedPicture(event->mimeData()))
        Q_EMIT pictureDropped(m_pad->id, *path);
}

} // namespace vorn
