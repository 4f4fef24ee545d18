// The daily usage report against a loopback server: the report key by key, the replies, the
// days kept, sent and dropped, and the schedule that runs it.
#include "app/usage/UsageSender.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include "app/base/Day.h"
#include "app/menu/StatusMenu.h"
#include "app/news/News.h"
#include "app/support/PhoneHomeFixture.h"
#include "app/usage/Daily.h"

namespace gridmoor {
namespace {

using testing::HttpServer;

// Runs the daily usage report against a loopback server and checks what is sent, what stays in
// usage.json and which problem is shown. A test writes the file, sets the server's answer and
// starts a run, directly or through the Daily schedule on the simulated clock. Past days go out as
// one request each. A day leaves the file once it is delivered or too old, while a failed one
// stays and sets lastError. Simulated today is 2025-03-01 unless a test moves the clock, so
// 2025-02-28 is the usual finished day.
class UsageSenderTest : public test::PhoneHomeFixture {
  protected:
    // A run sends nothing without consent, so it is given here for all the tests of the fixture.
    UsageSenderTest() { Preferences::setShareUsage(true); }

    // Sends and waits for `reports` requests and their replies.
    void send(std::size_t reports = 1) {
        exchange([] { UsageSender::run(); }, reports);
    }

    // Sorted because requests for several days are under way together and may arrive in any order.
    // Duplicates are kept on purpose: a day sent twice appears twice.
    std::vector<std::string> sentDays() const {
        std::vector<std::string> days;
        for (const auto& request : server.requestsFor("/api/usage"))
            days.push_back(QJsonDocument::fromJson(request.body)["day"].toString().toStdString());
        std::sort(days.begin(), days.end());
        return days;
    }

    std::vector<std::string> keptDays() const {
        std::vector<std::string> days;
        for (const auto& entry : UsageStore::load())
            days.push_back(entry.first);
        return days;
    }
};

TEST_F(UsageSenderTest, AReportHoldsExactlyTheEightKeys) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":2,"gather_here":1}})");
    send();
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/usage");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The body is compact JSON on a single line.
    EXPECT_FALSE(request.body.contains('\n'));

    const QJsonObject report = QJsonDocument::fromJson(request.body).object();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever their order in
    // the body. Comparing the whole list makes an added key fail as well as a missing one.
    EXPECT_EQ(report.keys(),
              (QStringList{"app", "build", "counts", "day", "install", "os", "sig", "version"}));
    EXPECT_EQ(report["app"].toString(), "gridmoor");
    EXPECT_EQ(report["install"].toString().toStdString(), Preferences::usageInstall());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(report["install"].toString())
                    .hasMatch());
    EXPECT_EQ(report["version"].toString(), GRIDMOOR_TEST_VERSION);
    EXPECT_EQ(report["build"].toString(), "missing");
    QFile osRelease("/etc/os-release");
    // The expected name comes from the machine running the test, so the comparison is made only
    // where the file can be read.
    if (osRelease.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(report["os"].toString().toStdString(), UsageSender::osName(osRelease.readAll()));
    }
    EXPECT_EQ(report["day"].toString(), "2025-02-28");
    EXPECT_EQ(report["counts"].toObject(), (QJsonObject{{"fit_windows", 2}, {"gather_here", 1}}));
    // This build carries no release key: the executable is not signed, which is no fault of it.
    EXPECT_EQ(report["sig"].toString(), "unsigned");

    // Delivered: the day leaves the file.
    EXPECT_TRUE(keptDays().empty());
    EXPECT_FALSE(UsageSender::lastError());
}

TEST_F(UsageSenderTest, AnUndeliveredDayStaysAndGoesAgainWithTheNextDailyRun) {
    // One finished day and today. Only the finished one may go out in the first run, since today's
    // counts can still grow.
    writeData("usage.json", R"({"2025-02-27":{"fit_windows":1},"2025-03-01":{"fit_windows":4}})");
    usageAnswer = HttpServer::answer(500, R"({"message":"Maintenance"})");
    Daily::start();
    // The daily run fetches the news too.
    exchange([&] { clock.advance(60); }, 2);
    EXPECT_EQ(UsageSender::lastError(), "Usage report for 2025-02-27: Maintenance");
    EXPECT_EQ(keptDays(), (std::vector<std::string>{"2025-02-27", "2025-03-01"}));
    EXPECT_EQ(MenuSections::phoneHomeErrors(),
              (std::vector<std::string>{"Usage report for 2025-02-27: Maintenance"}));

    // Nothing retries in between: only the next day's run sends again, today's counts included
    // now that their day is over.
    usageAnswer = HttpServer::answer(200, "");
    // Sixty seconds have passed already, so this stops at 86,399, one second before the next daily
    // run. The single second advanced below then starts it.
    clock.advance(86'400 - 61);
    // A run starts its requests at once, so none in flight means none was started.
    EXPECT_EQ(net::inFlight(), 0);
    EXPECT_EQ(server.requestsFor("/api/usage").size(), 1u);
    // Three requests: the news, the failed day again, and the day that has ended since.
    exchange([&] { clock.advance(1); }, 3);
    EXPECT_EQ(sentDays(), (std::vector<std::string>{"2025-02-27", "2025-02-27", "2025-03-01"}));
    EXPECT_TRUE(keptDays().empty());
    EXPECT_FALSE(UsageSender::lastError());
}

TEST_F(UsageSenderTest, ADeliveryAfterDecliningWritesNoFileAgain) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    // The run starts its request at once, so consent is withdrawn while the reply is still on its
    // way. Handling the delivery afterwards must not save the store again and bring back the file
    // that declining deleted.
    exchange([] {
        UsageSender::run();
        UsageConsent::set(false);
    });
    EXPECT_FALSE(dataExists("usage.json"));
    EXPECT_FALSE(UsageSender::lastError());
}

TEST_F(UsageSenderTest, RepliesOtherThan200AreTheLastError) {
    struct Case {
        HttpServer::Response answer;
        std::string line;
    };
    // A text in "message" is quoted, and otherwise the status is named: the 7 is not a string, so
    // that case falls back to HTTP 400. A 201 counts as a failure too, because only 200 means
    // delivered. The dropped connection has no fixed wording, so its line is left empty and just
    // the prefix is checked.
    const Case cases[] = {
        {HttpServer::answer(503, ""), "Usage report for 2025-02-28: the server answered HTTP 503"},
        {HttpServer::answer(400, R"({"message":7})"),
         "Usage report for 2025-02-28: the server answered HTTP 400"},
        {HttpServer::answer(201, R"({"message":"Created"})"),
         "Usage report for 2025-02-28: Created"},
        {HttpServer::misbehave(HttpServer::Behaviour::hangUp), ""},
    };
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    // The file is written once before the loop. Each failure keeps the day, which is what gives
    // the next case something to send.
    for (const Case& c : cases) {
        usageAnswer = c.answer;
        send();
        ASSERT_TRUE(UsageSender::lastError());
        if (!c.line.empty()) {
            EXPECT_EQ(*UsageSender::lastError(), c.line);
        }
        EXPECT_TRUE(UsageSender::lastError()->starts_with("Usage report for 2025-02-28: "));
        // Logged like the news' and the update check's failures.
        ASSERT_FALSE(desk.logLines().empty());
        EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + *UsageSender::lastError());
        EXPECT_EQ(keptDays(), (std::vector<std::string>{"2025-02-28"}));
    }
}

TEST_F(UsageSenderTest, ARedirectFailsTheReportWhichGoesNowhereElse) {
    // A 307 used to send the whole report on to the address it named, and a 302 as a GET.
    HttpServer other;
    other.route("/api/usage", HttpServer::answer(200, ""));
    const std::string here = server.base().toStdString() + "/api/usage";
    const std::string there = other.base().toStdString() + "/api/usage";
    // The first target is another server, given in full. The second is a bare path back to this
    // server, which the message shows resolved against the request's own address.
    const std::pair<HttpServer::Response, std::string> cases[] = {
        {HttpServer::redirect(307, QByteArray::fromStdString(there)),
         "the server answered 307, a redirect to " + there + ", which is not followed"},
        {HttpServer::redirect(302, "/api/usage"),
         "the server answered 302, a redirect to " + here + ", which is not followed"},
    };
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    for (const auto& [answer, reason] : cases) {
        usageAnswer = answer;
        const std::size_t before = server.requests().size();
        send();
        // Exactly one more request: had the second redirect been followed, it would have come back
        // here and raised the count by two.
        EXPECT_EQ(server.requests().size(), before + 1) << reason;
        const std::string line = "Usage report for 2025-02-28: " + reason;
        EXPECT_EQ(UsageSender::lastError(), line);
        ASSERT_FALSE(desk.logLines().empty());
        EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + line);
        EXPECT_EQ(keptDays(), (std::vector<std::string>{"2025-02-28"}));
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(UsageSenderTest, AReportNeverAnsweredFailsAtItsDeadlineWithALogLine) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    usageAnswer = HttpServer::misbehave(HttpServer::Behaviour::stall);
    UsageSender::run();
    // Waits until the server holds the request before moving the clock, so the deadline runs out
    // on a request that was received and not on one still connecting.
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    // Half a second past the limit of 20 seconds.
    clock.advance(20.5);
    const std::string line = "Usage report for 2025-02-28: no answer within 20 seconds";
    EXPECT_EQ(UsageSender::lastError(), line);
    ASSERT_FALSE(desk.logLines().empty());
    EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + line);
    // At the deadline the connection has to be closed too, not just reported as failed.
    EXPECT_TRUE(testing::pumpUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(UsageSenderTest, ARefusedConnectionKeepsTheDay) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    Preferences::setSite("http://127.0.0.1:" + std::to_string(HttpServer::closedPort()));
    UsageSender::run();
    // No server sees this request, so there is none to count; the error itself is the sign that
    // the run has finished.
    ASSERT_TRUE(testing::pumpUntil([] { return UsageSender::lastError().has_value(); }));
    EXPECT_TRUE(UsageSender::lastError()->starts_with("Usage report for 2025-02-28: "));
    // The prefix "Usage report for 2025-02-28: " is 29 characters long, so a longer line proves
    // that a reason follows it.
    EXPECT_GT(UsageSender::lastError()->size(), 29u);
    EXPECT_EQ(keptDays(), (std::vector<std::string>{"2025-02-28"}));
}

TEST_F(UsageSenderTest, OnlyAnHttpsSiteOrPlainHttpOnALoopbackAddressIsUsed) {
    const std::pair<std::string, bool> cases[] = {
        {"https://example.org", true},
        {"https://example.org:8443/mirror", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},
        {"http://[::1]:8080", true},
        {"http://localhost:8080", true},
        {"http://LOCALHOST", true},
        {"http://example.org", false},
        {"http://localhost.example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://0.0.0.0:8080", false},
        {"http://[::]:8080", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"example.org", false},
        {"https:///news", false},
    };
    for (const auto& [site, used] : cases) {
        Preferences::setSite(site);
        // A refused site reads as empty, the same as no site, so callers need no check of their
        // own; siteProblem() tells the two apart.
        EXPECT_EQ(Preferences::site(), used ? site : "") << site;
        const std::optional<std::string> problem =
            "Site " + site +
            " is not used: only https is allowed (plain http only on a loopback address)";
        EXPECT_EQ(Preferences::siteProblem(), used ? std::nullopt : problem) << site;
    }
}

TEST_F(UsageSenderTest, APlainHttpSiteElsewhereGetsNothingAndIsOneProblemLine) {
    // 0.0.0.0 reaches the loopback server on this machine, but it is not a loopback address: a
    // refused site still in use would show as requests there.
    const std::string site = "http://0.0.0.0:" + std::to_string(server.port());
    Preferences::setSite(site);
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    Daily::start();
    clock.advance(60);
    // A run starts its requests at once, so none in flight means none was started.
    EXPECT_EQ(net::inFlight(), 0);
    // Gives a connection that was started by mistake the chance to reach the server before the
    // requests are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
    const std::string line =
        "Site " + site +
        " is not used: only https is allowed (plain http only on a loopback address)";
    // The daily run covers both news and usage, yet the refused site is listed once and not once
    // for each of them.
    EXPECT_EQ(MenuSections::phoneHomeErrors(), (std::vector<std::string>{line}));
    ASSERT_FALSE(desk.logLines().empty());
    EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + line);
    EXPECT_EQ(keptDays(), (std::vector<std::string>{"2025-02-28"}));
}

TEST_F(UsageSenderTest, NothingIsSentWithoutConsentASiteOrAReadableFile) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    // Each of the three runs lacks one condition while the other two are met: first the site, then
    // consent, then a readable file. A run that sent something would therefore point to the
    // condition it ignored.
    Preferences::setSite("");
    UsageSender::run();
    Preferences::setSite(server.base().toStdString());
    Preferences::setShareUsage(false);
    UsageSender::run();
    Preferences::setShareUsage(true);
    writeData("usage.json", "not json");
    UsageSender::run();
    EXPECT_EQ(net::inFlight(), 0);
    EXPECT_TRUE(server.requests().empty());
    // A file that fails stops the report silently; counting is what shows the problem.
    EXPECT_FALSE(UsageStore::problem());
    // The unreadable file is left as it was, so its counts are not lost to an empty replacement.
    EXPECT_EQ(readData("usage.json"), "not json");
}

TEST_F(UsageSenderTest, TheMenuListsTheProblemsInOrder) {
    newsAnswer = HttpServer::answer(404, "");
    exchange([] { News::fetch(); });
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    usageAnswer = HttpServer::answer(500, R"({"message":"Maintenance"})");
    send();
    // The file is broken only after the send, which needed it readable. The failed count below
    // then adds the third problem, and the other two remain.
    writeData("usage.json", "[");
    UsageStore::count("Fit Windows");
    const std::vector<std::string> lines = MenuSections::phoneHomeErrors();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "News: 127.0.0.1 answered 404");
    EXPECT_EQ(lines[1], "Usage report for 2025-02-28: Maintenance");
    EXPECT_TRUE(lines[2].starts_with("usage.json: ")) << lines[2];
}

// The time zone for one test, put back afterwards.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = getenv("TZ")) before = old;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it read before, so it has to be told to read TZ again.
        tzset();
    }
    ~TimeZone() {
        if (before) {
            setenv("TZ", before->c_str(), 1);
        } else {
            // An unset TZ is not the same as an empty one: unset means the system's zone, while
            // empty means UTC. The variable is therefore removed and not set to "".
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the variable a second time, possibly while the original's zone is still
    // wanted.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> before;
};

TEST_F(UsageSenderTest, TheCutoffCountsCalendarDaysAcrossADaylightSavingChange) {
    // Set before the clock is read, since the calendar day of an instant depends on the zone. The
    // object lives until the end of the test body.
    const TimeZone berlin("Europe/Berlin");
    // 2026-03-31 00:30 in Berlin (summer time since 2026-03-29). 29 times 24 hours earlier it
    // was still 2026-03-01 there, but 29 calendar days back is 2026-03-02.
    clock.setWallStart(Clock::WallTime{} + std::chrono::seconds(1'774'909'800));
    // Checks the start time above. If it fell on another day, the expectations below would fail
    // for the wrong reason.
    ASSERT_EQ(Day::of(clock.now()), "2026-03-31");
    // Eight days: 02-27 and 03-01 are dropped, the four from 03-02 to 03-30 are sent, and today
    // and the future 04-01 stay in the file.
    writeData("usage.json", R"({"2026-02-27":{"a":1},"2026-03-01":{"a":1},"2026-03-02":{"a":1},)"
                            R"("2026-03-15":{"a":1},"2026-03-29":{"a":1},"2026-03-30":{"a":1},)"
                            R"("2026-03-31":{"a":1},"2026-04-01":{"a":1}})");
    send(4);
    EXPECT_EQ(sentDays(),
              (std::vector<std::string>{"2026-03-02", "2026-03-15", "2026-03-29", "2026-03-30"}));
    EXPECT_EQ(keptDays(), (std::vector<std::string>{"2026-03-31", "2026-04-01"}));
    const auto& log = desk.logLines();
    // Searched for anywhere in the log, so the order in which the two days are dropped does not
    // matter.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Gridmoor: usage for 2026-03-01 is over 30 days old, dropped"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Gridmoor: usage for 2026-02-27 is over 30 days old, dropped"),
              log.end());
}

TEST_F(UsageSenderTest, DailyRunsAMinuteAfterStartAndThenEveryDayFromStart) {
    std::vector<double> runs;
    Daily::startWith([&] { runs.push_back(clock.uptime()); });
    clock.advance(59);
    EXPECT_TRUE(runs.empty());
    // Ends at 50 hours, or 180,000 seconds. The later runs fall on whole days counted from the
    // start, at 86,400 and 172,800, and are not shifted by the first run's minute to 86,460.
    clock.advance(50 * 3600 - 59);
    EXPECT_EQ(runs, (std::vector<double>{60, 86'400, 172'800}));
    Daily::reset();
    // Three more days without a run show that reset() also cancels the repetition.
    clock.advance(3 * 86'400);
    EXPECT_EQ(runs.size(), 3u);
}

TEST_F(UsageSenderTest, DailyFetchesTheNewsAndThenSendsTheCounts) {
    writeData("usage.json", R"({"2025-02-28":{"fit_windows":1}})");
    Daily::start();
    clock.advance(59);
    EXPECT_TRUE(server.requests().empty());
    // The last second of the first minute starts both requests, one for the news and one for the
    // single finished day.
    exchange([&] { clock.advance(1); }, 2);
    // Two connections at once: the server may see them in either order.
    EXPECT_EQ(server.requestsFor("/news/gridmoor.json").size(), 1u);
    EXPECT_EQ(server.requestsFor("/api/usage").size(), 1u);
}

TEST(OsNameTest, NameAndVersionFromOsRelease) {
    // The name is NAME followed by VERSION_ID if there is one; PRETTY_NAME and BUILD_ID are not
    // used in their place. Values may be bare or in single or double quotes, and a backslash
    // escape inside double quotes is undone. A commented line does not count, and without NAME the
    // result is "missing", even if ID is there.
    const std::pair<QByteArray, std::string> cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\nID=debian\n",
         "Debian GNU/Linux 12"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\nBUILD_ID=rolling\n", "Arch Linux"},
        {"# NAME=Commented\nNAME=\"Say \\\"Hi\\\"\"\n", "Say \"Hi\""},
        {"ID=unknown\n", "missing"},
        {"", "missing"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(UsageSender::osName(text), name) << text.toStdString();
}

}  // namespace
}  // namespace gridmoor
