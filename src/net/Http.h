// One HTTP request with a deadline and a cap on the answer's size, answered on the main thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

namespace gridmoor::net {

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // The whole exchange must end within this many seconds of the injected clock.
    double timeoutSeconds = 20;
    // An answer larger than this fails as a transport error, so a broken or hostile server
    // cannot exhaust memory.
    qint64 maxBodyBytes = 1 << 20;
    // Ask for a fresh answer, never one from a local cache.
    bool ignoreCache = true;
    // Whether a redirect within the origin (scheme, host and port) is followed. A redirect to
    // another origin never is; a redirect not followed fails as a transport error.
    bool followRedirects = true;
};

struct HttpReply {
    // The HTTP status; 0 when there was no HTTP answer (transport error, not HTTP).
    int status = 0;
    QByteArray body;
    // Why the exchange failed below HTTP; empty when an answer arrived.
    QString transportError;

    bool ok() const { return transportError.isEmpty(); }
};

// Sends `request` and calls `done` exactly once, later, on the main thread; never after
// `shutdown` (Manager.h) has abandoned it. However the exchange ends, its reply is aborted and its
// connection closed at once.
void send(const HttpRequest& request, std::function<void(HttpReply)> done);

// Requests still in flight, for tests that must not leave one behind.
int inFlight();

}  // namespace gridmoor::net
