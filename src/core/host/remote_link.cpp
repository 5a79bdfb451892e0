/*
 * Runs a RemoteServer on a thread of its own and carries calls over to it. listen() and
 * stopThread() block until the server has run their call, while send() posts and returns. The
 * server fills in m_state, which is read here without asking its thread. It is built on the
 * caller's thread, works on the link's and comes back through shutdown(), so that it can be
 * destroyed here.
 */
#include "host/remote_link.h"

#include "host/remote_server.h"

#include <QMetaObject>

namespace vorn {

RemoteLink::RemoteLink(HostEvents& events, Options options)
    : m_events(events), m_options(std::move(options)),
      m_server(std::make_unique<remote::RemoteServer>(m_events, m_state, m_options.clock)) {
    m_thread.setObjectName(QStringLiteral("remote link"));
    m_server->moveToThread(&m_thread);
}

RemoteLink::~RemoteLink() {
    if (m_thread.isRunning()) {
        // Cleared first, so a send() that starts after this is dropped instead of queued.
        m_serving = false;
        stopThread();
    }
    m_server.reset();
}

void RemoteLink::stopThread() {
    // The server goes back to this thread closed, and its thread ends.
    QThread* home = QThread::currentThread();
    // Must not run on the link's thread, where the blocking call would wait for itself. quit()
    // comes after it because an event loop that has ended would never run the shutdown.
    QMetaObject::invokeMethod(
        m_server.get(), [server = m_server.get(), home] { server->shutdown(home); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool RemoteLink::listen() {
    if (m_tried)
        return m_serving;
    m_tried = true;
    m_thread.start();
    bool bound = false;
    QMetaObject::invokeMethod(
        m_server.get(),
        [this, &bound] { bound = m_server->listen(m_options.firstPort, m_options.lastPort); },
        Qt::BlockingQueuedConnection);
    // stopThread() brings the server home and ends its thread, so no second bind could be posted
    // there; m_tried rules one out.
    if (!bound) {
        m_problem = QStringLiteral("no free port from %1 to %2").arg(m_options.firstPort).arg(m_options.lastPort);
        stopThread();
        return false;
    }
    m_serving = true;
    return true;
}

std::optional<int> RemoteLink::port() const {
    const int p = m_state.port;
    return p > 0 ? std::optional<int>(p) : std::nullopt;
}

QString RemoteLink::problem() const { return m_problem; }

HostResult RemoteLink::info() const {
    if (!m_problem.isEmpty())
        return HostResult::failure(m_problem);
    json::object answer;
    answer["port"] = std::int64_t(m_state.port);
    return HostResult(std::move(answer));
}

void RemoteLink::send(std::optional<std::uint64_t> client, QByteArray text) {
    if (!m_serving)
        return;
    QMetaObject::invokeMethod(
        m_server.get(), [server = m_server.get(), client, text = std::move(text)] { server->send(client, text); },
        Qt::QueuedConnection);
}

void registerRemoteCommands(HostCommandLayer& layer, RemoteLink& link) {
    layer.registerCommand("remote_info", [&link](const json::object&) { return link.info(); });
    layer.registerCommand("remote_send", [&link](const json::object& args) {
        std::optional<std::uint64_t> client;
        // 7 and 0 pass, -1 and 1.5 fail; null or no client leaves the id empty, which means
        // everyone.
        if (const json::value* c = args.if_contains("client"); c && !c->is_null()) {
            if (c->is_int64() && c->get_int64() >= 0)
                client = std::uint64_t(c->get_int64());
            else if (c->is_uint64())
                client = c->get_uint64();
            else
                return HostResult::failure(QStringLiteral("remote_send: client must be an integer or null"));
        }
        const json::value* text = args.if_contains("text");
        if (!text || !text->is_string())
            return HostResult::failure(QStringLiteral("remote_send: text must be a text"));
        const json::string& s = text->get_string();
        // The bytes are copied, since the link's thread uses them after this call returns. Success
        // says the text was taken, not that a client got it.
        link.send(client, QByteArray(s.data(), qsizetype(s.size())));
        return HostResult(json::value(nullptr));
    });
}

} // namespace vorn
