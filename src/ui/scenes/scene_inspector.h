#pragma once

// The selected scene in the inspector: the head (the word "Scene", close,
// play or stop, the name), the status while the scene sounds, and the body
// "Scene settings" (drawn at half strength and locked while it sounds): the
// summary, the picture, "Add a playlist as a lane" and the confirmed delete.
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "shell/inspector.h"

#include <QPushButton>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;

namespace vorn {

class ConfirmButton;
class DocumentEdits;
class IconTile;

// A round play or stop button.
class PlayStopButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlayStopButton(int size, QWidget* parent = nullptr);
    void setStop(bool stop);
    bool showsStop() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_stop = false;
};

class SceneInspector : public InspectorPanel {
    Q_OBJECT
public:
    SceneInspector(DocumentEdits& actions, control::DeskCommands& commands, QWidget* parent = nullptr);

    void setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding);
    QLineEdit* nameField() const override { return m_name; }
    PlayStopButton* playButton() const { return m_play; }
    QWidget* body() const { return m_body; }
    QLabel* status() const { return m_status; }
    QLabel* summary() const { return m_summary; }
    QPushButton* choosePicture() const { return m_choose; }
    QPushButton* removePicture() const { return m_remove; }
    // The buttons under "Add a playlist as a lane", in library order.
    QList<QPushButton*> playlistButtons() const;
    ConfirmButton* deleteButton() const { return m_delete; }

private:
    void restyle();

    DocumentEdits& m_actions;
    control::DeskCommands& m_commands;
    Doc m_doc;
    Ptr<Scene> m_scene;
    QString m_id;
    bool m_sounding = false;
    PlayStopButton* m_play = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_body = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QLabel* m_summary = nullptr;
    IconTile* m_picture = nullptr;
    QLabel* m_pictureText = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_addHeading = nullptr;
    QWidget* m_addBox = nullptr;
    QVBoxLayout* m_addColumn = nullptr;
    ConfirmButton* m_delete = nullptr;
};

} // namespace vorn
