/*
 * Lays the pads out as a grid with a dashed cell at the end and turns drops on the surrounding
 * section into requests for new pads. setBoard() matches the existing PadKey widgets to the new
 * list by id, then repairs the current pad, the Tab order, the layout and the focus, in that
 * order. m_order holds the ids as shown and m_keys the widget for each of them; the current pad is
 * an index into m_order. The board changes no pad data itself: it passes requests on as signals
 * and waits for the next setBoard().
 */
#include "pads/pad_board.h"

#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"
#include "widgets/marks.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

namespace {

// The accent ring over the whole section while a payload it takes is over it.
class DropRing : public QWidget {
public:
    // The ring covers the section's contents, so it lets mouse events through to the widgets
    // below, and it stays hidden until a drag is taken.
    explicit DropRing(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = tokenColor(Token::Accent);
        tint.setAlphaF(0.06);
        p.setBrush(tint);
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        // The inset of 1 keeps the outer half of the 2 px pen inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
};

// The last cell of the grid. Its text doubles as its accessible name, and it repaints itself when
// the theme changes.
class DashedCell : public QWidget {
public:
    explicit DashedCell(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("padsDropCell"));
        connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
    }
    void setText(const QString& text) {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(tokenColor(Token::LineStrong), 1.5, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The insets match those of a pad's face at rest, 3 px at the bottom included, so the cell
        // lines up with the pads beside it.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 8, 8);
        p.setPen(tokenColor(Token::InkMuted));
        p.setFont(deskFont(12));
        p.drawText(QRectF(rect()).adjusted(10, 2, -10, -4), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }

private:
    QString m_text;
};

} // namespace

PadBoard::PadBoard(QWidget* section, control::DeskCommands& commands, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_section(section) {
    setObjectName(QStringLiteral("padBoard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_dashed = new DashedCell(this);
    // The filter sits on the section so that drops on its header count as well. Without a section
    // the board still shows pads but has neither ring nor drops.
    if (m_section) {
        m_section->setAcceptDrops(true);
        m_section->installEventFilter(this);
        m_ring = new DropRing(m_section);
    }
    // m_board is still null here, so this call gets past the check for an unchanged board, and the
    // dashed cell receives its text and place.
    setBoard(std::make_shared<const std::vector<Ptr<Pad>>>());
}

PadBoard::~PadBoard() {
    // The QPointer is null if the section was destroyed first.
    if (m_section)
        m_section->removeEventFilter(this);
}

void PadBoard::setBoard(const std::shared_ptr<const std::vector<Ptr<Pad>>>& board) {
    // The list is const and shared, so the same pointer means the same pads. A null board is
    // treated as an empty one.
    if (board && board == m_board)
        return;
    m_board = board ? board : std::make_shared<const std::vector<Ptr<Pad>>>();
    const QString currentId = m_current < int(m_order.size()) ? m_order[std::size_t(m_current)] : QString();
    // The focus is read before any widget is hidden, because Qt moves it away from a hidden
    // widget.
    QWidget* focus = QApplication::focusWidget();
    bool focusLeaves = false;
    bool removed = false;

    std::vector<QString> order;
    QHash<QString, Ptr<Pad>> byId;
    for (const Ptr<Pad>& pad : *m_board) {
        // Null entries are skipped and a repeated id keeps its first pad: A, B, A becomes A, B.
        // Later steps rely on one widget per id.
        if (!pad || byId.contains(pad->id))
            continue;
        byId.insert(pad->id, pad);
        order.push_back(pad->id);
    }
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (byId.contains(it.key())) {
            ++it;
            continue;
        }
        PadKey* gone = it.value();
        removed = true;
        focusLeaves = focusLeaves || (focus && (focus == gone || gone->isAncestorOf(focus)));
        it = m_keys.erase(it);
        // Hidden at once, since the deletion itself waits for the event loop.
        gone->hide();
        gone->deleteLater(); // its own remove button may be what removed it
    }
    for (const QString& id : order) {
        if (PadKey* k = m_keys.value(id)) {
            k->setPad(byId.value(id));
        } else {
            k = new PadKey(byId.value(id), m_commands, m_drag, this);
            connect(k, &PadKey::moveRequested, this, &PadBoard::move);
            connect(k, &PadKey::modeRequested, this, &PadBoard::modeRequested);
            connect(k, &PadKey::pictureRequested, this, &PadBoard::pictureRequested);
            connect(k, &PadKey::removeRequested, this, &PadBoard::removeRequested);
            connect(k, &PadKey::pictureDropped, this, &PadBoard::pictureDropped);
            // The index is looked up when the focus arrives, as the pad may have moved in the
            // order since this connection was made.
            connect(k, &PadKey::focusEntered, this, [this, k] {
                const auto at = std::find(m_order.begin(), m_order.end(), k->padId());
                if (at != m_order.end())
                    setCurrent(int(at - m_order.begin()));
            });
            // setSounding() may have named this pad before its widget existed, so a new widget
            // catches up from the stored set.
            k->setSounding(m_sounding.contains(id));
            k->show();
            m_keys.insert(id, k);
        }
        // The pads slide into the gap: none offers its buttons to a pointer
        // that has not moved (a second click would remove the next pad).
        if (removed)
            m_keys.value(id)->holdButtonsUntilPointerMoves();
    }
    // The current pad stays the same pad; a removed one gives way to the one in its place.
    int current = std::min<int>(m_current, std::max<int>(0, int(order.size()) - 1));
    // With A, B, C and B current, removing A moves the index from 1 to 0 and B stays current.
    // Removing B keeps index 1, which is now C. Had C been current and removed, index 2 would be
    // cut to 1, which is B.
    if (const auto at = std::find(order.begin(), order.end(), currentId); at != order.end())
        current = int(at - order.begin());
    if (order != m_order) {
        // Pads are made after the rest of the desk, so they are placed after
        // the control before the board (the section's heading), ahead of the
        // inspector and the transport.
        QWidget* previous = previousInFocusChain();
        // Walks back past widgets that Tab does not stop at and past the board's own children. The
        // focus chain is a ring, so a walk that finds nothing ends at the board again.
        while (previous != this && ((previous->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || isAncestorOf(previous)))
            previous = previous->previousInFocusChain();
        if (previous == this)
            previous = nullptr;
        for (const QString& id : order) {
            PadKey* k = m_keys.value(id);
            if (previous)
                setTabOrder(previous, k);
            // The chain runs pad, mode, picture, remove, then the next pad. All pads are linked,
            // but only the current one has a focus policy that Tab stops at.
            setTabOrder(k, k->modeButton());
            setTabOrder(k->modeButton(), k->pictureButton());
            setTabOrder(k->pictureButton(), k->removeButton());
            previous = k->removeButton();
        }
    }
    m_order = std::move(order);
    // An index of -1 makes setCurrent() run even when the number is unchanged; otherwise it would
    // return early and new widgets would not get their focus policy.
    m_current = -1;
    setCurrent(current);
    static_cast<DashedCell*>(m_dashed)->setText(
        m_order.empty() ? QStringLiteral("No pads yet. Drop a short sound here from the library.")
                        : QStringLiteral("Drop a track"));
    place();
    updateGeometry();
    // If the focus was on a removed pad or inside it, it goes to the pad that is now current. An
    // empty board has none, and the focus is left where Qt put it.
    if (focusLeaves) {
        if (PadKey* k = currentKey())
            k->setFocus(Qt::OtherFocusReason);
    }
}

void PadBoard::setSounding(const QSet<QString>& padIds) {
    m_sounding = padIds;
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
        it.value()->setSounding(padIds.contains(it.key()));
}

std::vector<PadKey*> PadBoard::keys() const {
    std::vector<PadKey*> out;
    for (const QString& id : m_order)
        out.push_back(m_keys.value(id));
    return out;
}

PadKey* PadBoard::currentKey() const {
    return m_current >= 0 && m_current < int(m_order.size()) ? m_keys.value(m_order[std::size_t(m_current)])
                                                             : nullptr;
}

QString PadBoard::dashedText() const { return static_cast<DashedCell*>(m_dashed)->text(); }

// isHidden() tells whether the ring was switched on, even while the window itself is not on
// screen.
bool PadBoard::dropRingShown() const { return m_ring && !m_ring->isHidden(); }

void PadBoard::setCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    // Goes over all pads, so that exactly one is left as the Tab stop.
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_keys.value(m_order[i])->setCurrent(int(i) == index);
}

void PadBoard::move(int key) {
    const int n = int(m_order.size());
    if (n == 0)
        return;
    // With 4 columns and 10 pads, Up from index 5 goes to 1 and Down to 9; Down from 6 would be
    // 10, so nothing moves. Left and Right run on across row ends: Right from 3 goes to 4.
    int next = m_current;
    switch (key) {
    case Qt::Key_Left:
        next -= 1;
        break;
    case Qt::Key_Right:
        next += 1;
        break;
    case Qt::Key_Up:
        next -= m_columns;
        break;
    case Qt::Key_Down:
        next += m_columns;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = n - 1;
        break;
    default:
        return;
    }
    if (next < 0 || next >= n)
        return; // the edge of the grid
    // The pad becomes current before it takes the focus, so the focusEntered that follows finds
    // the index already set.
    setCurrent(next);
    if (PadKey* k = currentKey())
        k->setFocus(Qt::TabFocusReason);
}

int PadBoard::columnsFor(int width) const {
    // n columns need n cells and n - 1 gaps, hence the extra gap added to the width. With 132 px
    // cells, 558 px gives 568 / 142 = 4 columns and 557 px gives 3. A narrower board still has
    // one.
    return std::max(1, (width + kGap) / (PadKey::kMinWidth + kGap));
}

int PadBoard::heightForWidth(int width) const {
    // The dashed cell counts as one more. Eight pads in 4 columns make 9 cells, so (9 + 3) / 4 = 3
    // rows, or 3 * 56 + 2 * 10 = 188 px.
    const int cells = int(m_order.size()) + 1;
    const int cols = columnsFor(width);
    const int rows = (cells + cols - 1) / cols;
    return rows * PadKey::kHeight + (rows - 1) * kGap;
}

QSize PadBoard::sizeHint() const { return {PadKey::kMinWidth * 4 + kGap * 3, heightForWidth(PadKey::kMinWidth * 4 + kGap * 3)}; }

QSize PadBoard::minimumSizeHint() const { return {PadKey::kMinWidth, PadKey::kHeight}; }

void PadBoard::place() {
    const int w = std::max(width(), PadKey::kMinWidth);
    m_columns = columnsFor(w);
    // The division rounds down: 600 px in 4 columns gives cells of 142 px and leaves 2 px free at
    // the right.
    const int cellW = (w - (m_columns - 1) * kGap) / m_columns;
    int i = 0;
    // Index 5 with 4 columns lies in column 1 of row 1, both counted from 0.
    const auto at = [&](int index) {
        return QRect((index % m_columns) * (cellW + kGap), (index / m_columns) * (PadKey::kHeight + kGap), cellW,
                     PadKey::kHeight);
    };
    for (const QString& id : m_order)
        m_keys.value(id)->setGeometry(at(i++));
    m_dashed->setGeometry(at(i));
    // The minimum height keeps a layout from squeezing the rows. It is set only when it differs,
    // as a new height can bring another resize and so lead back here.
    const int h = heightForWidth(w);
    if (minimumHeight() != h)
        setMinimumHeight(h);
}

void PadBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool PadBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_section)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
        auto* e = static_cast<QDropEvent*>(event);
        const bool taken = acceptDrag(e, {"track", "pl-item"}).has_value();
        if (taken && m_ring->isHidden()) {
            // Placed and raised on showing, so that the ring also covers children added to the
            // section after it.
            m_ring->setGeometry(m_section->rect());
            m_ring->raise();
            m_ring->show();
        } else if (!taken) {
            m_ring->hide();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_ring->hide();
        return true;
    case QEvent::Drop: {
        m_ring->hide();
        auto* e = static_cast<QDropEvent*>(event);
        if (const auto payload = acceptDrag(e, {"track", "pl-item"})) {
            // The drop is a copy: a pl-item stays in its playlist.
            e->setDropAction(Qt::CopyAction);
            // A track's payload id is the track id. A pl-item has an id of its own and names its
            // track in trackId.
            Q_EMIT makePadRequested(payload->kind == QLatin1String("track") ? payload->id : payload->trackId);
        }
        return true;
    }
    case QEvent::Resize:
        if (m_ring)
            m_ring->setGeometry(m_section->rect());
        // Not swallowed, unlike the drag events: the section must still handle its own resize.
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorn
