#pragma once

// The link's own reading of a connection's HTTP request head, before the
// WebSocket layer completes the handshake. Only button-deck software on this
// computer is served, never a web page:
// - the Host must be "127.0.0.1:PORT" or "localhost:PORT" (any case, PORT the
//   listening port), which stops DNS rebinding;
// - no Origin is accepted (deck software sends none), but for the link's own
//   "http://127.0.0.1:PORT" and "http://localhost:PORT", which some client
//   libraries send and no page can have;
// - only a GET of "/" is served (a query is ignored).
// Pure functions, called on the link's thread.

#include <QByteArray>
#include <QByteArrayView>

namespace vorn::remote {

// The size of the request head at the start of what a connection sent, its
// blank line included; 0 while the head is not complete.
qsizetype requestHeadSize(QByteArrayView received);

// For a whole head and the listening port: 0 to hand the connection to the
// WebSocket layer, else the HTTP status to refuse it with (400, 403, 404).
int checkRequestHead(QByteArrayView head, int port);

// The whole answer that refuses a request with that status.
QByteArray refusalResponse(int status);

} // namespace vorn::remote
