/*
 * Turns the system's request to end into a call of the quit function. On Unix the signal handler
 * finds one end of a socket pair through a global and writes a byte; a notifier on the other end
 * wakes the event loop, which runs onSignal(). On Windows a native event filter sees the session
 * messages and calls onSignal() itself. On other platforms nothing is installed and active() stays
 * false. The object has to live for as long as quitting should be caught, since its destructor
 * undoes the installation.
 */
#include "platform/quit_signals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>

#include <windows.h>
#endif

namespace vorn {

#ifdef Q_OS_UNIX

namespace {

// The socket the handler writes to, or -1. Lock-free, so the handler may read it.
std::atomic<int> g_signalSocket{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onQuitSignal(int signal) {
    // write() may change errno, and the handler can interrupt code that is about to read it, so
    // the old value is put back at the end.
    const int saved = errno;
    const char byte = char(signal);
    if (const int fd = g_signalSocket.load(std::memory_order_relaxed); fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1); // a full socket already has a quit in it
    }
    errno = saved;
}

// Both ends need this: the handler must not wait on a full socket, and the loop in onSignal() ends
// only because read() fails on an empty one. Close-on-exec keeps the pair out of programs started
// from here.
bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};

} // namespace

struct QuitSignals::Native {
    int fds[2] = {-1, -1}; // read, write
    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[std::size(kSignals)] = {};

    ~Native() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
};

QuitSignals::QuitSignals(std::function<void()> quit, std::function<void()> sessionEnding, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)), m_sessionEnding(std::move(sessionEnding)),
      m_native(std::make_unique<Native>()) {
    auto& n = *m_native;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, n.fds) != 0 || !nonBlocking(n.fds[0]) || !nonBlocking(n.fds[1]))
        return;
    int none = -1;
    // Takes the global only while it holds -1. A second object stops here with m_active false, so
    // its destructor leaves the first one's handlers alone.
    if (!g_signalSocket.compare_exchange_strong(none, n.fds[1]))
        return; // another one catches them
    n.notifier = new QSocketNotifier(n.fds[0], QSocketNotifier::Read, this);
    connect(n.notifier, &QSocketNotifier::activated, this, [this] { onSignal(); });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume. SA_RESETHAND works per signal: after one
    // SIGTERM the next has its default effect, while a first SIGINT is still caught.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // Installed last, when the socket is published and the notifier listens, so a signal arriving
    // at once already has its way through.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &n.previous[i]);
    m_active = true;
}

QuitSignals::~QuitSignals() {
    if (!m_active)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &m_native->previous[i], nullptr);
    g_signalSocket.store(-1);
    // As a child it would otherwise live until ~QObject, which runs after m_native has closed the
    // descriptors.
    delete m_native->notifier; // before its socket is closed
}

void QuitSignals::onSignal() {
    char drained[16];
    // Empties the socket so that the notifier does not fire again for old bytes; signals that
    // arrived together give one quit.
    while (::read(m_native->fds[0], drained, sizeof drained) > 0) {
    }
    if (m_quit)
        m_quit();
}

#elif defined(Q_OS_WIN)

// The end of the session: Windows may end the program once WM_ENDSESSION is
// answered, so the pending work is done before answering.
struct QuitSignals::Native final : QAbstractNativeEventFilter {
    QuitSignals* owner = nullptr;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        // The type tells what `message` points to; the cast below relies on it.
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            *result = TRUE; // nothing to ask the user: the library saves itself
            return true;
        }
        // wParam is zero when the end of the session was called off, and the program then carries
        // on.
        if (msg->message == WM_ENDSESSION && msg->wParam) {
            if (owner->m_sessionEnding)
                owner->m_sessionEnding();
            owner->onSignal();
            *result = 0;
            return true;
        }
        return false;
    }
};

QuitSignals::QuitSignals(std::function<void()> quit, std::function<void()> sessionEnding, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)), m_sessionEnding(std::move(sessionEnding)),
      m_native(std::make_unique<Native>()) {
    m_native->owner = this;
    QCoreApplication::instance()->installNativeEventFilter(m_native.get());
    m_active = true;
}

QuitSignals::~QuitSignals() {
    // The application may be gone by now; if not, the filter must leave it before m_native is
    // freed.
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_native.get());
}

void QuitSignals::onSignal() {
    if (m_quit)
        m_quit();
}

#else

struct QuitSignals::Native {};

QuitSignals::QuitSignals(std::function<void()> quit, std::function<void()> sessionEnding, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)), m_sessionEnding(std::move(sessionEnding)) {}

QuitSignals::~QuitSignals() = default;

void QuitSignals::onSignal() {
    if (m_quit)
        m_quit();
}

#endif

} // namespace vorn
