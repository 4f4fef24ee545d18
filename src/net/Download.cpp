// Downloads over the shared network manager, with the stall deadline kept by the injected clock.
#include "net/Download.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "net/Manager.h"
#include "net/Wire.h"
#include "platform/Platform.h"

namespace gridmoor::net {
namespace {

// Pieces pass through take() into the sink, and every ending that gets an answer runs through
// finish(), which builds the result and calls `done`. The wire's callbacks, the stall timer and
// the queued calls from later() can all reach finish(); the first sets finished_ and the rest
// return at once. abandon() sets the same flag but never calls `done`.
class Transfer final : public Download, public Work, public std::enable_shared_from_this<Transfer> {
  public:
    Transfer(const DownloadRequest& request, QIODevice& sink,
             std::function<void(qint64, qint64)> progress, std::function<void(DownloadResult)> done)
        : request_(request), sink_(sink), progress_(std::move(progress)), done_(std::move(done)) {}

    void begin() {
        // Kept alive until it has answered, whether or not the caller keeps the handle.
        hold(shared_from_this());
        // The callbacks hold only a weak pointer: the transfer owns the wire, so a strong one
        // stored there would keep both alive in a cycle.
        std::weak_ptr<Transfer> weak = weak_from_this();
        WireRequest wire;
        wire.url = request_.url;
        wire_ = std::make_shared<Wire>(
            std::move(wire),
            [weak](QNetworkReply&) {
                if (auto self = weak.lock()) self->take();
            },
            [weak](const QString& failure) {
                if (auto self = weak.lock()) self->finish({}, failure);
            });
        // Armed before the start, so the wait for the first byte counts towards the stall deadline
        // too.
        arm();
        wire_->start();
    }

    void cancel() override {
        if (finished_) return;
        // From here take() drops whatever still arrives; the queued finish() reports the
        // cancellation.
        cancelled_ = true;
        later();
    }

    void abandon() override {
        if (finished_) return;
        // release() may drop the last other reference, so this one keeps the object alive to the
        // end of the call.
        auto keep = shared_from_this();
        finished_ = true;
        // The clock may be gone by now (a test's, at the end of the process): its timer finds
        // the download over.
        wire_->close();
        release(this);
    }

  private:
    void arm() {
        Platform::clock().cancel(deadline_);
        std::weak_ptr<Transfer> weak = weak_from_this();
        // Whole seconds for the message only: with 2.5 the timer waits 2.5 seconds and the text
        // says 2.
        const int seconds = static_cast<int>(request_.stallSeconds);
        deadline_ = Platform::clock().after(request_.stallSeconds, [weak, seconds] {
            if (auto self = weak.lock())
                self->finish(QStringLiteral("no data for %1 seconds").arg(seconds), {});
        });
    }

    void take() {
        QNetworkReply* reply = wire_->reply();
        if (finished_ || !failure_.isEmpty() || cancelled_ || reply == nullptr) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) return;  // an error page is not the file
        const QByteArray piece = reply->readAll();
        received_ += piece.size();
        // Checked before the write, so the sink never gets more than maxBytes, though received_
        // counts the refused piece. With a cap of 100 and 90 bytes written, a piece of 20 makes
        // received_ 110 and fails, and the sink keeps 90.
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
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 total = length.isValid() ? length.toLongLong() : -1;
        if (progress_) progress_(received_, total);
    }

    // Not from inside the reply's own signal: the network thread may still be handing it data.
    void later() {
        std::weak_ptr<Transfer> weak = weak_from_this();
        // Queued on the mailbox, so the call is dropped if the network ends first.
        QMetaObject::invokeMethod(
            &mailbox(),
            [weak] {
                if (auto self = weak.lock()) self->finish({}, {});
            },
            Qt::QueuedConnection);
    }

    // `stalled` from the deadline, `unanswered` when no answer came at all.
    void finish(const QString& stalled, const QString& unanswered) {
        if (finished_) return;
        auto keep = shared_from_this();
        if (!cancelled_ && stalled.isEmpty() && unanswered.isEmpty() && failure_.isEmpty())
            take();  // the last piece
        finished_ = true;
        // Has to follow take(), which arms a new deadline after a good piece.
        Platform::clock().cancel(deadline_);
        QNetworkReply* reply = wire_->reply();
        DownloadResult result;
        // Read after take(), whose progress callback may itself have called cancel().
        result.cancelled = cancelled_;
        const QVariant status =
            reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        result.status = status.isValid() ? status.toInt() : 0;
        if (!cancelled_) {
            if (!stalled.isEmpty()) {
                result.error = stalled;
            } else if (!failure_.isEmpty()) {
                result.error = failure_;
            } else if (!unanswered.isEmpty()) {
                // The status is tested before the reply's own error because Qt also reports a 404
                // as an error; a connection cut after a 200 falls through to errorString().
                result.error = unanswered;
            } else if (result.status != 0 && result.status != 200) {
                result.error = QStringLiteral("the server answered %1").arg(result.status);
            } else if (reply == nullptr) {
                result.error = QStringLiteral("no answer");
            } else if (reply->error() != QNetworkReply::NoError) {
                result.error = reply->errorString();
            }
        }
        result.bytes = received_;
        // Whatever the outcome, the reply and its connection end now, not when the process does.
        wire_->close();
        release(this);
        // Last, with the transfer already released, so `done` may start another download or shut
        // the network down.
        done_(std::move(result));
    }

    DownloadRequest request_;
    QIODevice& sink_;
    std::function<void(qint64, qint64)> progress_;
    std::function<void(DownloadResult)> done_;
    std::shared_ptr<Wire> wire_;
    Clock::TimerId deadline_ = 0;
    qint64 received_ = 0;
    QString failure_;
    bool cancelled_ = false;
    bool finished_ = false;
};

}  // namespace

std::shared_ptr<Download> download(const DownloadRequest& request, QIODevice& sink,
                                   std::function<void(qint64, qint64)> progress,
                                   std::function<void(DownloadResult)> done) {
    auto transfer = std::make_shared<Transfer>(request, sink, std::move(progress), std::move(done));
    // Not done in the constructor: shared_from_this() works only once a shared_ptr owns the
    // object.
    transfer->begin();
    return transfer;
}

}  // namespace gridmoor::net
