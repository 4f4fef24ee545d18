// HTTP requests over one QNetworkAccessManager, with the deadline kept by the injected clock.
#include "net/Http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "net/Manager.h"
#include "platform/Platform.h"

namespace gridmoor::net {
namespace {

int pending = 0;

// Shared by the reply's signals and the deadline, so whichever comes first answers and the
// other finds the exchange over.
struct Exchange {
    QNetworkReply* reply = nullptr;
    std::function<void(HttpReply)> done;
    qint64 maxBody = 0;
    QByteArray body;
    QString failure;
    Clock::TimerId deadline = 0;
    bool finished = false;
};

void finish(const std::shared_ptr<Exchange>& exchange) {
    if (exchange->finished) return;
    exchange->finished = true;
    --pending;
    Platform::clock().cancel(exchange->deadline);
    QNetworkReply* reply = exchange->reply;
    HttpReply answer;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!exchange->failure.isEmpty()) {
        answer.transportError = exchange->failure;
    } else if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        answer.transportError = reply->errorString();
    } else {
        answer.status = status.isValid() ? status.toInt() : 0;
        exchange->body += reply->readAll();
        answer.body = std::move(exchange->body);
    }
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
    exchange->done(std::move(answer));
}

}  // namespace

void send(const HttpRequest& request, std::function<void(HttpReply)> done) {
    QNetworkRequest wire(request.url);
    if (request.ignoreCache) neverCached(wire);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);

    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    exchange->maxBody = request.maxBodyBytes;
    exchange->reply = manager().sendCustomRequest(wire, request.method, request.body);
    ++pending;

    QNetworkReply* reply = exchange->reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] {
        exchange->body += exchange->reply->readAll();
        if (exchange->body.size() > exchange->maxBody && exchange->failure.isEmpty()) {
            exchange->failure =
                QStringLiteral("the answer is larger than %1 bytes").arg(exchange->maxBody);
            exchange->body.clear();
            // Not from inside the reply's own signal: the network thread may still be handing
            // it data.
            QMetaObject::invokeMethod(
                exchange->reply, [exchange] { finish(exchange); }, Qt::QueuedConnection);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { finish(exchange); });
    int seconds = static_cast<int>(request.timeoutSeconds);
    exchange->deadline = Platform::clock().after(request.timeoutSeconds, [exchange, seconds] {
        if (exchange->finished) return;
        exchange->failure = QStringLiteral("no answer within %1 seconds").arg(seconds);
        finish(exchange);
    });
}

int inFlight() {
    return pending;
}

}  // namespace gridmoor::net
