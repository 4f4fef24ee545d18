// Requests sent by address with the host's name kept in the Host header and the TLS peer name:
// Qt is never asked to look a name up, so none of its lookups can outlive the application.
#include "net/Wire.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "net/Manager.h"
#include "net/Resolver.h"

namespace gridmoor::net {
namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int statusOf(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const int port = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(port) == b.port(port);
}

// Failures of the connection itself, before any of the request could have been read: the next
// address may still answer.
bool noConnection(const QNetworkReply& reply) {
    return statusOf(reply) == 0 && (reply.error() == QNetworkReply::ConnectionRefusedError ||
                                    reply.error() == QNetworkReply::UnknownNetworkError);
}

// The name and port as the URL gives them, for the Host header.
QByteArray authority(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() != -1) host += ':' + QByteArray::number(url.port());
    return host;
}

}  // namespace

Wire::Wire(WireRequest request, Readable readable, Finished finished)
    : request_(std::move(request)),
      readable_(std::move(readable)),
      finished_(std::move(finished)) {}

Wire::~Wire() {
    close();
}

void Wire::start() {
    const QString scheme = request_.url.scheme();
    if (!request_.url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        request_.url.host().isEmpty()) {
        std::weak_ptr<Wire> weak = weak_from_this();
        const QString why = QStringLiteral("%1 is not an http or https address")
                                .arg(request_.url.toString(QUrl::RemoveUserInfo));
        QMetaObject::invokeMethod(
            &mailbox(),
            [weak, why] {
                if (auto self = weak.lock()) self->fail(why);
            },
            Qt::QueuedConnection);
        return;
    }
    if (QHostAddress().setAddress(request_.url.host())) return send();
    std::weak_ptr<Wire> weak = weak_from_this();
    lookup_ = lookUp(request_.url.host(QUrl::FullyEncoded), mailbox(), [weak](Resolution found) {
        if (auto self = weak.lock()) self->resolved(std::move(found.addresses), found.error);
    });
}

void Wire::resolved(std::vector<QHostAddress> addresses, const QString& error) {
    lookup_.reset();
    if (addresses.empty()) {
        return fail(
            QStringLiteral("could not find the address of %1: %2").arg(request_.url.host(), error));
    }
    addresses_ = std::move(addresses);
    address_ = 0;
    send();
}

void Wire::send() {
    QUrl target = request_.url;
    QNetworkRequest wire;
    if (!addresses_.empty()) {
        target.setHost(addresses_[address_].toString());
        wire.setRawHeader("Host", authority(request_.url));
        wire.setPeerVerifyName(request_.url.host(QUrl::FullyEncoded));
    }
    wire.setUrl(target);
    // Redirects are this class's to judge, against the origin as named.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 names the address, not the host, as the request's authority.
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request_.ignoreCache) neverCached(wire);
    for (const auto& [name, value] : request_.headers)
        wire.setRawHeader(name, value);

    reply_ = manager().sendCustomRequest(wire, request_.method, request_.body);
    redirecting_ = false;
    std::weak_ptr<Wire> weak = weak_from_this();
    const auto on = [weak](void (Wire::*step)()) {
        return [weak, step] {
            if (auto self = weak.lock()) ((*self).*step)();
        };
    };
    connections_ = {
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_,
                         on(&Wire::headersArrived)),
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, on(&Wire::readable)),
        QObject::connect(reply_, &QNetworkReply::finished, reply_, on(&Wire::ended)),
    };
}

void Wire::headersArrived() {
    if (redirecting_ || !isRedirect(statusOf(*reply_)) || !reply_->hasRawHeader("Location")) return;
    redirecting_ = true;
    // Not from inside the reply's own signal: the network thread may still be handing it data.
    std::weak_ptr<Wire> weak = weak_from_this();
    QMetaObject::invokeMethod(
        &mailbox(),
        [weak] {
            if (auto self = weak.lock()) self->redirect();
        },
        Qt::QueuedConnection);
}

void Wire::readable() {
    if (redirecting_) return;
    headersArrived();
    if (redirecting_ || !readable_) return;
    // A copy: the owner may close this exchange from inside.
    const Readable call = readable_;
    call(*reply_);
}

void Wire::ended() {
    headersArrived();
    if (redirecting_) return;
    if (!addresses_.empty() && address_ + 1 < addresses_.size() && noConnection(*reply_)) {
        drop();
        ++address_;
        return send();
    }
    auto call = std::exchange(finished_, nullptr);
    if (call) call({});
}

void Wire::redirect() {
    if (!reply_ || !redirecting_) return;
    const int status = statusOf(*reply_);
    const QUrl target =
        request_.url.resolved(QUrl::fromEncoded(reply_->rawHeader("Location"), QUrl::StrictMode));
    drop();
    const QString shown = target.toString(QUrl::RemoveUserInfo);
    if (!request_.followRedirects) {
        return fail(
            QStringLiteral("the server answered %1, a redirect to %2, which is not followed")
                .arg(status)
                .arg(shown));
    }
    if (!target.isValid() || !sameOrigin(target, request_.url)) {
        return fail(
            QStringLiteral("the server redirected to %1, another site, which is not followed")
                .arg(shown));
    }
    if (++redirects_ > maxRedirects)
        return fail(QStringLiteral("the server redirected more than %1 times").arg(maxRedirects));
    // As browsers do: these three turn a request with a body into a plain GET.
    if ((status == 301 || status == 302 || status == 303) && request_.method != "GET" &&
        request_.method != "HEAD") {
        request_.method = "GET";
        request_.body.clear();
        std::erase_if(request_.headers, [](const auto& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    request_.url = target;
    send();
}

void Wire::drop() {
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    redirecting_ = false;
    if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
        // Only this class's connections are gone: Qt's own, which carry the abort to the network
        // thread and close the connection there, stay.
        reply->abort();
        reply->deleteLater();
    }
}

void Wire::fail(const QString& why) {
    lookup_.reset();
    drop();
    auto call = std::exchange(finished_, nullptr);
    if (call) call(why);
}

void Wire::close() {
    lookup_.reset();
    drop();
    readable_ = nullptr;
    finished_ = nullptr;
}

}  // namespace gridmoor::net
