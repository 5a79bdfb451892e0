/*
 * Shows one playlist's settings and entries and turns the user's gestures into document edits.
 * showPlaylist copies the document's state into the widgets, while the signal handlers send
 * changes out through m_actions and play or stop through m_commands. Value texts and entries are
 * not touched by the handlers; they change when showPlaylist receives the edited playlist. While
 * the playlist sounds, the body is disabled and dimmed, and the handlers for name, settings and
 * entries also return early. m_showing tells a slider or switch moved by showPlaylist from one
 * moved by the user.
 */
#include "playlists/playlist_inspector.h"

#include "playlists/play_button.h"
#include "playlists/playlist_texts.h"
#include "playlists/track_list.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/confirm_button.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

constexpr int kLabelColumn = 76;
constexpr int kValueColumn = 44;
// In seconds. Both the slider's range and the clamp in showPlaylist come from this, so they stay
// in step.
constexpr double kCrossfadeMax = 8;

int sliderStep(double value, double lo, double hi, double perStep) {
    const double v = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
    return int(std::lround(v / perStep));
}

QLabel* settingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("settingLabel"));
    label->setFixedWidth(kLabelColumn);
    return label;
}

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("settingValue"));
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(kValueColumn);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

PlaylistInspector::PlaylistInspector(DocumentEdits& actions, control::DeskCommands& commands, QWidget* parent)
    : InspectorPanel(parent), m_actions(actions), m_commands(commands) {
    setObjectName(QStringLiteral("playlistInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    addHead(column, QStringLiteral("Playlist"));

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_play = new PlayButton(32, this);
    nameRow->addWidget(m_play);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("playlistNameField"));
    m_name->setAccessibleName(QStringLiteral("Playlist name"));
    m_name->setMaxLength(200);
    nameRow->addWidget(m_name, 1);
    column->addLayout(nameRow);

    m_playing = new QLabel(QStringLiteral("Playing. Stop it to make changes."), this);
    m_playing->setObjectName(QStringLiteral("playingNote"));
    m_playing->hide();
    column->addWidget(m_playing);

    // Body.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("playlistBody"));
    m_body->setAccessibleName(QStringLiteral("Playlist settings"));
    // Dims the whole body to half while enabled. It starts disabled and showPlaylist switches it
    // together with the lock.
    m_fade = new QGraphicsOpacityEffect(m_body);
    m_fade->setOpacity(0.5);
    m_fade->setEnabled(false);
    m_body->setGraphicsEffect(m_fade);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(10);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(10);
    settings->setVerticalSpacing(8);
    settings->setColumnMinimumWidth(0, kLabelColumn);
    settings->setColumnStretch(1, 1);

    m_volume = new QSlider(Qt::Horizontal, m_body);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setAccessibleName(QStringLiteral("Playlist volume"));
    m_volume->setRange(0, 100);
    m_volume->setSingleStep(1);
    m_volume->setPageStep(10);
    m_volumeValue = valueLabel(m_body);
    settings->addWidget(settingLabel(QStringLiteral("Volume"), m_body), 0, 0);
    settings->addWidget(m_volume, 0, 1);
    settings->addWidget(m_volumeValue, 0, 2);

    m_crossfade = new QSlider(Qt::Horizontal, m_body);
    m_crossfade->setObjectName(QStringLiteral("crossfadeSlider"));
    m_crossfade->setAccessibleName(QStringLiteral("Crossfade seconds"));
    m_crossfade->setRange(0, int(kCrossfadeMax * 2)); // half seconds
    m_crossfade->setSingleStep(1);
    m_crossfade->setPageStep(2);
    m_crossfadeValue = valueLabel(m_body);
    settings->addWidget(settingLabel(QStringLiteral("Crossfade"), m_body), 1, 0);
    settings->addWidget(m_crossfade, 1, 1);
    settings->addWidget(m_crossfadeValue, 1, 2);

    m_loop = new Switch(m_body);
    m_loop->setObjectName(QStringLiteral("loopSwitch"));
    m_loop->setAccessibleName(QStringLiteral("Loop"));
    m_loopValue = new QLabel(m_body);
    m_loopValue->setObjectName(QStringLiteral("settingValue"));
    auto* loopRow = new QHBoxLayout;
    loopRow->setSpacing(10);
    loopRow->addWidget(m_loop);
    loopRow->addWidget(m_loopValue, 1);
    settings->addWidget(settingLabel(QStringLiteral("Loop"), m_body), 2, 0);
    // Spans the value column as well, because the loop's sentence would not fit in its 44 px.
    settings->addLayout(loopRow, 2, 1, 1, 2);
    body->addLayout(settings);

    m_count = new QLabel(m_body);
    m_count->setObjectName(QStringLiteral("countLine"));
    m_count->setFont(deskFont(12, 500));
    body->addWidget(m_count);

    m_model = new PlaylistEntriesModel(this);
    m_list = new TrackListView(m_body);
    m_list->setModel(m_model);
    body->addWidget(m_list, 1);

    m_delete = new ConfirmButton(QStringLiteral("Delete playlist"), QStringLiteral("Delete this playlist?"), m_body);
    body->addWidget(m_delete, 0, Qt::AlignLeft);
    column->addWidget(m_body, 1);

    // Has no m_sounding test, as the same button must also stop the playlist. It is a child of the
    // panel, not of m_body, so the lock leaves it usable.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (!m_playlist)
            return;
        m_commands.run({control::CommandId::PlaylistToggle, m_playlist->id, std::nullopt});
    });
    // textEdited fires for typing but not for setText, so this handler needs no m_showing test.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) {
        if (m_playlist && !m_sounding)
            m_actions.updatePlaylist(m_playlist->id, {.name = name});
    });
    // Only what the user does is written, never what is shown.
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) {
        if (m_playlist && !m_sounding && !m_showing)
            m_actions.updatePlaylist(m_playlist->id, {.volume = v / 100.0});
    });
    // The slider counts half seconds: position 5 is written as 2.5.
    connect(m_crossfade, &QSlider::valueChanged, this, [this](int v) {
        if (m_playlist && !m_sounding && !m_showing)
            m_actions.updatePlaylist(m_playlist->id, {.crossfadeS = v / 2.0});
    });
    connect(m_loop, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_playlist && !m_sounding && !m_showing)
            m_actions.updatePlaylist(m_playlist->id, {.loop = on});
    });
    connect(m_list, &TrackListView::moveRequested, this, &PlaylistInspector::moveEntry);
    connect(m_list, &TrackListView::removeRequested, this, &PlaylistInspector::removeEntry);
    connect(m_list, &TrackListView::insertRequested, this, &PlaylistInspector::insertEntry);
    connect(m_delete, &ConfirmButton::confirmed, this, [this] {
        if (!m_playlist)
            return;
        // A copy, so the id stays valid if m_playlist is replaced while the edit runs.
        const QString id = m_playlist->id;
        m_actions.deletePlaylist(id);
        m_actions.clearSelection();
        Q_EMIT deleted();
    });

    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &PlaylistInspector::restyle);
}

QString PlaylistInspector::playlistId() const { return m_playlist ? m_playlist->id : QString(); }

// Marks the entry that is playing now. Rows of other channels, fading rows and rows without a
// current track are skipped; if several match, the last one wins. With no match, or with no
// playlist shown or null rows, -1 goes to the model.
void PlaylistInspector::showPlaying(const Rows& rows) {
    int entry = -1;
    if (m_playlist && m_tracks && rows) {
        const ChannelKey key = ChannelKey::playlist(m_playlist->id);
        for (const RowPtr& r : *rows)
            if (r && r->key == key && !r->fading && r->nowPlaying)
                entry = playingEntry(m_playlist->trackIds, *m_tracks, r->index, r->nowPlaying->trackId);
    }
    m_model->setPlayingRow(entry);
}

void PlaylistInspector::showPlaylist(const Doc& doc, const Ptr<Playlist>& playlist, bool sounding) {
    if (!doc || !playlist)
        return;
    // Compares pointers, not contents: a playlist changed in place would not be shown again. An
    // edit has to arrive as a new object, which insertEntry relies on too.
    if (playlist == m_playlist && doc->tracks == m_tracks && sounding == m_sounding)
        return;
    // Both flags compare with the previous playlist and lock, so they must be worked out before
    // the members are overwritten below.
    const bool other = !m_playlist || m_playlist->id != playlist->id;
    const bool lockChanged = other || sounding != m_sounding;
    m_playlist = playlist;
    m_tracks = doc->tracks;
    m_sounding = sounding;
    const Playlist& p = *playlist;

    // While the name is typed, the field keeps what is typed.
    if (const QString field = fieldText(*m_name, p.name); m_name->text() != field && (other || !m_name->hasFocus()))
        m_name->setText(field);
    m_name->setEnabled(!sounding);
    m_play->setState(sounding, p.name);
    // An empty playlist cannot be started, but one that still sounds after losing its entries can
    // be stopped.
    m_play->setEnabled(sounding || !p.trackIds.isEmpty());
    if (lockChanged) {
        m_playing->setVisible(sounding);
        m_body->setEnabled(!sounding);
        // Lets pointer events pass through the locked body to the panel behind it.
        m_body->setAttribute(Qt::WA_TransparentForMouseEvents, sounding);
        m_fade->setEnabled(sounding);
        m_list->setLocked(sounding);
    }

    // setValue and setChecked emit their change signals at once, and the flag makes the handlers
    // ignore them. Without it, a stored crossfade of 2.6 would move the slider to 5 and be written
    // back as 2.5 merely by being shown.
    m_showing = true;
    m_volume->setValue(sliderStep(p.level(), 0, 1, 0.01));
    m_crossfade->setValue(sliderStep(p.crossfade(), 0, kCrossfadeMax, 0.5));
    m_loop->setChecked(p.loop);
    m_showing = false;
    // The texts are made from the document's own values, not from the rounded slider positions.
    m_volumeValue->setText(volumeText(p.level()));
    m_volume->setAccessibleDescription(m_volumeValue->text());
    m_crossfadeValue->setText(crossfadeText(p.crossfade()));
    m_crossfade->setAccessibleDescription(m_crossfadeValue->text());
    m_loopValue->setText(p.loop ? QStringLiteral("Starts over at the end") : QStringLiteral("Stops at the end"));
    m_count->setText(playlistCountLine(p, *doc->tracks));

    m_list->setPlaylistId(p.id);
    // The entries go in before the playing row and the current index are set, since both refer to
    // rows of the new list.
    m_model->setEntries(p.trackIds, doc->tracks);
    // Reads the player's present channels, so the mark fits the new entries without waiting for
    // the next call from outside.
    showPlaying(m_commands.playerState().channels);
    // Only a different playlist starts at its first row; an edit to the same one does not send the
    // user back to the top.
    if (other)
        m_list->setCurrentIndex(m_model->index(0));
    const QString label = QStringLiteral("Delete ") + shownText(p.name);
    m_delete->button()->setAccessibleName(label);
    setPlainTip(m_delete->button(), label);
    // The confirmed handler deletes whichever playlist is shown at that moment, so a question
    // opened for the previous one must not carry over.
    if (other)
        m_delete->closeGroup(false);
}

// Clamps the row into the list: after the last of five entries is removed, row 4 becomes 3. The
// empty list returns first, because clamp needs an upper bound that is not below the lower one.
void PlaylistInspector::setCurrentEntry(qsizetype row) {
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    const QModelIndex index = m_model->index(int(std::clamp<qsizetype>(row, 0, count - 1)));
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

// The current row follows the moved entry to its new place, but only if the edit reports success.
void PlaylistInspector::moveEntry(qsizetype from, qsizetype to, const QString& trackId) {
    if (!m_playlist || m_sounding)
        return;
    if (m_actions.moveEntry(m_playlist->id, from, to, trackId))
        setCurrentEntry(to);
}

void PlaylistInspector::removeEntry(qsizetype index, const QString& trackId) {
    if (!m_playlist || m_sounding)
        return;
    // The entry that moves up into the gap becomes current, so repeated removals work down the
    // list. At the end, setCurrentEntry falls back to the new last row.
    if (m_actions.removeEntry(m_playlist->id, index, trackId))
        setCurrentEntry(index);
}

void PlaylistInspector::insertEntry(const QString& trackId, qsizetype at) {
    if (!m_playlist || m_sounding)
        return;
    const Ptr<Playlist> before = m_playlist;
    m_actions.insertTrack(m_playlist->id, trackId, at);
    // A changed m_playlist means showPlaylist already ran during insertTrack, so the model holds
    // the new entry and `at` can be made current. Otherwise the current row stays where it was.
    if (m_playlist != before)
        setCurrentEntry(at);
}

// Runs once from the constructor and again on each theme change, because the colours are written
// into the sheet as fixed text. The # selectors must match the object names given to the widgets,
// and the arguments follow the order of the numbered places, some used twice. The handle's -5 px
// margin centres 14 px on the 4 px groove: (14 - 4) / 2 = 5.
void PlaylistInspector::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(
        QStringLiteral("#inspectorHeading { color: %1; }"
                       "#inspectorClose { background: transparent; border: none; border-radius: 6px; }"
                       "#inspectorClose:hover { background: %2; }"
                       "#playingNote { color: %3; }"
                       "#settingLabel { color: %4; }"
                       "#settingValue { color: %5; }"
                       "#countLine { color: %4; }"
                       "#trackList { background: %6; border: 1px solid %7; border-radius: 8px; }"
                       "QSlider::groove:horizontal { height: 4px; background: %8; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %3; border-radius: 2px; }"
                       "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0px;"
                       " border-radius: 7px; background: %9; }")
            .arg(c(Token::InkMuted), c(Token::Raised), c(Token::Accent), c(Token::InkSoft), c(Token::Ink),
                 c(Token::Surface), c(Token::Line), c(Token::LineStrong), c(Token::Ink)));
}

} // namespace vorn
