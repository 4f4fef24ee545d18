// The controller against a real loopback server: what each check shows and tells its delegate,
// the schedule on the manual clock, and installing into a temporary folder only after the
// download's checks.
#include "update/UpdateController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "net/Http.h"
#include "platform/Platform.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"
#include "support/TestSigner.h"
#include "update/Releases.h"
#include "update/ScriptedUpdateUi.h"

namespace gridmoor::update {
namespace {

using testing::HttpServer;

// Every callback as a line, in order.
class RecordingDelegate final : public UpdateDelegate {
  public:
    std::vector<std::string> calls;
    // When false, the host does no reminding of its own, and the controller shows a scheduled
    // update without asking shouldShowScheduledUpdate first.
    bool gentle = true;

    bool supportsGentleReminders() override { return gentle; }
    bool shouldShowScheduledUpdate(bool focus) override {
        calls.push_back(focus ? "shouldShow(focus)" : "shouldShow(no focus)");
        // The answer repeats the focus it was told, so a test steers a scheduled update to the
        // window or to the host by setting the fixture's focus.
        return focus;
    }
    void willHandleShowingUpdate(bool shows, const QString& version) override {
        calls.push_back((shows ? "frameworkShows " : "hostReminds ") + version.toStdString());
    }
    void userDidAttend() override { calls.push_back("attended"); }
    void willEndHandling() override { calls.push_back("ended"); }
    void didNotFindUpdate() override { calls.push_back("notFound"); }
    void didAbortWithError(const UpdateError& error) override {
        // The number goes into the line, as in "abort 1003" for a server out of reach. The
        // description is kept apart in lastError because parts of it vary.
        calls.push_back("abort " + std::to_string(error.code));
        lastError = error.description;
    }
    QString lastError;
};

class UpdateControllerTest : public ::testing::Test {
  protected:
    using Calls = std::vector<std::string>;

    void SetUp() override {
        // The simulated desktop and clock have to be in place before a test makes a controller,
        // since its schedule and timeouts run on that clock.
        Platform::install(desktop, clock);
        QDir().mkpath(dir.filePath("bin"));
        QDir().mkpath(dir.filePath("dpkg"));
        writeFile(target(), oldBytes);
    }
    void TearDown() override {
        // The controller goes first, while the delegate, the log and the server it refers to still
        // exist. Requests it left behind are then pumped to their end, so that no late reply
        // reaches the next test.
        controller.reset();
        EXPECT_TRUE(testing::pumpUntil([] { return net::inFlight() == 0; }));
    }

    QString target() const { return dir.filePath("bin/app-instance"); }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty, which equals neither oldBytes nor newBytes,
        // so a vanished executable fails the comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    UpdateConfig config() {
        UpdateConfig c;
        c.appName = "Example";
        c.runningVersion = "0.1.0";
        c.feedUrl = QUrl(server.base() + "/updates/example.json");
        c.publicKey = signer.publicKey();
        c.installTarget = target();
        c.packageLists = dir.filePath("dpkg");
        c.releasePage = QUrl("https://example.org/");
        // Every controller a test makes gets this same file, which is how settings and the time of
        // the last check carry over a simulated restart.
        c.settingsFile = dir.filePath("settings.ini");
        // The lambda reads the member at each call, so a test can change focus after the
        // controller is made.
        c.immediateFocus = [this] { return focus; };
        c.relaunch = [this] { ++relaunches; };
        return c;
    }
    void make(UpdateConfig c) {
        // The right-hand side runs first, so the new controller is constructed before the old one
        // is destroyed. What the old one should pass on must already be stored by then. Each
        // controller owns its own UI, but they all write to the one log.
        controller = std::make_unique<UpdateController>(
            std::move(c), delegate, std::make_unique<test::ScriptedUpdateUi>(ui));
    }
    void make() { make(config()); }

    // Publishes a feed offering `version`, whose file is `bytes`, served as `served`.
    QJsonObject offer(const QString& version, const QByteArray& bytes,
                      std::optional<QByteArray> served = std::nullopt) {
        // The entry always describes `bytes`. Passing something else as `served` gives a correctly
        // signed feed whose download does not match it.
        QJsonObject entry = test::releaseEntry(server.base(), version, bytes, signer);
        server.route(("/files/" + version).toLatin1(),
                     HttpServer::answer(200, served.value_or(bytes)));
        test::publish(server, "/updates/example.json", test::feedOf({entry}), signer);
        return entry;
    }
    void publish(const QJsonObject& entry) {
        // Only the feed and its signature are replaced; the route of the release file stays as
        // offer set it.
        test::publish(server, "/updates/example.json", test::feedOf({entry}), signer);
    }

    // Waits until the session is over or a window waits for the user.
    void settle() {
        // A session whose window is open is still in progress, so waiting for its end alone would
        // hang until the time limit. The server answers over real sockets, which is why events are
        // pumped here although the schedule uses a manual clock.
        ASSERT_TRUE(testing::pumpUntil(
            [&] { return !controller->sessionInProgress() || ui.pending != nullptr; }));
    }
    void checkNow() {
        controller->checkForUpdates();
        settle();
    }
    // The signature has a path of its own and is not counted, so a check adds one.
    std::size_t feedRequests() const { return server.requestsFor("/updates/example.json").size(); }
    QStringList leftovers() const {
        // Hidden files are listed too, so a temporary download with a leading dot would show up.
        return QDir(dir.filePath("bin")).entryList(QDir::Files | QDir::Hidden);
    }

    // Declared first, so that the application object exists before the members below are
    // constructed.
    bool appReady = testing::ensureCoreApplication();
    SimDesktop desktop;
    ManualClock clock;
    HttpServer server;
    testing::TestSigner signer;
    QTemporaryDir dir;
    RecordingDelegate delegate;
    test::ScriptedUpdateUi::Log ui;
    std::unique_ptr<UpdateController> controller;
    bool focus = false;
    int relaunches = 0;
    const QByteArray oldBytes = "#!old executable\n";
    const QByteArray newBytes = "#!new executable, version 0.2.0\n";
};

TEST_F(UpdateControllerTest, AUserInitiatedCheckShowsTheUpdateAndEndsWithTheUsersChoice) {
    offer("0.2.0", newBytes);
    make();
    // No choice is scripted, so the window stays open with its answer pending and settle returns
    // while the session is still running.
    checkNow();
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_EQ(ui.offers[0].version, "0.2.0");
    EXPECT_EQ(ui.offers[0].currentVersion, "0.1.0");
    EXPECT_EQ(ui.offers[0].notes, "What changed in 0.2.0");
    EXPECT_EQ(delegate.calls, (Calls{"frameworkShows 0.2.0", "attended"}));

    // A second request while the window is open brings it forward instead of checking again.
    controller->checkForUpdates();
    EXPECT_EQ(ui.raised, 1);
    EXPECT_EQ(feedRequests(), 1u);

    ui.answer(UpdateChoice::remindLater);
    EXPECT_EQ(delegate.calls.back(), "ended");
    EXPECT_FALSE(controller->sessionInProgress());
    EXPECT_EQ(readFile(target()), oldBytes);
}

TEST_F(UpdateControllerTest, AScheduledUpdateIsLeftToTheHostUnlessTheAppIsInFocus) {
    offer("0.2.0", newBytes);
    make();
    clock.advance(60);  // the first scheduled check
    settle();
    EXPECT_EQ(feedRequests(), 1u);
    // The host takes over the reminder, so the session ends here with no window, no "attended" and
    // no "ended".
    EXPECT_EQ(delegate.calls, (Calls{"shouldShow(no focus)", "hostReminds 0.2.0"}));
    EXPECT_EQ(ui.windows(), 0u);

    delegate.calls.clear();
    focus = true;
    clock.advance(UpdateSettings::day);
    settle();
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_EQ(delegate.calls, (Calls{"shouldShow(focus)", "frameworkShows 0.2.0", "attended"}));
    EXPECT_EQ(ui.offers.size(), 1u);

    // A host without gentle reminders always gets the window.
    ui.answer(UpdateChoice::remindLater);
    delegate.calls.clear();
    delegate.gentle = false;
    focus = false;
    clock.advance(UpdateSettings::day);
    settle();
    EXPECT_EQ(delegate.calls, (Calls{"frameworkShows 0.2.0", "attended"}));
}

TEST_F(UpdateControllerTest, NothingNewerIsUpToDateForTheUserAndSilentOnSchedule) {
    offer("0.1.0", oldBytes);
    make();
    checkNow();
    EXPECT_EQ(ui.upToDate, (std::vector<QString>{"Example 0.1.0"}));
    // Finding nothing newer is reported to the delegate as an abort with code 1001, but the user
    // gets the up-to-date message and no error window.
    EXPECT_EQ(delegate.calls, (Calls{"notFound", "abort 1001"}));
    EXPECT_TRUE(ui.errors.empty());

    clock.advance(60);
    settle();
    // The one window is still that of the first check. The second feed request shows that the
    // scheduled check did run, and that the manual check had not put it off.
    EXPECT_EQ(ui.windows(), 1u);
    EXPECT_EQ(feedRequests(), 2u);

    // Asking while a scheduled check is under way makes its outcome the user's.
    clock.advance(UpdateSettings::day);
    // There is no settle after the advance, so the scheduled check is still waiting for the
    // server. The request joins it: the feed is fetched a third time, not a fourth, and the result
    // now gets a window.
    controller->checkForUpdates();
    settle();
    EXPECT_EQ(feedRequests(), 3u);
    EXPECT_EQ(ui.upToDate.size(), 2u);
}

TEST_F(UpdateControllerTest, ASkippedVersionIsIgnoredOnScheduleButShownWhenTheUserAsks) {
    offer("0.2.0", newBytes);
    ui.choices = {UpdateChoice::skip};
    make();
    checkNow();
    EXPECT_EQ(delegate.calls.back(), "ended");

    delegate.calls.clear();
    // With focus on, an offered update would show as "shouldShow(focus)", so "notFound" can only
    // mean that the skipped version was passed over.
    focus = true;
    clock.advance(60);
    settle();
    EXPECT_EQ(delegate.calls, (Calls{"notFound", "abort 1001"}));

    ui.choices = {UpdateChoice::remindLater};
    checkNow();
    EXPECT_EQ(ui.offers.size(), 2u);
}

TEST_F(UpdateControllerTest, FeedsThatAreNotSignedOrNotReachableAreErrorsNeverUpdates) {
    make();
    struct Case {
        const char* name;
        std::function<void()> serve;
        UpdateError::Code code;
    };
    // This feed is sound in itself. The first two cases go wrong only by what is served beside it
    // or in its place.
    const QByteArray feed =
        test::feedOf({test::releaseEntry(server.base(), "0.2.0", newBytes, signer)});
    const Case cases[] = {
        {"unsigned", [&] { server.route("/updates/example.json", HttpServer::answer(200, feed)); },
         UpdateError::network},
        {"tampered",
         [&] {
             QByteArray other = feed;
             other.replace("0.2.0", "0.3.0");
             server.route("/updates/example.json", HttpServer::answer(200, other));
             server.route("/updates/example.json.sig",
                          HttpServer::answer(200, signer.signBase64(feed).toLatin1()));
         },
         UpdateError::invalidFeed},
        {"server error",
         [&] { server.route("/updates/example.json", HttpServer::answer(503, "down")); },
         UpdateError::network},
        {"too large",
         [&] {
             // One byte over the cap and properly signed. Spaces would not parse either, but that
             // would be invalidFeed; the network code shows that the fetch itself gave up.
             test::publish(server, "/updates/example.json", QByteArray(maxFeedBytes + 1, ' '),
                           signer);
         },
         UpdateError::network},
    };
    for (const Case& c : cases) {
        // Clears the signature left by the case before. It has to come before serve, because two
        // of the cases put up a signature of their own.
        server.route("/updates/example.json.sig", HttpServer::answer(404, ""));
        c.serve();
        delegate.calls.clear();
        ui.errors.clear();
        checkNow();
        EXPECT_EQ(delegate.calls, (Calls{"abort " + std::to_string(c.code)})) << c.name;
        EXPECT_EQ(ui.errors.size(), 1u) << c.name;
        EXPECT_TRUE(ui.offers.empty()) << c.name;
    }

    // Scheduled checks fail without a window; the delegate still hears of it.
    ui.errors.clear();
    delegate.calls.clear();
    // The routes of the last case are still in place, so this scheduled check fails as well.
    clock.advance(60);
    settle();
    EXPECT_EQ(delegate.calls.size(), 1u);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(UpdateControllerTest, AnUnreachableOrStalledServerFailsTheCheck) {
    UpdateConfig closed = config();
    closed.feedUrl =
        QUrl(QString("http://127.0.0.1:%1/updates/example.json").arg(HttpServer::closedPort()));
    make(closed);
    // Nothing listens on that port, so the connection is refused and the manual clock need not
    // move.
    checkNow();
    EXPECT_EQ(delegate.calls, (Calls{"abort 1003"}));
    EXPECT_TRUE(delegate.lastError.startsWith("The update server could not be reached: "))
        << delegate.lastError.toStdString();

    server.route("/updates/example.json", HttpServer::misbehave(HttpServer::Behaviour::stall));
    make();
    delegate.calls.clear();
    // checkNow would not do here: its settle waits for an end that comes only once the clock is
    // moved.
    controller->checkForUpdates();
    // The request has to be under way before the clock jumps. The first controller never reached
    // this server, so the count starts from zero.
    ASSERT_TRUE(testing::pumpUntil([&] { return server.requests().size() == 1; }));
    EXPECT_TRUE(controller->sessionInProgress());
    // One second past the limit of 30, which is measured on the manual clock, so the test does not
    // really wait.
    clock.advance(31);
    settle();
    EXPECT_EQ(delegate.calls, (Calls{"abort 1003"}));
    EXPECT_TRUE(delegate.lastError.contains("no answer within 30 seconds"));
}

TEST_F(UpdateControllerTest, WithoutASourceOnlyTheUserHearsOfIt) {
    UpdateConfig none = config();
    none.feedUrl = QUrl();
    make(none);
    // Without a feed address the schedule is not even started, so there is no timer that could
    // fire.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10 * UpdateSettings::day);
    EXPECT_TRUE(delegate.calls.empty());

    controller->checkForUpdates();
    // Checked without settle, since the answer is given within the call and no request is made.
    EXPECT_EQ(ui.errors,
              (std::vector<QString>{"No update source is configured for this copy of Example."}));
    EXPECT_EQ(delegate.calls, (Calls{"abort 1002"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateControllerTest, SwitchingAutomaticChecksOffStopsTheScheduleNotTheUser) {
    offer("0.1.0", oldBytes);
    make();
    EXPECT_TRUE(controller->automaticallyChecksForUpdates());
    EXPECT_EQ(controller->updateCheckInterval(), UpdateSettings::day);
    controller->setAutomaticallyChecksForUpdates(false);
    // Three days would have covered the first check after 60 seconds and the daily ones after it.
    clock.advance(3 * UpdateSettings::day);
    EXPECT_EQ(feedRequests(), 0u);

    // The setting outlives the controller.
    make();
    EXPECT_FALSE(controller->automaticallyChecksForUpdates());
    clock.advance(3 * UpdateSettings::day);
    EXPECT_EQ(feedRequests(), 0u);
    checkNow();
    EXPECT_EQ(feedRequests(), 1u);

    controller->setAutomaticallyChecksForUpdates(true);
    clock.advance(UpdateSettings::day);
    settle();
    EXPECT_EQ(feedRequests(), 2u);
}

TEST_F(UpdateControllerTest, AStartAfterARecentCheckWaitsForTheRestOfTheInterval) {
    offer("0.1.0", oldBytes);
    make();
    clock.advance(60);
    settle();
    EXPECT_EQ(feedRequests(), 1u);

    clock.advance(3600);
    make();  // a restart an hour later
    // The last check was 3600 seconds before the restart, so this stops 10 seconds short of a full
    // interval and the next step passes it by 10. It also goes well beyond the 60 seconds after
    // which a first start checks, so a restart must not count as one.
    clock.advance(UpdateSettings::day - 3600 - 10);
    EXPECT_EQ(feedRequests(), 1u);
    clock.advance(20);
    settle();
    EXPECT_EQ(feedRequests(), 2u);
}

TEST_F(UpdateControllerTest, InstallingReplacesTheExecutableOnlyAfterItsChecks) {
    offer("0.2.0", newBytes);
    ui.choices = {UpdateChoice::install};
    ui.relaunch = true;
    make();
    checkNow();
    EXPECT_EQ(readFile(target()), newBytes);
    EXPECT_TRUE(QFileInfo(target()).isExecutable());
    EXPECT_EQ(readFile(target() + ".old"), oldBytes);
    EXPECT_EQ(ui.installed, (std::vector<QString>{"Example 0.2.0 is installed"}));
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(ui.progressOpen);
    // The last report has to be the full size, 32 bytes here.
    EXPECT_EQ(ui.progress.back(), newBytes.size());
    EXPECT_EQ(delegate.calls, (Calls{"frameworkShows 0.2.0", "attended", "ended"}));
    // The exact list also rules out a partial download left beside the executable.
    EXPECT_EQ(leftovers(), (QStringList{"app-instance", "app-instance.old"}));

    // The new version's start lets the old one go.
    make();
    EXPECT_FALSE(QFile::exists(target() + ".old"));
}

TEST_F(UpdateControllerTest, ADownloadThatFailsItsChecksLeavesTheOldExecutableByteForByte) {
    struct Case {
        const char* name;
        std::function<QJsonObject()> serve;
        UpdateError::Code code;
    };
    testing::TestSigner stranger;
    // Swapping "new" for "bad" keeps the length at 32 bytes, so the size cannot reveal it. A short
    // file is found out when it is verified, while one that runs past its declared size already
    // fails as a download.
    const Case cases[] = {
        {"tampered file",
         [&] { return offer("0.2.0", newBytes, QByteArray(newBytes).replace("new", "bad")); },
         UpdateError::verification},
        {"shorter than declared", [&] { return offer("0.2.0", newBytes, newBytes.left(10)); },
         UpdateError::verification},
        {"longer than declared", [&] { return offer("0.2.0", newBytes, newBytes + "more"); },
         UpdateError::download},
        {"signed by another key",
         [&] {
             QJsonObject entry = offer("0.2.0", newBytes);
             // The file is intact and the feed is signed with the right key; only the signature
             // over the file comes from another signer.
             entry["signature"] = stranger.signBase64(newBytes);
             // offer has already published the unedited entry, so the changed one has to replace
             // it.
             publish(entry);
             return entry;
         },
         UpdateError::verification},
        {"missing file",
         [&] {
             QJsonObject entry = offer("0.2.0", newBytes);
             // Set after offer, which would otherwise put the good file back on this path.
             server.route("/files/0.2.0", HttpServer::answer(404, "gone"));
             return entry;
         },
         UpdateError::download},
    };
    make();
    for (const Case& c : cases) {
        c.serve();
        delegate.calls.clear();
        ui.errors.clear();
        // Each window takes one choice from the script, so it is refilled for every case.
        ui.choices = {UpdateChoice::install};
        checkNow();
        // The failure is reported before the session ends, and both come after the window was
        // shown and answered.
        EXPECT_EQ(delegate.calls, (Calls{"frameworkShows 0.2.0", "attended",
                                         "abort " + std::to_string(c.code), "ended"}))
            << c.name;
        EXPECT_EQ(ui.errors.size(), 1u) << c.name;
        EXPECT_TRUE(ui.installed.empty()) << c.name;
        EXPECT_EQ(readFile(target()), oldBytes) << c.name;
        EXPECT_EQ(leftovers(), QStringList{"app-instance"}) << c.name;
    }
    EXPECT_EQ(relaunches, 0);
}

TEST_F(UpdateControllerTest, ACancelledDownloadChangesNothing) {
    offer("0.2.0", newBytes);
    ui.choices = {UpdateChoice::install};
    // The scripted UI cancels at the first progress report with more than zero bytes, so the
    // download is stopped after data has begun to arrive.
    ui.cancelDownload = true;
    make();
    checkNow();
    // Stopping is the user's own decision, so no error window follows.
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(delegate.calls.back(), "ended");
    EXPECT_EQ(readFile(target()), oldBytes);
    EXPECT_EQ(leftovers(), QStringList{"app-instance"});
}

TEST_F(UpdateControllerTest, APackagedCopyOpensTheReleasePageInsteadOfInstalling) {
    // The list names the install target in the folder that config hands over, which turns the same
    // file into a packaged copy.
    writeFile(dir.filePath("dpkg/example.list"), ("/.\n" + target() + "\n").toUtf8());
    QJsonObject entry = offer("0.2.0", newBytes);
    ui.choices = {UpdateChoice::install};
    make();
    checkNow();
    EXPECT_EQ(desktop.openedURLs(), (std::vector<std::string>{"https://example.org/"}));
    ASSERT_EQ(ui.infos.size(), 1u);
    EXPECT_EQ(ui.infos[0].first, "Example 0.2.0 is available");
    EXPECT_TRUE(ui.infos[0].second.contains("package manager")) << ui.infos[0].second.toStdString();
    // The place is judged before anything is fetched, so the release file is not requested at all.
    EXPECT_TRUE(server.requestsFor("/files/0.2.0").empty());
    EXPECT_EQ(readFile(target()), oldBytes);

    // A release's own page comes before the site.
    entry["page"] = "https://example.org/releases/0.2.0";
    // Only the page was added to the entry kept from above, so the changed address must come from
    // it.
    publish(entry);
    ui.choices = {UpdateChoice::install};
    checkNow();
    EXPECT_EQ(desktop.openedURLs().back(), "https://example.org/releases/0.2.0");
}

}  // namespace
}  // namespace gridmoor::update
