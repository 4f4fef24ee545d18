// One request on its way to a web server: the host looked up off Qt's threads and each of its
// addresses tried in turn, the request sent by address under the host's own name, redirects
// followed only within the origin, and the reply ended for good when its owner is done.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QNetworkReply;

namespace gridmoor::net {

class Lookup;

struct WireRequest {
    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool ignoreCache = true;
    // Whether a redirect within the origin (scheme, host and port) is followed; one to another
    // origin never is.
    bool followRedirects = true;
};

class Wire final : public std::enable_shared_from_this<Wire> {
  public:
    // Body bytes of the answer wait in the reply; never called for a redirect.
    using Readable = std::function<void(QNetworkReply& reply)>;
    // The exchange is over: with an empty `failure` the answer's reply (`reply()`) has finished;
    // otherwise no answer came (no address, a redirect not followed). Called at most once.
    using Finished = std::function<void(const QString& failure)>;

    // Most redirects followed for one request.
    static constexpr int maxRedirects = 5;

    Wire(WireRequest request, Readable readable, Finished finished);
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    void start();
    // Ends the exchange at once: the lookup is abandoned and the reply aborted, so that its
    // connection closes, and deleted later. No handler runs after.
    void close();
    // The reply in use; null before the request is sent and after `close`.
    QNetworkReply* reply() const { return reply_; }

  private:
    void resolved(std::vector<QHostAddress> addresses, const QString& error);
    void send();
    void headersArrived();
    void readable();
    void ended();
    void redirect();
    void drop();
    void fail(const QString& why);

    WireRequest request_;
    Readable readable_;
    Finished finished_;
    std::unique_ptr<Lookup> lookup_;
    // Empty when the URL names an address already.
    std::vector<QHostAddress> addresses_;
    std::size_t address_ = 0;
    QNetworkReply* reply_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
    int redirects_ = 0;
    // The reply is a redirect, handled once the reply's own signal has returned.
    bool redirecting_ = false;
};

}  // namespace gridmoor::net
