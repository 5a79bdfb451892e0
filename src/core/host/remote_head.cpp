/*
 * Finds the end of an HTTP request head and judges the head by its request line, Host and Origin.
 * checkRequestHead has readHead split the bytes into a Head of views, then tests those in turn. No
 * bytes are copied into the Head, so the caller's buffer must stay alive and unchanged during the
 * check. requestHeadSize comes first, as readHead needs a line end after every line.
 */
#include "host/remote_head.h"

#include "host/remote_limits.h"

#include <vector>

namespace vorn::remote {

namespace {

constexpr QByteArrayView kLineEnd("\r\n");
constexpr QByteArrayView kHeadEnd("\r\n\r\n");

QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

// Bytes from 128 up fail whether char is signed (negative, so below the space) or unsigned.
bool isToken(QByteArrayView s) {
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (c <= ' ' || c >= 127 || c == ':')
            return false;
    return true;
}

// Hosts and origins are lists so that a repeated header shows up as a count above one.
struct Head {
    QByteArrayView method;
    QByteArrayView target;
    std::vector<QByteArrayView> hosts;
    std::vector<QByteArrayView> origins;
};

// Reads the request line and the headers the checks need; false when the
// head is not a request.
bool readHead(QByteArrayView head, Head& out) {
    // With one line end kept, the last header is still terminated and the loop never meets the
    // blank line, which would fail as nameless.
    if (head.endsWith(kHeadEnd))
        head.chop(kHeadEnd.size() - kLineEnd.size()); // keep one line end
    bool first = true;
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf(kLineEnd);
        if (end < 0)
            return false;
        const QByteArrayView line = head.first(end);
        head = head.sliced(end + kLineEnd.size());
        if (first) {
            first = false;
            // For "GET / HTTP/1.1" a is 3 and b is 5, so the target is the one byte at 4. An empty
            // target or a third space fails.
            const qsizetype a = line.indexOf(' ');
            const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
            if (a <= 0 || b <= a + 1 || line.indexOf(' ', b + 1) >= 0)
                return false;
            out.method = line.first(a);
            out.target = line.sliced(a + 1, b - a - 1);
            if (!line.sliced(b + 1).startsWith("HTTP/") || !isToken(out.method))
                return false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return false; // folded or nameless lines included
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        // Both origin names fill one list, so a request carrying one of each counts as two and is
        // refused.
        if (name == "host")
            out.hosts.push_back(value);
        else if (name == "origin" || name == "sec-websocket-origin")
            out.origins.push_back(value);
    }
    return !first;
}

bool isOwnHost(QByteArrayView host, int port) {
    const QByteArray suffix = ':' + QByteArray::number(port);
    return host.compare(QByteArray("127.0.0.1" + suffix), Qt::CaseInsensitive) == 0
        || host.compare(QByteArray("localhost" + suffix), Qt::CaseInsensitive) == 0;
}

bool isOwnOrigin(QByteArrayView origin, int port) {
    const QByteArray suffix = ':' + QByteArray::number(port);
    return origin == QByteArray("http://127.0.0.1" + suffix) || origin == QByteArray("http://localhost" + suffix);
}

} // namespace

// A complete head has at least four bytes, so 0 cannot stand for a finished one.
qsizetype requestHeadSize(QByteArrayView received) {
    const qsizetype end = received.indexOf(kHeadEnd);
    return end < 0 ? 0 : end + kHeadEnd.size();
}

// A missing Host is refused like a foreign one. The order decides the answer: a foreign Host
// asking for "/x" gets 403, not 404.
int checkRequestHead(QByteArrayView head, int port) {
    Head h;
    if (!readHead(head, h))
        return kStatusBadRequest;
    if (h.hosts.size() != 1 || !isOwnHost(h.hosts.front(), port))
        return kStatusForbidden;
    if (h.origins.size() > 1 || (h.origins.size() == 1 && !isOwnOrigin(h.origins.front(), port)))
        return kStatusForbidden;
    const qsizetype query = h.target.indexOf('?');
    const QByteArrayView path = query < 0 ? h.target : h.target.first(query);
    if (h.method != "GET" || path != "/")
        return kStatusNotFound;
    return 0;
}

QByteArray refusalResponse(int status) {
    const char* reason = status == kStatusForbidden ? "Forbidden"
                         : status == kStatusNotFound ? "Not Found"
                                                     : "Bad Request";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace vorn::remote
