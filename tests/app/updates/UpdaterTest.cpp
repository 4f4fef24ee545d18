// The Updater between the framework and the menu, against a loopback server: the reminder row,
// the problem line and its log, the menu's check, and the automatic-check switch.
#include "app/updates/Updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/base/Preferences.h"
#include "app/menu/StatusMenu.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "net/Http.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"
#include "support/TestSigner.h"
#include "update/Releases.h"
#include "update/ScriptedUpdateUi.h"

namespace gridmoor {
namespace {

using testing::HttpServer;

// Drives the shared Updater against a loopback HTTP server on a simulated clock, and checks what
// ends up in the menu rows, the desktop log and a scripted update window. A test sets the site,
// publishes a signed feed, calls start(), then triggers a check by advancing the clock or running
// the menu row. settle() then pumps real network events until the session ends or the window waits
// for an answer. The Updater is one shared object that outlives a test, so the destructor resets
// it. The site must be set before start(), as the feed depends on it.
class UpdaterTest : public test::SimFixture {
  protected:
    UpdaterTest() {
        addMainScreen();
        SettingsStore::load();
        Preferences::setSite("");
        // Answered, so the menu's first rows are the update's own.
        Preferences::setShareUsage(false);
        // The install target named in start() begins as a file holding "old", so the install test
        // can tell a replaced program from an untouched one.
        QDir().mkpath(home->filePath("bin"));
        QFile program(home->filePath("bin/gridmoor-instance"));
        program.open(QIODevice::WriteOnly);
        program.write("old");
    }
    ~UpdaterTest() override {
        // QSettings keeps the first test's configuration folder for the whole process.
        Preferences::setSite("");
        // The reset comes before the pumping, so no new check can start while requests drain. The
        // server member is destroyed after this body, so it is still there for the replies being
        // waited for.
        Updater::shared().reset();
        testing::pumpUntil([] { return net::inFlight() == 0; });
    }

    // Without a feed argument, feedUrl stays as the Updater filled it in before this callback,
    // which is how the tests exercise the site preference. A feed argument bypasses that
    // preference.
    void start(std::optional<QUrl> feed = std::nullopt) {
        Updater::shared().start(
            [&](update::UpdateConfig& c) {
                c.runningVersion = "0.1.0";
                c.publicKey = signer.publicKey();
                c.installTarget = home->filePath("bin/gridmoor-instance");
                c.packageLists = home->filePath("no-lists");
                c.settingsFile = home->filePath("updates.ini");
                // Captures the fixture and not the value, so the answer follows the focus member
                // at the moment the framework asks.
                c.immediateFocus = [this] { return focus; };
                if (feed) c.feedUrl = *feed;
            },
            std::make_unique<test::ScriptedUpdateUi>(ui));
    }
    void publish(const QString& version) {
        test::publish(server, "/updates/gridmoor.json",
                      test::feedOf({test::releaseEntry(server.base(), version, "new", signer)}),
                      signer);
    }
    // Needs a started Updater, because it dereferences the controller. An open offer keeps the
    // session in progress until it is answered, so waiting for the session's end alone would time
    // out whenever a window is showing.
    void settle() {
        ASSERT_TRUE(testing::pumpUntil([&] {
            return !Updater::shared().controller->sessionInProgress() || ui.pending != nullptr;
        }));
    }
    // Returns a copy of the first row whose title starts with the prefix. A missing row throws,
    // which fails the test at once instead of running an empty action.
    static MenuRow row(const std::string& prefix) {
        for (const MenuRow& r : StatusMenu::rows()) {
            if (r.title.starts_with(prefix)) return r;
        }
        throw std::runtime_error("no row " + prefix);
    }
    static bool hasRow(const std::string& prefix) {
        for (const MenuRow& r : StatusMenu::rows()) {
            if (r.title.starts_with(prefix)) return true;
        }
        return false;
    }
    void chooseCheckForUpdates() {
        row("Check for Updates…").run();
        settle();
    }
    std::size_t feedRequests() const { return server.requestsFor("/updates/gridmoor.json").size(); }

    // Members are initialised in declaration order, so the core application exists before the
    // server below it is built.
    bool appReady = testing::ensureCoreApplication();
    HttpServer server;
    testing::TestSigner signer;
    test::ScriptedUpdateUi::Log ui;
    bool focus = false;
};

TEST_F(UpdaterTest, AnUpdateFoundInTheBackgroundIsARowAtTheTopUntilTheUserSeesIt) {
    Preferences::setSite(server.base().toStdString());
    publish("0.2.0");
    start();
    // The scheduled check falls within the first simulated minute. Advancing the clock only starts
    // it; the reply still arrives over a real socket, which is why settle() follows.
    clock.advance(60);
    settle();
    EXPECT_EQ(Updater::shared().available, "0.2.0");
    EXPECT_EQ(ui.windows(), 0u);
    const std::vector<MenuRow> rows = StatusMenu::rows();
    EXPECT_EQ(rows[0].title, "Update Available: Gridmoor 0.2.0…");
    EXPECT_EQ(rows[1].kind, MenuRow::Kind::separator);

    // Choosing it asks for a user-initiated check, which shows the framework's window.
    rows[0].run();
    settle();
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_EQ(ui.offers[0].version, "0.2.0");
    EXPECT_FALSE(Updater::shared().available);
    EXPECT_FALSE(hasRow("Update Available"));
    // Answers the offer left pending by settle(), so the session does not stay open into the
    // teardown.
    ui.answer(update::UpdateChoice::remindLater);
}

TEST_F(UpdaterTest, InFocusTheFrameworkShowsTheScheduledUpdateItself) {
    Preferences::setSite(server.base().toStdString());
    publish("0.2.0");
    // Set before start(), so the scheduled check already finds the application in focus. The offer
    // then goes straight to the window and no reminder row is needed.
    focus = true;
    start();
    clock.advance(60);
    settle();
    EXPECT_EQ(ui.offers.size(), 1u);
    EXPECT_FALSE(Updater::shared().available);
    ui.answer(update::UpdateChoice::remindLater);
    EXPECT_FALSE(hasRow("Update Available"));
}

TEST_F(UpdaterTest, AFailedCheckIsAProblemLineUntilACheckFindsNothing) {
    // No site is set, so the feed is passed directly. It names a port with no listener, which
    // makes the connection fail without any timeout.
    start(QUrl(QString("http://127.0.0.1:%1/updates/gridmoor.json").arg(HttpServer::closedPort())));
    chooseCheckForUpdates();
    ASSERT_TRUE(Updater::shared().lastError);
    const std::string line = "  Update check: " + *Updater::shared().lastError;
    EXPECT_TRUE(hasRow(line)) << line;
    EXPECT_TRUE(line.starts_with("  Update check: The update server could not be reached: "))
        << line;
    EXPECT_EQ(desk.logLines().back(),
              "Gridmoor: update check failed: " + *Updater::shared().lastError);
    EXPECT_EQ(ui.errors.size(), 1u);

    Preferences::setSite(server.base().toStdString());
    // The same version as runningVersion in start(), so the feed loads correctly but offers
    // nothing newer.
    publish("0.1.0");
    start();
    // Counted after the second start(), so that only lines written by the check itself could
    // change the total.
    const std::size_t logged = desk.logLines().size();
    chooseCheckForUpdates();
    EXPECT_EQ(ui.upToDate.size(), 1u);
    EXPECT_FALSE(Updater::shared().lastError);
    EXPECT_FALSE(hasRow("  Update check: "));
    // "No update found" reaches the Updater as an abort too, and is not logged.
    EXPECT_EQ(desk.logLines().size(), logged);
}

TEST_F(UpdaterTest, WithoutASiteTheMenusCheckSaysSoAndNothingIsScheduled) {
    start();
    // No pending timer means that no later check is waiting, which a count of requests alone could
    // not show.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    chooseCheckForUpdates();
    EXPECT_EQ(Updater::shared().lastError,
              "No update source is configured for this copy of Gridmoor.");
    EXPECT_EQ(ui.errors,
              (std::vector<QString>{"No update source is configured for this copy of Gridmoor."}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, APlainHttpSiteElsewhereIsNeverAskedAndTheCheckSaysWhy) {
    // 0.0.0.0 reaches the loopback server on this machine, but it is not a loopback address: a
    // refused site still in use would show as requests there.
    const std::string site = "http://0.0.0.0:" + std::to_string(server.port());
    Preferences::setSite(site);
    publish("0.2.0");
    start();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    chooseCheckForUpdates();
    const QString why = QString::fromStdString(
        "Site " + site +
        " is not used: only https is allowed (plain http only on a loopback address).");
    EXPECT_EQ(ui.errors, (std::vector<QString>{why}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, SwitchingAutomaticChecksOffStopsScheduledChecksButNotTheMenu) {
    Preferences::setSite(server.base().toStdString());
    publish("0.1.0");
    start();
    EXPECT_TRUE(Updater::shared().automaticChecks());
    Updater::shared().setAutomaticChecks(false);
    // Seven simulated days pass without a request. The count of one after the menu's check, taken
    // once events have been pumped, confirms it.
    clock.advance(7 * update::UpdateSettings::day);
    EXPECT_EQ(feedRequests(), 0u);

    chooseCheckForUpdates();
    EXPECT_EQ(feedRequests(), 1u);
    EXPECT_EQ(ui.upToDate.size(), 1u);
}

TEST_F(UpdaterTest, AnInstalledUpdateRelaunchesIntoTheNewExecutable) {
    Preferences::setSite(server.base().toStdString());
    const QByteArray bytes = "#!new gridmoor-instance\n";
    // publish() is not used here because its entry is made for the bytes "new". The entry must be
    // made from the same bytes that the route serves, or the download would not match it.
    QJsonObject entry = test::releaseEntry(server.base(), "0.2.0", bytes, signer);
    server.route("/files/0.2.0", HttpServer::answer(200, bytes));
    test::publish(server, "/updates/gridmoor.json", test::feedOf({entry}), signer);
    // The choice is scripted in advance, so no offer stays pending and settle() waits through
    // download and installation to the end of the session.
    ui.choices = {update::UpdateChoice::install};
    ui.relaunch = true;
    start();
    chooseCheckForUpdates();
    QFile program(Updater::shared().controller->config().installTarget);
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), bytes);
    EXPECT_TRUE(Updater::shared().relaunchRequested());
    EXPECT_FALSE(Updater::shared().lastError);
}

TEST_F(UpdaterTest, ResetForgetsEverythingTheUpdaterHeld) {
    Preferences::setSite(server.base().toStdString());
    publish("0.2.0");
    start();
    clock.advance(60);
    settle();
    // Set by hand because the successful check above leaves no error; the background check has
    // already filled in the available version.
    Updater::shared().lastError = "earlier";
    Updater::shared().reset();
    EXPECT_FALSE(Updater::shared().controller);
    EXPECT_FALSE(Updater::shared().available);
    EXPECT_FALSE(Updater::shared().lastError);
    EXPECT_FALSE(Updater::shared().relaunchRequested());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Before start-up the menu's check does nothing rather than fail.
    row("Check for Updates…").run();
    EXPECT_EQ(feedRequests(), 1u);
}

}  // namespace
}  // namespace gridmoor
