#pragma once

// The settings' "Control surfaces" section: the library's keyboard-shortcut
// sets and MIDI controllers as cards (name, port, lit velocity, bindings and
// a row to bind a new control by typing, pressing the keys or learning a
// pad), buttons to add either kind, and the remote link's address and
// clients. Edits go to the library at once, each surface's as an undo step
// of its own; the live side (the last press, problems, ports, remotes)
// comes from the control hub. Cards are kept by surface id across library
// changes, so whatever is being typed, picked or learned stays.
//
// Threading: GUI thread. Ports are read through the hub without blocking.

#include "control/control_hub.h"
#include "library/library_document.h"
#include "util/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vorn {

class CurrentLibrary;
class SurfaceCard;
struct LibrarySlot;

// What the section follows of the hub: its state and its MIDI ports.
struct HubView {
    Observable<control::HubState>* state = nullptr;
    std::function<QCoro::Task<control::MidiPorts>()> ports;
};

// "Press keys": while it has the focus, each key press that gives a shortcut
// is taken (the desk's own keys and the system-wide shortcuts give way) and
// reported; plain Tab and Shift+Tab still move the focus.
class KeyCaptureButton : public QPushButton {
    Q_OBJECT
public:
    explicit KeyCaptureButton(QWidget* parent = nullptr);
    ~KeyCaptureButton() override;
    // Called with true while keys are captured, false after.
    void setSuspender(std::function<void(bool)> suspend) { m_suspend = std::move(suspend); }

Q_SIGNALS:
    void captured(const QString& accelerator);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void suspend(bool on);
    std::function<void(bool)> m_suspend;
    bool m_suspended = false;
};

class ControlSurfacesSettings : public QWidget {
    Q_OBJECT
public:
    explicit ControlSurfacesSettings(CurrentLibrary& current, QWidget* parent = nullptr);
    ~ControlSurfacesSettings() override;

    void setHub(control::ControlHub* hub);
    void setHubView(HubView view);
    void setShortcutSuspender(std::function<void(bool)> suspend);
    // Milliseconds since 1970 (the hub's clock for its presses).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Reads the MIDI ports again.
    void refreshPorts();

    SurfaceCard* card(const QString& surfaceId) const;
    std::vector<SurfaceCard*> cards() const;
    const QList<QPushButton*>& addButtons() const { return m_add; }
    QLabel* closedText() const { return m_closed; }
    QLabel* remotesText() const { return m_remotes; }
    QStringList adapterProblemTexts() const;

    // For the cards.
    void change(const QString& surfaceId, const std::function<Doc(const Doc&)>& edit, bool removal = false);
    qint64 now() const { return m_clock(); }
    const std::function<void(bool)>& suspender() const { return m_suspend; }
    // The library's catalogue, made once for every card.
    std::shared_ptr<const std::vector<control::CatalogueItem>> catalogue();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onSlot(const LibrarySlot& slot);
    void onHub(const control::HubState& state);
    void showRemotes();
    void placeCards();
    QCoro::Task<void> loadPorts();
    void updateCards();

    CurrentLibrary& m_current;
    Subscription m_slotSub;
    Subscription m_hubSub;
    HubView m_hub;
    Doc m_lib;
    std::vector<control::Problem> m_problems;
    std::shared_ptr<const std::vector<control::CatalogueItem>> m_catalogue;
    List<Scene> m_catalogueScenes;
    List<Playlist> m_cataloguePlaylists;
    List<Pad> m_catalogueBoard;
    std::optional<control::RemoteInfo> m_remote;
    int m_clients = 0;
    std::optional<control::LastPress> m_lastPress;
    QStringList m_ports;
    quint64 m_portsGen = 0;
    std::function<void(bool)> m_suspend;
    std::function<qint64()> m_clock;

    QLabel* m_closed = nullptr;
    QWidget* m_open = nullptr;
    QWidget* m_flow = nullptr; // the cards, in as many columns as fit
    QList<QPushButton*> m_add;
    QLabel* m_remotes = nullptr;
    QVBoxLayout* m_problemLines = nullptr;
    std::vector<QString> m_order; // card ids in library order
    std::map<QString, SurfaceCard*> m_cards;
    std::optional<int> m_focusAfterRemoval; // the removed card's place
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn
