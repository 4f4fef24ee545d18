// HTTP exchanges against a real loopback server: answers, failures, the size cap and the deadline.
#include "net/Http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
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

// Requests run against a loopback server in this process while deadlines follow the manual clock,
// so network progress needs the event loop pumped and timeouts need advance().
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override { Platform::install(desktop, clock); }

    // Leaves the other fields at their defaults, which later tests rely on: a cap of 1048576 bytes
    // and a deadline of 20 seconds.
    static HttpRequest get(const QString& url) {
        HttpRequest request;
        request.url = QUrl(url);
        return request;
    }

    // Turns the callback into a return value by pumping the event loop until it has run. The value
    // is empty if the wait gave up, so tests assert it before reading the reply.
    std::optional<HttpReply> exchange(HttpRequest request) {
        std::optional<HttpReply> reply;
        send(request, [&](HttpReply answer) { reply = std::move(answer); });
        testing::pumpUntil([&] { return reply.has_value(); });
        return reply;
    }

    // Declared first so that the application object exists before the server and the other members
    // are built.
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
    // ok() speaks of the transport, not of the status: a 500 with a body is a completed exchange,
    // and judging the status is left to the caller.
    ASSERT_TRUE(down && down->ok());
    EXPECT_EQ(down->status, 500);
    EXPECT_EQ(down->body, R"({"message":"Maintenance"})");

    // A path without a route is answered with 404 by the test server.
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
    // The server keeps header names in lower case, so lookups have to use that spelling.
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
    // No cap is set here, so the default of 1048576 bytes has to stop the endless answer.
    auto endless = exchange(get(server.base() + "/endless"));
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->transportError, "the answer is larger than 1048576 bytes");
    // Nothing listens on this port, so no HTTP answer exists and the status stays 0.
    auto refused =
        exchange(get(QStringLiteral("http://127.0.0.1:%1/x").arg(HttpServer::closedPort())));
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->status, 0);
    auto hangUp = exchange(get(server.base() + "/hangup"));
    ASSERT_TRUE(hangUp);
    // Just the failure is checked, since the wording for a dropped connection is not fixed here.
    EXPECT_FALSE(hangUp->ok());
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(HttpTest, TheNetworkManagerEndsWithTheApplicationOrAtShutdown) {
    // A manager outliving the application kept its network thread running while the process's
    // static objects were destroyed, and crashed there now and then.
    QObject* owner = manager().parent();
    // The manager may sit several levels below the application object, so the whole parent chain
    // is climbed. A chain that ends without reaching the application leaves null and fails the
    // check.
    while (owner != nullptr && owner != QCoreApplication::instance())
        owner = owner->parent();
    EXPECT_EQ(owner, QCoreApplication::instance());

    // Shutdown ends a request under way without an answer, and closes its connection.
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    server.route("/ok", HttpServer::answer(200, "fine"));
    // A QPointer turns null when its object is destroyed, which shows below that the manager is
    // gone by the time shutdown() returns, not merely scheduled for deletion.
    QPointer<QNetworkAccessManager> before = &manager();
    bool answered = false;
    send(get(server.base() + "/stall"), [&](HttpReply) { answered = true; });
    // The request must have reached the server first, or the shutdown would not be interrupting an
    // exchange under way.
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    shutdown();
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(testing::pumpUntil([&] { return server.openConnections() == 0; }));
    // Goes well past the 20 second deadline and then runs queued events, so that a surviving timer
    // or a late callback would set answered.
    clock.advance(60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);

    // A later request makes a new manager.
    auto ok = exchange(get(server.base() + "/ok"));
    ASSERT_TRUE(ok && ok->ok());
    EXPECT_EQ(ok->body, "fine");
}

TEST_F(HttpTest, AFailedRequestClosesItsConnectionAtOnce) {
    // The failure used to be reported while the reply went on: an endless answer was read until
    // the process ended, and a silent server's socket stayed open as long.
    server.route("/endless", HttpServer::misbehave(HttpServer::Behaviour::endless));
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    HttpRequest capped = get(server.base() + "/endless");
    // The small cap makes the endless answer fail after 4096 bytes instead of the default 1048576.
    capped.maxBodyBytes = 4096;
    auto endless = exchange(capped);
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->transportError, "the answer is larger than 4096 bytes");
    EXPECT_TRUE(
        testing::pumpUntil([&] { return server.openConnections() == 0; }, std::chrono::seconds(5)));

    std::optional<HttpReply> stalled;
    send(get(server.base() + "/stall"), [&](HttpReply answer) { stalled = answer; });
    // The server has already recorded the endless request, so the stalled one is the second.
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 2; }));
    // One second past the default deadline. The failure must arrive from within advance(), since
    // nothing pumps the event loop before the check.
    clock.advance(21);
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->transportError, "no answer within 20 seconds");
    EXPECT_TRUE(
        testing::pumpUntil([&] { return server.openConnections() == 0; }, std::chrono::seconds(5)));
}

TEST_F(HttpTest, AHostNameIsLookedUpAndStaysTheHostOfTheRequest) {
    server.route("/ok", HttpServer::answer(200, "fine"));
    // The name is used in place of the numeric address so that the request has to go through a
    // lookup.
    const QString named = QStringLiteral("http://localhost:%1").arg(server.port());
    auto reply = exchange(get(named + "/ok"));
    ASSERT_TRUE(reply && reply->ok()) << reply->transportError.toStdString();
    EXPECT_EQ(reply->body, "fine");
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header must carry the name and port from the URL, not the address that the lookup
    // gave.
    EXPECT_EQ(server.requests()[0].headers.value("host"),
              QStringLiteral("localhost:%1").arg(server.port()).toLatin1());
}

TEST_F(HttpTest, OverHttpsTheCertificateIsCheckedAgainstTheNameNotTheAddress) {
    // The request goes to the address the name resolved to; the TLS peer name keeps the name.
    if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
    QTemporaryDir dir;
    QProcess openssl;
    // Makes a self-signed certificate whose only alternative name is the DNS name localhost, with
    // no entry for 127.0.0.1. The key is left without a passphrase, so it can be loaded below
    // without one.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                              dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(30'000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile keyFile(dir.filePath("key.pem"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Ec);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir.filePath("cert.pem"));
    // Guards the uses of certificates[0] below, as fromPath gives an empty list when it finds
    // nothing to read.
    ASSERT_EQ(certificates.size(), 1);

    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(certificates[0]);
    serving.setPrivateKey(key);
    QSslServer tls;
    tls.setSslConfiguration(serving);
    // Port 0 lets the system pick a free port, which serverPort() then reports for the URLs.
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));
    // QSslServer queues a socket once its TLS handshake is done, so the handler deals with
    // decrypted data. A client that rejects the certificate may never get an answer written to it.
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, &tls, [&tls] {
        // Takes every queued connection, as more than one may be waiting when the signal is
        // handled.
        while (QTcpSocket* socket = tls.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n")) return;
                // Content-Length matches the six bytes of "secure", so the client can tell that
                // the body is complete when the connection closes.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n"
                    "secure");
                // Bytes still waiting are sent before the socket closes, so the answer is not cut
                // short.
                socket->disconnectFromHost();
            });
            // Sockets belong to the server and would otherwise stay until it is destroyed;
            // deleteLater also avoids deleting one inside its own signal.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    // The throwaway certificate is trusted for this test only.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(certificates[0]);
    // The default configuration is shared by the whole process, so it is changed just around the
    // two exchanges.
    QSslConfiguration::setDefaultConfiguration(trusting);
    auto named = exchange(get(QStringLiteral("https://localhost:%1/x").arg(tls.serverPort())));
    // Same server, certificate and trust as the request above, with just the host in the URL
    // changed, so a failure here comes from the name check.
    auto numeric = exchange(get(QStringLiteral("https://127.0.0.1:%1/x").arg(tls.serverPort())));
    // Restored before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the certificate trusted for later tests.
    QSslConfiguration::setDefaultConfiguration(before);

    ASSERT_TRUE(named && numeric);
    EXPECT_TRUE(named->ok()) << named->transportError.toStdString();
    EXPECT_EQ(named->body, "secure");
    // The certificate names localhost only.
    EXPECT_TRUE(numeric->transportError.contains("host name"))
        << numeric->transportError.toStdString();
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    HttpServer other;
    other.route("/there", HttpServer::answer(200, "other site"));
    const QByteArray base = server.base().toLatin1();
    const QByteArray port = QByteArray::number(server.port());
    server.route("/here", HttpServer::answer(200, "here"));
    server.route("/relative", HttpServer::redirect(302, "/here"));
    server.route("/absolute", HttpServer::redirect(308, base + "/here"));
    // The next three targets each differ from the server's origin in one part: the port, then the
    // host name, then the scheme. localhost counts as another site even though it leads to the
    // same machine.
    server.route("/otherPort", HttpServer::redirect(307, other.base().toLatin1() + "/there"));
    server.route("/otherHost", HttpServer::redirect(307, "http://localhost:" + port + "/here"));
    server.route("/otherScheme", HttpServer::redirect(301, "https://127.0.0.1:" + port + "/here"));
    server.route("/loop", HttpServer::redirect(302, "/loop"));
    struct Case {
        const char* path;
        QByteArray body;
        QString error;
    };
    // An empty error means that the redirect is followed to a 200; the other cases must end with
    // no body and the exact message.
    const Case cases[] = {
        {"/relative", "here", ""},
        {"/absolute", "here", ""},
        {"/otherPort", "",
         "the server redirected to " + other.base() +
             "/there, another site, which is not followed"},
        {"/otherHost", "",
         "the server redirected to http://localhost:" + port +
             "/here, another site, which is not followed"},
        {"/otherScheme", "",
         "the server redirected to https://127.0.0.1:" + port +
             "/here, another site, which is not followed"},
        {"/loop", "", "the server redirected more than 5 times"},
    };
    for (const Case& c : cases) {
        auto reply = exchange(get(server.base() + c.path));
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->transportError, c.error) << c.path;
        EXPECT_EQ(reply->body, c.body) << c.path;
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply->status, 200) << c.path;
        }
    }
    EXPECT_TRUE(other.requests().empty());
    // The first request and five followed redirects make six; the sixth redirect answer is refused
    // rather than fetched.
    EXPECT_EQ(server.requestsFor("/loop").size(), 6u);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(HttpTest, ARedirectTurnsAPostIntoAGetOrIsRefusedWhenNoneIsFollowed) {
    server.route("/here", HttpServer::answer(200, "here"));
    server.route("/seeOther", HttpServer::redirect(303, "/here"));
    server.route("/temporary", HttpServer::redirect(307, "/here"));
    HttpRequest post = get(server.base() + "/seeOther");
    post.method = "POST";
    post.body = "form";
    post.headers = {{"Content-Type", "text/plain"}};
    auto seeOther = exchange(post);
    ASSERT_TRUE(seeOther && seeOther->ok());
    ASSERT_EQ(server.requestsFor("/here").size(), 1u);
    // After a 303 the new request drops the body, and with it the Content-Type that described it.
    EXPECT_EQ(server.requestsFor("/here")[0].method, "GET");
    EXPECT_EQ(server.requestsFor("/here")[0].body, "");
    EXPECT_FALSE(server.requestsFor("/here")[0].headers.contains("content-type"));

    // Reuses the POST with its body and header, so the refusal is tested on a request that has
    // something to resend.
    post.url = QUrl(server.base() + "/temporary");
    post.followRedirects = false;
    auto refused = exchange(post);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->transportError, "the server answered 307, a redirect to " + server.base() +
                                           "/here, which is not followed");
    EXPECT_EQ(server.requestsFor("/temporary").size(), 1u);
    // The one request counted here is the GET from the 303 above, so the refused 307 has added
    // none.
    EXPECT_EQ(server.requestsFor("/here").size(), 1u);
}

TEST_F(HttpTest, AStalledServerFailsAtTheDeadlineOfTheInjectedClock) {
    server.route("/stall", HttpServer::misbehave(HttpServer::Behaviour::stall));
    std::optional<HttpReply> reply;
    send(get(server.base() + "/stall"), [&](HttpReply answer) { reply = answer; });
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    // Stays 0.1 seconds short of the deadline and then runs queued events, so an answer given too
    // early would be seen. The next step brings the clock to 20.1.
    clock.advance(19.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply.has_value());
    clock.advance(0.2);
    // Checked without pumping, so the deadline has to deliver its answer while the clock is being
    // advanced.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->transportError, "no answer within 20 seconds");
    EXPECT_EQ(inFlight(), 0);
}

}  // namespace
}  // namespace gridmoor::net
