// Downloads over the shared network manager, with the stall deadline kept by the injected clock.
#include "net/Download.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "net/Manager.h"
#include "platform/Platform.h"

namespace gridmoor::net {
namespace {

class Transfer final : public Download, public std::enable_shared_from_this<Transfer> {
  public:
    Transfer(const DownloadRequest& request, QIODevice& sink,
             std::function<void(qint64, qint64)> progress, std::function<void(DownloadResult)> done)
        : request_(request), sink_(sink), progress_(std::move(progress)), done_(std::move(done)) {}

    void begin() {
        QNetworkRequest wire(request_.url);
        neverCached(wire);
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::NoLessSafeRedirectPolicy);
        reply_ = manager().get(wire);
        std::weak_ptr<Transfer> weak = weak_from_this();
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [weak] {
            if (auto self = weak.lock()) self->take();
        });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [weak] {
            if (auto self = weak.lock()) self->finish({});
        });
        // Keeps itself alive until it has answered, whether or not the caller keeps the handle.
        self_ = shared_from_this();
        arm();
    }

    void cancel() override {
        if (finished_) return;
        cancelled_ = true;
        later();
    }

  private:
    void arm() {
        Platform::clock().cancel(deadline_);
        std::weak_ptr<Transfer> weak = weak_from_this();
        const int seconds = static_cast<int>(request_.stallSeconds);
        deadline_ = Platform::clock().after(request_.stallSeconds, [weak, seconds] {
            if (auto self = weak.lock())
                self->finish(QStringLiteral("no data for %1 seconds").arg(seconds));
        });
    }

    void take() {
        if (finished_ || !failure_.isEmpty() || cancelled_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) return;  // an error page is not the file
        const QByteArray piece = reply_->readAll();
        received_ += piece.size();
        if (received_ > request_.maxBytes) {
            failure_ =
                QStringLiteral("the download is larger than %1 bytes").arg(request_.maxBytes);
            later();
            return;
        }
        if (sink_.write(piece) != piece.size()) {
            failure_ = QStringLiteral("could not write the download: ") + sink_.errorString();
            later();
            return;
        }
        arm();
        const qint64 total = reply_->header(QNetworkRequest::ContentLengthHeader).isValid()
                                 ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                 : -1;
        if (progress_) progress_(received_, total);
    }

    // Not from inside the reply's own signal: the network thread may still be handing it data.
    void later() {
        std::weak_ptr<Transfer> weak = weak_from_this();
        QMetaObject::invokeMethod(
            reply_,
            [weak] {
                if (auto self = weak.lock()) self->finish({});
            },
            Qt::QueuedConnection);
    }

    void finish(const QString& stalled) {
        if (finished_) return;
        if (!cancelled_ && stalled.isEmpty() && failure_.isEmpty()) take();  // the last piece
        finished_ = true;
        Platform::clock().cancel(deadline_);
        DownloadResult result;
        result.cancelled = cancelled_;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        if (!cancelled_) {
            if (!stalled.isEmpty()) {
                result.error = stalled;
            } else if (!failure_.isEmpty()) {
                result.error = failure_;
            } else if (result.status != 0 && result.status != 200) {
                result.error = QStringLiteral("the server answered %1").arg(result.status);
            } else if (reply_->error() != QNetworkReply::NoError) {
                result.error = reply_->errorString();
            }
        }
        result.bytes = received_;
        reply_->disconnect();
        if (!reply_->isFinished()) reply_->abort();
        reply_->deleteLater();
        auto keep = std::move(self_);
        done_(std::move(result));
    }

    DownloadRequest request_;
    QIODevice& sink_;
    std::function<void(qint64, qint64)> progress_;
    std::function<void(DownloadResult)> done_;
    QNetworkReply* reply_ = nullptr;
    Clock::TimerId deadline_ = 0;
    qint64 received_ = 0;
    QString failure_;
    bool cancelled_ = false;
    bool finished_ = false;
    std::shared_ptr<Transfer> self_;
};

}  // namespace

std::shared_ptr<Download> download(const DownloadRequest& request, QIODevice& sink,
                                   std::function<void(qint64, qint64)> progress,
                                   std::function<void(DownloadResult)> done) {
    auto transfer = std::make_shared<Transfer>(request, sink, std::move(progress), std::move(done));
    transfer->begin();
    return transfer;
}

}  // namespace gridmoor::net
