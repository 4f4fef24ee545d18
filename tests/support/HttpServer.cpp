// The loopback HTTP server for tests.
#include "support/HttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace gridmoor::testing {
namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        // Other codes still need some text in the status line; HTTP clients go by the number.
        default:
            return "Status";
    }
}

// Parses one request from the front of `buffer` when it is complete; removes it from the buffer.
bool takeRequest(QByteArray& buffer, HttpServer::Request& request) {
    // Returns false and leaves `buffer` as it was until the blank line after the headers and the
    // whole body are in. `request` may be partly filled by then, so it counts only when the result
    // is true.
    qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // value() gives an empty array for a missing part, so a malformed request line ends up with an
    // empty path instead of an access out of range.
    QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    // Drops the query, so "/list?page=2" is matched and recorded as "/list".
    request.path = first.value(1).split('?').value(0);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        QByteArray name = lines[i].left(colon).trimmed().toLower();
        QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.insert(name, value);
        if (name == "content-length") length = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a Content-Length of 10,
    // the request is complete at 74 bytes; anything after that stays in the buffer.
    if (buffer.size() < headEnd + 4 + length) return false;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return true;
}

}  // namespace

HttpServer::HttpServer() : server(std::make_unique<QTcpServer>()) {
    // Port 0 lets the system choose a free one, which port() and base() then report.
    server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                     [this] { onConnection(); });
}

HttpServer::~HttpServer() {
    for (auto& [socket, buffer] : buffers) {
        // Its signals are cut first: abort() emits disconnected, whose handler would erase the
        // entry from `buffers` while this loop is walking the map.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
}

QString HttpServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

quint16 HttpServer::port() const {
    return server->serverPort();
}

void HttpServer::route(const QByteArray& path, Response response) {
    // The response is captured by value and given out again for each request. Routing a path a
    // second time replaces its earlier handler.
    routes[path] = [response](const Request&) { return response; };
}

void HttpServer::route(const QByteArray& path, Handler handler) {
    routes[path] = std::move(handler);
}

std::vector<HttpServer::Request> HttpServer::requestsFor(const QByteArray& path) const {
    std::vector<Request> matching;
    for (const Request& request : received)
        if (request.path == path) matching.push_back(request);
    return matching;
}

// Listening briefly makes the system pick a free port. Nothing reserves it after the close, so it
// is best used at once.
quint16 HttpServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void HttpServer::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        buffers[socket] = {};
        QObject::connect(socket, &QTcpSocket::readyRead, server.get(),
                         [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, server.get(), [this, socket] {
            // Dropping the entry is what lowers openConnections(). The socket is still emitting
            // this signal, hence deleteLater rather than delete.
            buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadable(QTcpSocket* socket) {
    auto found = buffers.find(socket);
    if (found == buffers.end()) return;
    // A request may arrive in pieces, so the bytes gather here until takeRequest finds a whole
    // one.
    found->second += socket->readAll();
    Request request;
    if (!takeRequest(found->second, request)) return;
    // Recorded before the reply, so requests that are stalled, hung up on or answered 404 can be
    // inspected as well.
    received.push_back(request);
    respond(socket, request);
}

void HttpServer::respond(QTcpSocket* socket, const Request& request) {
    auto route = routes.find(request.path);
    Response response = route == routes.end() ? answer(404, "not found") : route->second(request);
    switch (response.behaviour) {
        case Behaviour::stall:
            // The socket and its buffer stay, so the connection counts as open until the client
            // closes it or the server is destroyed.
            return;
        case Behaviour::hangUp:
            socket->disconnectFromHost();
            return;
        case Behaviour::endless: {
            // Without a Content-Length the body lasts until the connection closes, so the client
            // cannot tell where it would end.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: "
                "close\r\n\r\n");
            // A steady stream that never ends, paced so the client's side is what stops it.
            auto* pace = new QTimer(socket);
            // Every 2 ms another 64 KiB of spaces is added, but only while less than 256 KiB is
            // unsent, which keeps the queue below 320 KiB when the client reads slowly. The timer
            // is the socket's child and ends with it.
            QObject::connect(pace, &QTimer::timeout, socket, [socket] {
                if (socket->bytesToWrite() < 256 * 1024) socket->write(QByteArray(64 * 1024, ' '));
            });
            pace->start(2);
            return;
        }
        case Behaviour::answer:
            break;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) +
        "\r\nContent-Type: " + response.contentType +
        "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
        (response.location.isEmpty() ? QByteArray() : "\r\nLocation: " + response.location) +
        "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    // Closes only after the bytes still waiting have been written, so the response is not cut
    // short.
    socket->disconnectFromHost();
}

}  // namespace gridmoor::testing
