// One download streamed into a device, with progress, a size cap and a stall deadline.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QIODevice;

namespace gridmoor::net {

struct DownloadRequest {
    QUrl url;
    // More bytes than this fail the download, so a broken or hostile server cannot fill the disk.
    qint64 maxBytes = 0;
    // The download fails when no bytes arrive for this many seconds of the injected clock; a
    // large file on a slow line may take long, but never stands still that long.
    double stallSeconds = 30;
};

struct DownloadResult {
    // The HTTP status; 0 when there was no HTTP answer.
    int status = 0;
    qint64 bytes = 0;
    // Empty on success (an answer of 200 written whole to the device).
    QString error;
    bool cancelled = false;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

class Download {
  public:
    virtual ~Download() = default;
    // Ends the download at once; `done` is then called with `cancelled` set, later.
    virtual void cancel() = 0;
};

// Streams the answer's body into `sink` (open for writing; the caller keeps it and must keep it
// open until `done`). `progress(received, total)` follows each piece; total is -1 when the server
// gave no length. `done` is called exactly once, later, on the main thread; never after
// `shutdown` (Manager.h) has abandoned the download. However the download ends, its reply is
// aborted and its connection closed at once. Redirects are followed only within the origin.
std::shared_ptr<Download> download(const DownloadRequest& request, QIODevice& sink,
                                   std::function<void(qint64, qint64)> progress,
                                   std::function<void(DownloadResult)> done);

}  // namespace gridmoor::net
