// HTTP requests over the shared network manager, with the deadline kept by the injected clock.
#include "net/Http.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "net/Manager.h"
#include "net/Wire.h"
#include "platform/Platform.h"

namespace gridmoor::net {
namespace {

int pending = 0;

// Whichever comes first of the answer, the size cap and the deadline ends the exchange; the
// others then find it over.
class Exchange final : public Work, public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(const HttpRequest& request, std::function<void(HttpReply)> done)
        : request_(request), done_(std::move(done)) {}

    void begin() {
        hold(shared_from_this());
        ++pending;
        std::weak_ptr<Exchange> weak = weak_from_this();
        WireRequest wire;
        wire.url = request_.url;
        wire.method = request_.method;
        wire.body = request_.body;
        wire.headers = request_.headers;
        wire.ignoreCache = request_.ignoreCache;
        wire.followRedirects = request_.followRedirects;
        wire_ = std::make_shared<Wire>(
            std::move(wire),
            [weak](QNetworkReply& reply) {
                if (auto self = weak.lock()) self->take(reply);
            },
            [weak](const QString& failure) {
                if (auto self = weak.lock()) self->finish(failure);
            });
        const int seconds = static_cast<int>(request_.timeoutSeconds);
        deadline_ = Platform::clock().after(request_.timeoutSeconds, [weak, seconds] {
            if (auto self = weak.lock())
                self->finish(QStringLiteral("no answer within %1 seconds").arg(seconds));
        });
        wire_->start();
    }

    void abandon() override {
        if (finished_) return;
        auto keep = shared_from_this();
        finished_ = true;
        --pending;
        // The clock may be gone by now (a test's, at the end of the process): its timer finds
        // the exchange over.
        wire_->close();
        release(this);
    }

  private:
    void take(QNetworkReply& reply) {
        if (finished_ || !failure_.isEmpty()) return;
        body_ += reply.readAll();
        if (body_.size() > request_.maxBodyBytes) {
            failure_ =
                QStringLiteral("the answer is larger than %1 bytes").arg(request_.maxBodyBytes);
            body_.clear();
            // Not from inside the reply's own signal: the network thread may still be handing
            // it data.
            std::weak_ptr<Exchange> weak = weak_from_this();
            QMetaObject::invokeMethod(
                &mailbox(),
                [weak] {
                    if (auto self = weak.lock()) self->finish({});
                },
                Qt::QueuedConnection);
        }
    }

    void finish(const QString& failure) {
        if (finished_) return;
        auto keep = shared_from_this();
        QNetworkReply* reply = wire_->reply();
        if (failure_.isEmpty() && failure.isEmpty() && reply != nullptr) take(*reply);
        finished_ = true;
        --pending;
        Platform::clock().cancel(deadline_);
        HttpReply answer;
        if (!failure_.isEmpty()) {
            answer.transportError = failure_;
        } else if (!failure.isEmpty()) {
            answer.transportError = failure;
        } else if (reply == nullptr) {
            answer.transportError = QStringLiteral("no answer");
        } else {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
                answer.transportError = reply->errorString();
            } else {
                answer.status = status.isValid() ? status.toInt() : 0;
                answer.body = std::move(body_);
            }
        }
        // Whatever the outcome, the reply and its connection end now, not when the process does.
        wire_->close();
        release(this);
        done_(std::move(answer));
    }

    HttpRequest request_;
    std::function<void(HttpReply)> done_;
    std::shared_ptr<Wire> wire_;
    QByteArray body_;
    QString failure_;
    Clock::TimerId deadline_ = 0;
    bool finished_ = false;
};

}  // namespace

void send(const HttpRequest& request, std::function<void(HttpReply)> done) {
    std::make_shared<Exchange>(request, std::move(done))->begin();
}

int inFlight() {
    return pending;
}

}  // namespace gridmoor::net
