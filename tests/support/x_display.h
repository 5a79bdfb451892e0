#pragma once

// An X server of a test's own (Xvfb, which picks a free display and tells it
// through -displayfd) and a client that fakes keys on it through XTEST, so
// shortcut tests and benchmarks need no desktop. Linux only.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::test {

class XDisplay {
public:
    XDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // Quiet: Xvfb speaks of its fonts and keymaps on every start.
            if (std::freopen("/dev/null", "w", stderr) == nullptr)
                _exit(127);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~XDisplay() { kill(); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Empty when no Xvfb could be started (the test then skips).
    const std::string& name() const { return m_name; }
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // Runs a command with DISPLAY set to this server; true when it succeeded.
    bool run(const std::string& command) const {
        return std::system(("DISPLAY=" + m_name + " " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Keys pressed on a display as if typed, by X keycode (evdev code + 8).
class XKeys {
public:
    static constexpr xcb_keycode_t kControl = 37, kShift = 50, kAlt = 64, kSuper = 133, kCapsLock = 66,
                                   kNumLock = 77;

    explicit XKeys(const std::string& display) : m_conn(xcb_connect(display.c_str(), nullptr)) {}
    ~XKeys() { xcb_disconnect(m_conn); }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    bool ok() const { return xcb_connection_has_error(m_conn) == 0; }
    xcb_connection_t* connection() const { return m_conn; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root; }

    void down(xcb_keycode_t key) { fake(XCB_KEY_PRESS, key); }
    void up(xcb_keycode_t key) { fake(XCB_KEY_RELEASE, key); }
    // Holds the modifiers, taps the key, lets go in reverse order.
    void chord(const std::vector<xcb_keycode_t>& modifiers, xcb_keycode_t key) {
        for (const auto m : modifiers)
            down(m);
        down(key);
        up(key);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            up(*it);
        sync();
    }
    void tap(xcb_keycode_t key) { chord({}, key); }
    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

private:
    void fake(uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(m_conn, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_connection_t* m_conn;
};

} // namespace vorn::test
