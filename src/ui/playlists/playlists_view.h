#pragma once

// Joins the Playlists section and the playlist inspector to the desk: both
// are shown from the current document, the sounding playlists and the
// selection, and what they ask goes to the desk's actions.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include "control/desk_commands.h"

#include <QObject>
#include <QSet>

class QWidget;

namespace vorn {

class DocumentEdits;
class Inspector;
class PlaylistInspector;
class PlaylistsSection;

class PlaylistsView : public QObject {
    Q_OBJECT
public:
    // The section goes into sectionBody's layout, the inspector into the frame.
    PlaylistsView(DocumentEdits& actions, control::DeskCommands& commands, QWidget* sectionBody, Inspector* inspector,
                  QObject* parent = nullptr);

    // Cheap when nothing it shows changed.
    void refresh(const Doc& doc, const QSet<QString>& sounding);

    PlaylistsSection* section() const { return m_section; }
    PlaylistInspector* inspector() const { return m_inspector; }

private:
    DocumentEdits& m_actions;
    control::DeskCommands& m_commands;
    PlaylistsSection* m_section = nullptr;
    PlaylistInspector* m_inspector = nullptr;
};

} // namespace vorn
