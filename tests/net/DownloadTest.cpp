// Downloads against the loopback server: bytes and progress into the device, and each way one
// fails (error answers, the size cap, a server that sends forever or stops sending).
#include "net/Download.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <chrono>
#include <optional>

#include "platform/Platform.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"

namespace gridmoor::net {
namespace {

using testing::HttpServer;

// The callbacks write into the fixture's progress and result, so a test that runs several
// downloads has to reset result between them.
class DownloadTest : public ::testing::Test {
  protected:
    // The clock is installed before a download starts, so stall timeouts follow advance() and no
    // test waits thirty real seconds.
    void SetUp() override {
        Platform::install(desktop, clock);
        sink.open(QIODevice::WriteOnly);
    }

    // Returns while the transfer is still under way, which lets a test move the clock or cancel
    // before it pumps the event loop.
    std::shared_ptr<Download> start(const char* path, qint64 maxBytes) {
        DownloadRequest request;
        request.url = QUrl(server.base() + path);
        request.maxBytes = maxBytes;
        request.stallSeconds = 30;
        return download(
            request, sink, [&](qint64 received, qint64) { progress.push_back(received); },
            [&](DownloadResult r) { result = r; });
    }
    // Returns the shared result, so one left from an earlier download would end the wait at once
    // and be taken for the new answer. It is empty if the wait gave up first.
    std::optional<DownloadResult> fetch(const char* path, qint64 maxBytes) {
        auto handle = start(path, maxBytes);
        testing::pumpUntil([&] { return result.has_value(); });
        return result;
    }

    // Members are built in declaration order, so the application object exists before the server
    // and the other members are made.
    bool appReady = testing::ensureCoreApplication();
    SimDesktop desktop;
    ManualClock clock;
    HttpServer server;
    QBuffer sink;
    std::vector<qint64> progress;
    std::optional<DownloadResult> result;
};

TEST_F(DownloadTest, TheBodyGoesIntoTheDeviceWithProgress) {
    const QByteArray body(200'000, 'x');
    server.route("/file", HttpServer::answer(200, body));
    // The cap equals the body size, which shows that the limit is inclusive: 200000 bytes pass
    // under a cap of 200000.
    auto done = fetch("/file", body.size());
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->ok()) << done->error.toStdString();
    EXPECT_EQ(done->bytes, body.size());
    EXPECT_EQ(sink.data(), body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), body.size());
}

TEST_F(DownloadTest, FailuresAreErrorsAndNoErrorPageReachesTheDevice) {
    server.route("/missing", HttpServer::answer(404, "not here"));
    server.route("/big", HttpServer::answer(200, QByteArray(5000, 'x')));
    server.route("/endless", HttpServer::misbehave(HttpServer::Behaviour::endless));
    server.route("/hangup", HttpServer::misbehave(HttpServer::Behaviour::hangUp));
    // An empty message means that the download must fail but its wording is left open, as for a
    // dropped connection.
    const std::pair<const char*, const char*> cases[] = {
        {"/missing", "the server answered 404"},
        {"/big", "the download is larger than 4096 bytes"},
        {"/endless", "the download is larger than 4096 bytes"},
        {"/hangup", ""},
    };
    for (const auto& [path, error] : cases) {
        result.reset();
        auto done = fetch(path, 4096);
        ASSERT_TRUE(done) << path;
        EXPECT_FALSE(done->ok()) << path;
        if (*error) {
            EXPECT_EQ(done->error.toStdString(), error) << path;
        }
        // The test does not empty the sink between cases, so this bounds what they have written
        // together, not just the latest one.
        EXPECT_LE(sink.data().size(), 4096) << path;
    }
    EXPECT_FALSE(sink.data().contains("not here"));
}

TEST_F(DownloadTest, AnEndedDownloadClosesItsConnectionAtOnce) {
    // Capped, stalled or cancelled, the transfer used to go on reading (an endless answer for as
    // long as the process lived) after its failure was reported.
    server.route("/endless", HttpServer::misbehave(HttpServer::Behaviour::endless));
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    // The server shares this event loop, so it notices a closed connection while the loop is
    // pumped; five seconds is the longest wait.
    const auto closed = [&] {
        return testing::pumpUntil([&] { return server.openConnections() == 0; },
                                  std::chrono::seconds(5));
    };
    auto capped = fetch("/endless", 4096);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->error, "the download is larger than 4096 bytes");
    EXPECT_TRUE(closed());

    result.reset();
    auto stalled = start("/stall", 4096);
    // The capped request above was the first one the server recorded, so the stalled one makes
    // two.
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 2; }));
    // One second past the limit of 30. The result is checked without pumping, so the failure has
    // to be reported from within advance().
    clock.advance(31);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "no data for 30 seconds");
    EXPECT_TRUE(closed());

    result.reset();
    progress.clear();
    // A cap of 1073741824 bytes keeps the size limit from ending the endless answer before the
    // cancel does.
    auto cancelled = start("/endless", 1 << 30);
    // Waiting for the first bytes makes the cancel hit a transfer that is already writing.
    ASSERT_TRUE(testing::pumpUntil([&] { return !progress.empty() && progress.back() > 0; }));
    cancelled->cancel();
    ASSERT_TRUE(testing::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->cancelled);
    EXPECT_TRUE(closed());
}

TEST_F(DownloadTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    // Both servers are on the loopback address, so the port alone makes this one another site.
    HttpServer other;
    other.route("/file", HttpServer::answer(200, "other site's file"));
    server.route("/file", HttpServer::answer(200, "the file"));
    server.route("/moved", HttpServer::redirect(302, "/file"));
    server.route("/elsewhere", HttpServer::redirect(302, other.base().toLatin1() + "/file"));
    auto moved = fetch("/moved", 100);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->ok()) << moved->error.toStdString();
    EXPECT_EQ(sink.data(), "the file");

    result.reset();
    // Clearing the bytes does not move the device's position, which still stands at 8 after "the
    // file"; without the seek a later write would start there.
    sink.buffer().clear();
    sink.seek(0);
    auto elsewhere = fetch("/elsewhere", 100);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->error, "the server redirected to " + other.base() +
                                    "/file, another site, which is not followed");
    EXPECT_TRUE(sink.data().isEmpty());
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(DownloadTest, AServerThatStopsSendingFailsOnTheInjectedClock) {
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    auto handle = start("/stall", 4096);
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    // The clock moves once the request has arrived. 29 seconds stay under the limit of 30, and two
    // more make 31.
    clock.advance(29);
    EXPECT_FALSE(result);
    clock.advance(2);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "no data for 30 seconds");
}

TEST_F(DownloadTest, ACancelledDownloadSaysSoOnce) {
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    int answers = 0;
    DownloadRequest request;
    request.url = QUrl(server.base() + "/stall");
    request.maxBytes = 10;
    auto handle = download(request, sink, nullptr, [&](DownloadResult r) {
        ++answers;
        result = r;
    });
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    // The second call must be harmless: one cancelled answer is expected, however often cancel is
    // called.
    handle->cancel();
    handle->cancel();
    ASSERT_TRUE(testing::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->cancelled);
    EXPECT_FALSE(result->ok());
    // A timer still armed after the cancel would get its chance here to deliver a second answer.
    clock.advance(60);
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace gridmoor::net
