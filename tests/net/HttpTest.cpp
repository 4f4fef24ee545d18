// HTTP exchanges against a real loopback server: answers, failures, the size cap and the deadline.
#include "net/Http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <optional>

#include "net/Manager.h"
#include "platform/Platform.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"

namespace gridmoor::net {
namespace {

using testing::HttpServer;

class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override { Platform::install(desktop, clock); }

    static HttpRequest get(const QString& url) {
        HttpRequest request;
        request.url = QUrl(url);
        return request;
    }

    std::optional<HttpReply> exchange(HttpRequest request) {
        std::optional<HttpReply> reply;
        send(request, [&](HttpReply answer) { reply = std::move(answer); });
        testing::pumpUntil([&] { return reply.has_value(); });
        return reply;
    }

    bool appReady = testing::ensureCoreApplication();
    SimDesktop desktop;
    ManualClock clock;
    HttpServer server;
};

TEST_F(HttpTest, AnswersCarryStatusAndBody) {
    server.route("/ok", HttpServer::answer(200, R"({"items":[]})"));
    server.route("/down", HttpServer::answer(500, R"({"message":"Maintenance"})"));

    auto ok = exchange(get(server.base() + "/ok"));
    ASSERT_TRUE(ok && ok->ok());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"items":[]})");

    auto down = exchange(get(server.base() + "/down"));
    ASSERT_TRUE(down && down->ok());
    EXPECT_EQ(down->status, 500);
    EXPECT_EQ(down->body, R"({"message":"Maintenance"})");

    auto missing = exchange(get(server.base() + "/nothing"));
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(HttpTest, PostSendsBodyAndHeaders) {
    server.route("/api/usage", HttpServer::answer(200, ""));
    HttpRequest post = get(server.base() + "/api/usage");
    post.method = "POST";
    post.body = R"({"day":"2026-03-30"})";
    post.headers = {{"Content-Type", "application/json"}};
    auto reply = exchange(post);
    ASSERT_TRUE(reply && reply->ok());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(server.requests()[0].body, R"({"day":"2026-03-30"})");
}

TEST_F(HttpTest, FailuresAreTransportErrors) {
    server.route("/huge", HttpServer::answer(200, QByteArray(5000, 'x')));
    server.route("/endless", HttpServer::misbehave(HttpServer::Behaviour::endless));
    server.route("/hangup", HttpServer::misbehave(HttpServer::Behaviour::hangUp));

    HttpRequest capped = get(server.base() + "/huge");
    capped.maxBodyBytes = 4096;
    auto huge = exchange(capped);
    EXPECT_EQ(huge->transportError, "the answer is larger than 4096 bytes");
    auto endless = exchange(get(server.base() + "/endless"));
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->transportError, "the answer is larger than 1048576 bytes");
    auto refused =
        exchange(get(QStringLiteral("http://127.0.0.1:%1/x").arg(HttpServer::closedPort())));
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->status, 0);
    auto hangUp = exchange(get(server.base() + "/hangup"));
    ASSERT_TRUE(hangUp);
    EXPECT_FALSE(hangUp->ok());
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(HttpTest, TheNetworkManagerEndsWithTheApplication) {
    // A manager outliving the application kept its network thread running while the process's
    // static objects were destroyed, and crashed there now and then.
    EXPECT_EQ(manager().parent(), QCoreApplication::instance());
}

TEST_F(HttpTest, AStalledServerFailsAtTheDeadlineOfTheInjectedClock) {
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    std::optional<HttpReply> reply;
    send(get(server.base() + "/stall"), [&](HttpReply answer) { reply = answer; });
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    clock.advance(19.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply.has_value());
    clock.advance(0.2);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->transportError, "no answer within 20 seconds");
    EXPECT_EQ(inFlight(), 0);
}

}  // namespace
}  // namespace gridmoor::net
