/*
 * Keeps a column of rows in step with the document and passes their requests on with the
 * playlist's id added. showPlaylists reuses rows by id, and rebuilds the layout and the Tab chain
 * only when the order of ids changes. One id is current: arrow keys and focus changes both move it
 * through setCurrent, which keeps a single row open to Tab. Between calls, m_rows holds exactly
 * the ids in m_order.
 */
#include "playlists/playlists_section.h"
#include "shell/accessibility.h"

#include "playlists/play_button.h"
#include "playlists/playlist_row.h"
#include "style/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

PlaylistsSection::PlaylistsSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playlistsSection"));
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(QStringLiteral("Playlists"));
    // Not a Tab stop itself; it only anchors its rows in the keyboard order.
    setFocusPolicy(Qt::ClickFocus);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(7);
    m_empty = new QLabel(QStringLiteral("Music in order, with crossfade if you like. Make one, then drag tracks from "
                                        "the library onto it."),
                         this);
    m_empty->setObjectName(QStringLiteral("playlistsEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_column->addWidget(m_empty);
    // This signal reports focus changes in the whole application, so the slot has to sort out
    // which widgets belong to a row here.
    connect(qApp, &QApplication::focusChanged, this, &PlaylistsSection::onFocusChanged);
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &PlaylistsSection::restyle);
}

QList<PlaylistRow*> PlaylistsSection::rows() const {
    QList<PlaylistRow*> out;
    for (const QString& id : m_order)
        out << m_rows.value(id);
    return out;
}

PlaylistRow* PlaylistsSection::makeRow(const QString& id) {
    auto* row = new PlaylistRow(id, this);
    // The filter sees the row's keys before the row does, which lets the section move between
    // rows.
    row->installEventFilter(this);
    connect(row, &PlaylistRow::playToggled, this, [this, row] { Q_EMIT toggleRequested(row->playlistId()); });
    connect(row, &PlaylistRow::selectRequested, this, [this, row] { Q_EMIT selectRequested(row->playlistId()); });
    connect(row, &PlaylistRow::trackDropped, this,
            [this, row](const QString& trackId) { Q_EMIT trackDropped(row->playlistId(), trackId); });
    return row;
}

void PlaylistsSection::showPlaylists(const Doc& doc, const QSet<QString>& sounding, const QString& selected) {
    if (!doc)
        return;
    // The last arguments are remembered, so a refresh that brings nothing new ends here without
    // visiting the rows.
    if (doc->playlists == m_shownList && doc->tracks == m_shownTracks && sounding == m_shownSounding
        && selected == m_shownSelected)
        return;
    m_shownList = doc->playlists;
    m_shownTracks = doc->tracks;
    m_shownSounding = sounding;
    m_shownSelected = selected;

    QStringList order;
    order.reserve(qsizetype(doc->playlists->size()));
    QHash<QString, PlaylistRow*> kept;
    for (const auto& p : *doc->playlists) {
        if (kept.contains(p->id))
            continue; // a duplicated id shows once
        // Taking a row out of m_rows marks it as still wanted; whatever is left there after the
        // loop belongs to playlists that are gone.
        PlaylistRow* row = m_rows.take(p->id);
        if (!row)
            row = makeRow(p->id);
        kept.insert(p->id, row);
        order << p->id;
        row->setRecord(p, doc->tracks, sounding.contains(p->id), p->id == selected);
    }
    // Read from the old order before it is replaced, to find a neighbour if the current row has
    // gone.
    const qsizetype currentAt = m_order.indexOf(m_current);
    for (PlaylistRow* gone : std::as_const(m_rows))
        delete gone;
    m_rows = std::move(kept);
    // A row made or deleted above also changes the list of ids, so an equal order means the layout
    // and Tab chain still fit.
    if (order != m_order) {
        for (PlaylistRow* row : std::as_const(m_rows))
            m_column->removeWidget(row);
        // Position 0 in the column belongs to the empty text, so the first row goes in at 1.
        for (qsizetype i = 0; i < order.size(); ++i)
            m_column->insertWidget(int(i) + 1, m_rows.value(order[i]));
        m_order = order;
        m_empty->setVisible(m_order.isEmpty());
        // The place is kept when the current row goes: with A, B, C and B current at 1, removing B
        // makes C current. Removing the last row falls back to the new last one, and with no
        // earlier current row (-1) the first is taken.
        if (!m_rows.contains(m_current))
            m_current = m_order.isEmpty() ? QString()
                                          : m_order.value(std::clamp<qsizetype>(currentAt, 0, m_order.size() - 1));
        // Every row is set, as new ones start out reachable by click only.
        for (PlaylistRow* row : std::as_const(m_rows))
            row->setRoving(row->playlistId() == m_current);
        relink();
    }
}

// The chain runs row, play button, "Edit", next row. Each link starts from the end of the one
// before, so the calls must stay in this order.
void PlaylistsSection::relink() {
    // Rows made later than the rest of the desk still follow this section in the keyboard order.
    QWidget* prev = this;
    for (const QString& id : std::as_const(m_order)) {
        PlaylistRow* row = m_rows.value(id);
        QWidget::setTabOrder(prev, row);
        QWidget::setTabOrder(row, row->playButton());
        QWidget::setTabOrder(row->playButton(), row->editButton());
        prev = row->editButton();
    }
}

void PlaylistsSection::setCurrent(const QString& id) {
    if (id == m_current || !m_rows.contains(id))
        return;
    // The old current row may already be deleted, in which case there is nothing to reset.
    if (PlaylistRow* old = m_rows.value(m_current))
        old->setRoving(false);
    m_current = id;
    m_rows.value(id)->setRoving(true);
}

// Climbs from a focused button to the row around it. Null, the section itself and widgets outside
// it give null.
PlaylistRow* PlaylistsSection::rowOf(QWidget* w) const {
    for (; w && w != this; w = w->parentWidget())
        if (auto* row = qobject_cast<PlaylistRow*>(w))
            return row->parentWidget() == this ? row : nullptr;
    return nullptr;
}

void PlaylistsSection::onFocusChanged(QWidget* old, QWidget* now) {
    PlaylistRow* from = rowOf(old);
    PlaylistRow* to = rowOf(now);
    // Moving between the buttons of one row is no departure, so "Edit" stays visible. When the
    // focus leaves the section the current row is kept, and Tab comes back to it.
    if (from && from != to)
        from->setFocusWithin(false);
    if (to) {
        to->setFocusWithin(true);
        setCurrent(to->playlistId());
    }
}

bool PlaylistsSection::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<PlaylistRow*>(watched);
    if (row && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const qsizetype at = m_order.indexOf(row->playlistId());
        qsizetype next = -1;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            next = at - 1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            next = at + 1;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = m_order.size() - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT selectRequested(row->playlistId());
            return true;
        default:
            // Other keys go on to the row, which handles paste itself.
            return false;
        }
        // Arrows, Home and End with Alt or Ctrl are left to others; Return and Enter were handled
        // above whatever the modifiers.
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
            return false;
        // There is no wrapping: Up on the first row gives -1 and moves nothing, yet the key still
        // counts as handled.
        if (next >= 0 && next < m_order.size()) {
            setCurrent(m_order[next]);
            m_rows.value(m_order[next])->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlaylistsSection::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    // The sheet also reaches child widgets, so it styles each row's "Edit" by the object name the
    // row gives it.
    setStyleSheet(QStringLiteral("#playlistsEmpty { color: %1; }"
                                 "#rowEdit { background: %2; color: %3; border: 1px solid %4; border-radius: 6px;"
                                 " padding: 3px 10px; }"
                                 "#rowEdit:hover { background: %5; }")
                      .arg(c(Token::InkMuted), c(Token::Raised), c(Token::Ink), c(Token::LineStrong), c(Token::High)));
}

} // namespace vorn
