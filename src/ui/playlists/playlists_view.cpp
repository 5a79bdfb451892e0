/*
 * Creates the section and the inspector, places them in the widgets it is given and connects them
 * to the desk. Document state comes in through refresh, which hands it to both; requests go out as
 * a command for play or stop and as document edits for selecting and dropping. The view keeps
 * references to both targets, so they have to outlive it.
 */
#include "playlists/playlists_view.h"

#include "playlists/playlist_inspector.h"
#include "playlists/playlist_row.h"
#include "playlists/playlists_section.h"
#include "desk/document_edits.h"
#include "shell/inspector.h"

#include "library/library_basics.h"

#include <QLayout>
#include <QPushButton>

namespace vorn {

PlaylistsView::PlaylistsView(DocumentEdits& actions, control::DeskCommands& commands, QWidget* sectionBody,
                             Inspector* inspector, QObject* parent)
    : QObject(parent), m_actions(actions), m_commands(commands) {
    m_section = new PlaylistsSection(sectionBody);
    // The body needs a layout by now, as it is used without a check.
    sectionBody->layout()->addWidget(m_section);
    // The rows come right after the section's "New playlist" in the keyboard order.
    if (QWidget* box = sectionBody->parentWidget()) {
        const auto buttons = box->findChildren<QPushButton*>(QStringLiteral("sectionAdd"));
        if (!buttons.isEmpty())
            QWidget::setTabOrder(buttons.last(), m_section);
    }
    m_inspector = new PlaylistInspector(actions, commands, inspector);
    inspector->addPanel(QStringLiteral("playlist"), m_inspector);

    // The focus goes to the row now in the deleted one's place.
    connect(m_inspector, &PlaylistInspector::deleted, this, [this] {
        // The section picks the replacement when it is shown the document without the playlist.
        // After the last playlist is deleted there is no row, and the focus is left alone.
        if (PlaylistRow* row = m_section->currentRow())
            row->setFocus(Qt::OtherFocusReason);
    });
    connect(m_section, &PlaylistsSection::toggleRequested, this, [this](const QString& id) {
        m_commands.run({control::CommandId::PlaylistToggle, id, std::nullopt});
    });
    connect(m_section, &PlaylistsSection::selectRequested, this,
            [this](const QString& id) { m_actions.select(QStringLiteral("playlist"), id); });
    connect(m_section, &PlaylistsSection::trackDropped, this,
            [this](const QString& id, const QString& trackId) { m_actions.insertTrack(id, trackId, std::nullopt); });
}

void PlaylistsView::refresh(const Doc& doc, const QSet<QString>& sounding) {
    if (!doc)
        return;
    const Selection& sel = m_actions.selection();
    // A selection of another kind counts as none here, so no row is marked and the inspector is
    // not updated.
    const QString selected = sel.kind == QLatin1String("playlist") ? sel.id : QString();
    m_section->showPlaylists(doc, sounding, selected);
    if (!selected.isEmpty())
        if (const auto playlist = findById(doc->playlists, selected))
            m_inspector->showPlaylist(doc, playlist, sounding.contains(selected));
}

} // namespace vorn
