#pragma once

// Quitting from outside goes the way of the "Quit" action. SIGTERM and SIGINT
// (a logout, a service manager, Ctrl+C) call the quit function on the GUI
// thread, so the program's end runs as usual: imports stop and the pending
// save is written. A second signal while quitting ends the program at once
// (the handler is taken back after the first). On Windows the end of the
// session does the same, and since the system may end the program as soon as
// it has answered, `sessionEnding` runs first, right inside that message.
//
// Threading: made, used and destroyed on the GUI thread, where the functions
// are called. The signal handler only writes a byte to a socket (no Qt, no
// locks, no allocation); a socket notifier reads it on the GUI thread.

#include <QObject>

#include <functional>
#include <memory>

namespace vorn {

class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void()> quit, std::function<void()> sessionEnding = {},
                         QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether the signals are caught: one QuitSignals at a time can.
    bool active() const { return m_active; }

private:
    struct Native;
    void onSignal();

    std::function<void()> m_quit;
    std::function<void()> m_sessionEnding;
    std::unique_ptr<Native> m_native;
    bool m_active = false;
};

} // namespace vorn
