/*
 * Draws and drives a single playlist entry, and reports what the user asks for through signals
 * instead of changing the playlist itself. setRecord brings in new data and works out what differs
 * from the last one; the hover, focus, selection and tint flags then decide whether "Edit" shows
 * and which fill and ring paintEvent picks. Drops, and pastes made with the keyboard, both end in
 * trackDropped, and both are refused while the playlist sounds.
 */
#include "playlists/playlist_row.h"

#include "playlists/play_button.h"
#include "playlists/playlist_texts.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/backtab_reach.h"
#include "widgets/drag.h"
#include "widgets/icon_tile.h"
#include "widgets/plain_text.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

// The row starts with click focus only, buttons included; setRoving later opens one row to Tab.
PlaylistRow::PlaylistRow(const QString& id, QWidget* parent) : QWidget(parent), m_id(id) {
    setObjectName(QStringLiteral("playlistRow"));
    setFixedHeight(kHeight);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);
    m_play = new PlayButton(28, this);
    m_play->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(m_play);
    m_tile = new IconTile(this, 28);
    row->addWidget(m_tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = new ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("playlistName"));
    m_name->setFont(deskFont(13, 500));
    m_status = new ElidedLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("playlistStatus"));
    m_status->setFont(deskFont(12));
    texts->addWidget(m_name);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    m_edit = new QPushButton(QStringLiteral("Edit"), this);
    m_edit->setObjectName(QStringLiteral("rowEdit"));
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setFocusPolicy(Qt::ClickFocus);
    // The hidden button keeps its place in the layout, so the name and status are not laid out at
    // a new width each time "Edit" appears or goes.
    QSizePolicy keep = m_edit->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_edit->setSizePolicy(keep);
    m_edit->hide();
    row->addWidget(m_edit);

    // Shift+Tab from past the row reaches its "Edit" first, as Tab reaches
    // it after the play button.
    new BacktabReach(this, {this, m_play, m_edit}, [this]() -> QWidget* {
        // A hidden widget cannot take the focus, so the row is marked as focused first, which
        // shows "Edit" before it is handed back.
        setFocusWithin(true);
        return m_edit;
    });
    connect(m_play, &QAbstractButton::clicked, this, &PlaylistRow::playToggled);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        // The row keeps the focus, so closing the inspector can give it back here.
        setFocus(Qt::OtherFocusReason);
        Q_EMIT selectRequested();
    });
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &PlaylistRow::restyle);
}

// Both pointers must be set, as they are read without a check. Text is compared with what is
// already shown, so a new track table that leaves this row's status alike returns false and causes
// no repaint here.
bool PlaylistRow::setRecord(const Ptr<Playlist>& playlist, const Ptr<TrackTable>& tracks, bool sounding,
                            bool selected) {
    if (playlist == m_playlist && tracks == m_tracks && sounding == m_sounding && selected == m_selected)
        return false;
    bool changed = false;
    const bool wasPlaying = m_sounding;
    // The first call has no earlier record, so it fills in the name and icon whatever they are.
    if (!m_playlist || playlist->name != m_playlist->name || !(playlist->icon == m_playlist->icon)) {
        m_name->setFullText(playlist->name);
        m_tile->setIcon(playlist->icon, playlist->name);
        changed = true;
    }
    const QString status = playlistStatus(*playlist, *tracks, sounding);
    if (status != m_status->fullText()) {
        m_status->setFullText(status);
        changed = true;
    }
    m_playlist = playlist;
    m_tracks = tracks;
    // Compared while m_selected still holds the old value; the members are overwritten just below.
    if (sounding != wasPlaying || selected != m_selected)
        changed = true;
    m_sounding = sounding;
    m_selected = selected;
    m_play->setState(sounding, playlist->name);
    // A playlist emptied while it sounds can still be stopped; a silent one with no tracks cannot
    // be started.
    m_play->setEnabled(sounding || !playlist->trackIds.isEmpty());
    // A playlist that starts to sound in the middle of a drag stops taking it, so the tint goes at
    // once and does not wait for the next drag event.
    if (sounding && m_tinted)
        setTint(false);
    if (changed) {
        QPalette p = m_status->palette();
        p.setColor(QPalette::WindowText, tokenColor(sounding ? Token::Accent : Token::InkMuted));
        m_status->setPalette(p);
        const QString name = shownText(playlist->name);
        setAccessibleName(name + QStringLiteral(", ") + status);
        m_edit->setAccessibleName(QStringLiteral("Edit ") + name);
        setPlainTip(m_edit, QStringLiteral("Edit ") + name);
        refreshEdit();
        ++m_changes;
        update();
    }
    return changed;
}

QString PlaylistRow::statusText() const { return m_status->fullText(); }

// Strong focus adds Tab to the click focus that the other rows keep. The buttons follow their row,
// so Tab does not stop at buttons of rows that are not current.
void PlaylistRow::setRoving(bool current) {
    const Qt::FocusPolicy policy = current ? Qt::StrongFocus : Qt::ClickFocus;
    setFocusPolicy(policy);
    m_play->setFocusPolicy(policy);
    m_edit->setFocusPolicy(policy);
}

void PlaylistRow::setFocusWithin(bool within) {
    if (within == m_focusWithin)
        return;
    m_focusWithin = within;
    refreshEdit();
}

// Three independent reasons show the button; clearing one, such as the pointer leaving, hides it
// only if the other two are off as well.
void PlaylistRow::refreshEdit() { m_edit->setVisible(m_hovered || m_selected || m_focusWithin); }

void PlaylistRow::setTint(bool on) {
    if (on == m_tinted)
        return;
    m_tinted = on;
    update();
}

void PlaylistRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    refreshEdit();
    QWidget::enterEvent(event);
}

void PlaylistRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    refreshEdit();
    QWidget::leaveEvent(event);
}

void PlaylistRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

// A press becomes a drag once it has moved far enough, counted as horizontal plus vertical
// distance: with a start distance of 10, 6 px across and 4 px down is enough.
void PlaylistRow::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, so one press starts at most one drag.
        m_pressed = false;
        startDrag(this, DragPayload::playlist(m_id), grab());
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PlaylistRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        Q_EMIT selectRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void PlaylistRow::dragEnterEvent(QDragEnterEvent* event) {
    // A sounding playlist takes nothing.
    if (m_sounding || !acceptDrag(event, {"track", "pad"})) {
        event->ignore();
        return;
    }
    setTint(true);
}

// Checked again on each move, because the playlist may have begun to sound since the drag entered.
void PlaylistRow::dragMoveEvent(QDragMoveEvent* event) {
    if (m_sounding || !acceptDrag(event, {"track", "pad"})) {
        event->ignore();
        setTint(false);
        return;
    }
    setTint(true);
}

void PlaylistRow::dragLeaveEvent(QDragLeaveEvent* event) {
    setTint(false);
    QWidget::dragLeaveEvent(event);
}

void PlaylistRow::keyPressEvent(QKeyEvent* event) {
    // A copied track (or pad) pasted on the row joins the playlist's end,
    // as a drop does, while the playlist is silent.
    if (event->matches(QKeySequence::Paste)) {
        // The key is accepted even when nothing suitable was copied or the playlist sounds, so the
        // paste does not travel on to a parent widget.
        const auto pasted = pastedPayload();
        if (!m_sounding && pasted && (pasted->kind == QLatin1String("track") || pasted->kind == QLatin1String("pad")))
            Q_EMIT trackDropped(pasted->kind == QLatin1String("pad") ? pasted->trackId : pasted->id);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlaylistRow::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the tint is cleared here, before the payload is
    // judged.
    setTint(false);
    const auto payload = m_sounding ? std::nullopt : acceptDrag(event, {"track", "pad"});
    if (!payload) {
        event->ignore();
        return;
    }
    // A pad is dropped for the track it holds, so its trackId is sent; for a track the payload's
    // own id is the track.
    Q_EMIT trackDropped(payload->kind == QLatin1String("pad") ? payload->trackId : payload->id);
}

void PlaylistRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the ring: a 1.5 px pen centred on the edge reaches 0.75 px
    // outwards and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = tokenColor(m_sounding || m_hovered ? Token::Raised : Token::Surface);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    if (m_tinted) {
        QColor tint = tokenColor(Token::Accent);
        tint.setAlphaF(0.18);
        p.setBrush(tint);
        p.drawRoundedRect(box, 8, 8);
    }
    QPen ring(Qt::NoPen);
    // The first match wins, so a row that is both sounding and selected gets the accent ring.
    if (m_tinted || m_sounding)
        ring = QPen(tokenColor(Token::Accent), 1.5);
    else if (m_selected)
        ring = QPen(tokenColor(Token::LineBright), 1.5);
    else
        ring = QPen(tokenColor(Token::Line), 1);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
}

// Palettes hold copies of the colours and must be set again after a theme change; paintEvent looks
// its colours up itself and needs just the repaint.
void PlaylistRow::restyle() {
    QPalette p = m_name->palette();
    p.setColor(QPalette::WindowText, tokenColor(Token::Ink));
    m_name->setPalette(p);
    QPalette s = m_status->palette();
    s.setColor(QPalette::WindowText, tokenColor(m_sounding ? Token::Accent : Token::InkMuted));
    m_status->setPalette(s);
    update();
}

} // namespace vorn
