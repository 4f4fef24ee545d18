// A real HTTP/1.1 server on the loopback for tests: routes answer fixed or computed responses,
// or misbehave on purpose (stall, never end), and every request is kept for inspection.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace gridmoor::testing {

class HttpServer {
  public:
    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    enum class Behaviour {
        answer,   // send status, headers and body, then close
        stall,    // read the request and never answer
        endless,  // send a 200 header and then body bytes for as long as the client reads
        hangUp,   // close the connection without a word
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Behaviour behaviour = Behaviour::answer;
        // Sent as the Location header when not empty.
        QByteArray location;
    };

    using Handler = std::function<Response(const Request&)>;

    static Response answer(int status, QByteArray body) {
        Response response;
        response.status = status;
        response.body = std::move(body);
        return response;
    }
    static Response redirect(int status, QByteArray location) {
        Response response = answer(status, "moved");
        response.location = std::move(location);
        return response;
    }
    static Response misbehave(Behaviour behaviour) {
        Response response;
        response.behaviour = behaviour;
        return response;
    }

    // Listens on 127.0.0.1 at a free port. Needs a QCoreApplication; serves from its event loop.
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash.
    QString base() const;
    quint16 port() const;

    // Answers requests for `path` (exact, without the query). Unrouted paths answer 404.
    void route(const QByteArray& path, Response response);
    void route(const QByteArray& path, Handler handler);

    // Every complete request received so far, in order of arrival.
    const std::vector<Request>& requests() const { return received; }
    std::vector<Request> requestsFor(const QByteArray& path) const;
    // Connections the server holds open now: a client that is done with one closes it.
    std::size_t openConnections() const { return buffers.size(); }

    // A loopback port where nothing listens, for "connection refused".
    static quint16 closedPort();

  private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);

    std::unique_ptr<QTcpServer> server;
    std::map<QByteArray, Handler> routes;
    std::map<QTcpSocket*, QByteArray> buffers;
    std::vector<Request> received;
};

}  // namespace gridmoor::testing
