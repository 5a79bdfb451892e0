/*
 * Browser starts the process, learns the debugging port from its stderr, and asks it over HTTP for
 * a new page, whose WebSocket address a Tab then connects to. Everything a connected Tab does goes
 * through call(), which numbers a request, sends it and runs the event loop until the reply with
 * that number is stored. Calls thus look blocking, though other Qt events are handled while they
 * wait. start() must have succeeded before newTab(), because the port is 0 until then.
 */
#pragma once

// Headless Chromium driven over the DevTools protocol, for the tests of the
// relay's listening page: a fresh profile, no GPU, no background traffic;
// tabs opened on an address, script evaluated in them, real mouse clicks.

#include "support/event_loop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <map>
#include <memory>

namespace vorn::test {

class Browser {
public:
    class Tab {
    public:
        explicit Tab(const QUrl& debugger) {
            // Messages without an id are events, not replies, and are dropped. The handler holds
            // this, so a Tab has to stay at one address; newTab() makes it on the heap.
            QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
                const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                if (m.contains(QStringLiteral("id")))
                    m_replies[m.value(QStringLiteral("id")).toInt()] = m;
            });
            // The debugger takes sockets only from origins it was told of.
            QNetworkRequest request(debugger);
            request.setRawHeader("Origin", "http://127.0.0.1");
            m_socket.open(request);
            if (!runUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000))
                qWarning("the browser's debugger refused the tab: %s", qPrintable(m_socket.errorString()));
        }
        bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
        // Waits for the reply with its own id, so replies may come in any order. A timeout and a
        // reply without a result, such as a protocol error, both give an empty object.
        QJsonObject call(const QString& method, const QJsonObject& params = {}, int ms = 10000) {
            const int id = ++m_next;
            m_socket.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                                          {QStringLiteral("params"), params}})
                    .toJson(QJsonDocument::Compact)));
            if (!runUntil([&] { return m_replies.count(id) > 0; }, ms))
                return {};
            return m_replies.at(id).value(QStringLiteral("result")).toObject();
        }
        // The value of a script expression (awaited when it is a promise).
        QJsonValue evaluate(const QString& expression) {
            // The reply nests twice: call() takes off the outer result, and the inner one holds
            // the value. returnByValue brings arrays and objects as JSON, which click() relies on,
            // rather than as a handle to something in the page.
            const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
                                       {{QStringLiteral("expression"), expression},
                                        {QStringLiteral("returnByValue"), true},
                                        {QStringLiteral("awaitPromise"), true}});
            return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
        }
        // A real press and release of the left button on the element's middle.
        bool click(const QString& elementId) {
            // Client rectangles and mouse events share viewport coordinates: a button at x 10 and
            // 100 wide is pressed at 60. The element has to be in view, since nothing scrolls to
            // it. For an unknown id the script throws, no array of two comes back and the click
            // returns false.
            const QJsonArray at = evaluate(QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                          ".getBoundingClientRect(); return [r.x + r.width / 2, "
                                                          "r.y + r.height / 2]; })()")
                                               .arg(elementId))
                                      .toArray();
            if (at.size() != 2)
                return false;
            for (const char* type : {"mousePressed", "mouseReleased"})
                call(QStringLiteral("Input.dispatchMouseEvent"),
                     {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("x"), at[0]},
                      {QStringLiteral("y"), at[1]}, {QStringLiteral("button"), QStringLiteral("left")},
                      {QStringLiteral("clickCount"), 1}});
            return true;
        }
        bool open(const QUrl& url, const QString& initScript = {}) {
            call(QStringLiteral("Page.enable"));
            call(QStringLiteral("Runtime.enable"));
            // Registered before navigating, because the script runs only in documents created
            // afterwards, ahead of their own scripts.
            if (!initScript.isEmpty())
                call(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"), {{QStringLiteral("source"), initScript}});
            call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
            return runUntil([&] { return evaluate(QStringLiteral("document.readyState")).toString() == u"complete"; },
                            10000);
        }

    private:
        QWebSocket m_socket;
        int m_next = 0;
        std::map<int, QJsonObject> m_replies;
    };

    bool start() {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets Chromium pick a free one, so browsers started side by side don't collide.
        // The allowed origin has to equal the Origin header a Tab sends.
        m_process.start(QStringLiteral("chromium"),
                        {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                         QStringLiteral("--disable-quic"), QStringLiteral("--remote-allow-origins=http://127.0.0.1"),
                         QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("--remote-debugging-port=0"),
                         QStringLiteral("about:blank")});
        if (!m_process.waitForStarted(30000))
            return false;
        // Stderr comes in pieces, so it is gathered and matched as a whole. The slash after the
        // digits keeps out a cut number: with the port read as far as 41 nothing matches, and once
        // "235/" follows it is 41235.
        QByteArray err;
        const QRegularExpression listening(QStringLiteral("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"));
        return runUntil(
            [&] {
                err += m_process.readAllStandardError();
                const auto m = listening.match(QString::fromUtf8(err));
                if (m.hasMatch())
                    m_port = quint16(m.captured(1).toUInt());
                return m_port != 0;
            },
            30000);
    }
    ~Browser() {
        // The process should be gone before its profile directory is deleted. Members go in
        // reverse order, so m_profile, declared before m_process, is removed after it.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // A new tab's debugger address.
    std::unique_ptr<Tab> newTab() {
        const QByteArray reply = get("/json/new?about:blank", "PUT");
        const QJsonObject target = QJsonDocument::fromJson(reply).object();
        const QString ws = target.value(QStringLiteral("webSocketDebuggerUrl")).toString();
        if (ws.isEmpty())
            return nullptr;
        auto tab = std::make_unique<Tab>(QUrl(ws));
        return tab->connected() ? std::move(tab) : nullptr;
    }

private:
    QByteArray get(const QByteArray& path, const QByteArray& method) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        if (!s.waitForConnected(5000))
            return {};
        s.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
                + "\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // The request asks the server to hang up after the reply, which ends this loop at once;
        // otherwise 5 seconds of silence do.
        while (s.waitForReadyRead(5000))
            reply += s.readAll();
        return reply.mid(reply.indexOf("\r\n\r\n") + 4);
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace vorn::test
