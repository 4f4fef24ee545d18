// The gridmoor program itself on a private desktop: command URLs, hotkeys, files at first start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <string>

#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {
namespace {

class ProgramX11Test : public AppX11Test {
  protected:
    QString dataFile(const QString& name) const {
        return QString::fromStdString(session_->dataHome()) + "/Gridmoor/" + name;
    }
    QString socketPath() const {
        return QString::fromStdString(session_->runtimeDir() + "/gridmoor/display-" +
                                      session_->display().substr(1) + ".socket");
    }
    QByteArray read(const QString& name) const {
        QFile file(dataFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(dataFile(name)).absolutePath());
        QFile file(dataFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Starts the program and waits until it takes commands.
    void start() {
        ASSERT_GT(session().spawn({GRIDMOOR_BINARY}), 0);
        ASSERT_TRUE(session().waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    }
    RunResult command(const std::string& url) { return session().run({GRIDMOOR_BINARY, url}); }
    std::string lastTitle() {
        return QJsonDocument::fromJson(read("last-report.json"))["title"].toString().toStdString();
    }
};

TEST_F(ProgramX11Test, FirstStartWritesDefaultSettingsAndCommandsReport) {
    auto a = session().launchXlogo({"-geometry", "400x300+100+100"});
    auto b = session().launchXlogo({"-geometry", "400x300+600+500"});
    auto term = session().launchXterm();
    ASSERT_TRUE(a && b && term);
    start();
    const QJsonObject settings = QJsonDocument::fromJson(read("settings.json")).object();
    EXPECT_EQ(settings.size(), 12);
    EXPECT_EQ(settings["hotkeys"].toObject()["fit"].toString(), "ctrl+opt+cmd+f");
    EXPECT_FALSE(QFileInfo::exists(dataFile("arrangements.json")));

    // The terminal is in front; the named application is fitted instead.
    activate(*term);
    RunResult r = command("gridmoor://fit?bundle=XLogo");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Fit XLogo: 2 windows\n");
    EXPECT_TRUE(near(frameOf(*a), Rect{0, 0, 957, 1080}) ||
                near(frameOf(*b), Rect{0, 0, 957, 1080}));
    EXPECT_TRUE(near(frameOf(*a), Rect{963, 0, 957, 1080}) ||
                near(frameOf(*b), Rect{963, 0, 957, 1080}));
    EXPECT_EQ(lastTitle(), "Fit XLogo: 2 windows");

    const struct {
        const char* url;
        int exitCode;
        const char* output;
    } cases[] = {
        {"gridmoor://zoom", 1, "URL failed\n  unknown action in gridmoor://zoom\n"},
        {"gridmoor://tidyAll", 1, "URL failed\n  unknown action in gridmoor://tidyAll\n"},
        {"gridmoor://save", 1, "Save Arrangement failed\n  save needs &name=\n"},
        {"gridmoor://fit?bundle=org.example.NotRunning", 1,
         "URL gridmoor://fit?bundle=org.example.NotRunning failed\n  org.example.NotRunning is "
         "not running\n"},
        {"gridmoor://save?name=A&name=B&bundle=XLogo", 0, "Saved \"A\": 2 windows\n"},
        {"gridmoor://login?on=true", 1, "URL failed\n  login: on must be 0 or 1, got true\n"},
        {"not a url", 2, ""},
    };
    for (const auto& c : cases) {
        r = command(c.url);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.url;
        EXPECT_EQ(r.output, c.output) << c.url;
    }

    // Launch at login starts the program users run, not the instance behind it.
    r = command("gridmoor://login");
    EXPECT_EQ(r.output, "Launch at Login on\n");
    QFile entry(QString::fromStdString(session_->configHome()) + "/autostart/gridmoor.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" GRIDMOOR_BINARY "\"\n"));
}

TEST_F(ProgramX11Test, HotkeysActOnTheActiveApplicationAndHeldCombinationsAreReported) {
    // Another client holds ctrl+opt+cmd+c before Gridmoor starts.
    ASSERT_EQ(ws().registerHotKey(1, 8, 0x1900), 0);
    auto a = session().launchXlogo({"-geometry", "400x300+100+100"});
    auto b = session().launchXlogo({"-geometry", "400x300+600+500"});
    ASSERT_TRUE(a && b);
    start();
    activate(*a);
    const Rect before = frameOf(*a);
    session().xdotool({"key", "ctrl+alt+super+f"});
    ASSERT_TRUE(session().waitUntil([&] { return lastTitle() == "Fit XLogo: 2 windows"; }));
    EXPECT_TRUE(near(frameOf(*a), Rect{0, 0, 957, 1080}) ||
                near(frameOf(*a), Rect{963, 0, 957, 1080}));

    // The held combination does nothing of ours, and the log says why; the others still work.
    session().xdotool({"key", "ctrl+alt+super+c"});
    session().xdotool({"key", "ctrl+alt+super+z"});
    ASSERT_TRUE(session().waitUntil([&] { return lastTitle() == "Undo: 2 windows"; }));
    EXPECT_TRUE(near(frameOf(*a), before));
    QFile log(QString::fromStdString(session().home()) + "/session.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(
        "Gridmoor: Hotkey ctrl+opt+cmd+c (Overlap Windows): already used by another app"));
}

// An instance whose display went away can do nothing, yet would hold the command socket: it ends
// at once, cleanly and with success, whether its own connection or the toolkit's notices first
// (a race that went either way from one run to the next; hence several rounds).
TEST_F(ProgramX11Test, AnInstanceEndsCleanlyWhenItsDisplayGoes) {
    for (int round = 0; round < 4; ++round) {
        X11Session own;
        ASSERT_TRUE(own.ok()) << own.error();
        const std::string socket =
            own.runtimeDir() + "/gridmoor/display-" + own.display().substr(1) + ".socket";
        const pid_t instance = own.spawn({GRIDMOOR_BINARY});
        ASSERT_GT(instance, 0);
        ASSERT_TRUE(
            own.waitUntil([&] { return QFileInfo::exists(QString::fromStdString(socket)); }));
        const int exits = static_cast<int>(::syscall(SYS_pidfd_open, instance, 0));
        ASSERT_GE(exits, 0);
        own.killServer();
        pollfd ended{exits, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 10000), 1);
        ::close(exits);
        int status = -1;
        ASSERT_EQ(::waitpid(instance, &status, 0), instance);
        EXPECT_TRUE(WIFEXITED(status)) << "round " << round << ": signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(socket)));
        QFile log(QString::fromStdString(own.home()) + "/session.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("Gridmoor: the X display went away; quitting"))
            << "round " << round;
    }
}

// However its display is named and wherever its runtime folder is, one instance serves a display:
// a second one, started with another runtime folder, sees the first through the X server.
TEST_F(ProgramX11Test, ASecondRuntimeFolderDoesNotMakeASecondInstance) {
    start();
    const std::string otherRuntime = session().home() + "/other-runtime";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(otherRuntime)));
    ::chmod(otherRuntime.c_str(), 0700);
    const RunResult second =
        session().run({"env", "XDG_RUNTIME_DIR=" + otherRuntime, GRIDMOOR_BINARY});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Gridmoor is already running on this display"), std::string::npos)
        << second.output;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(
        otherRuntime + "/gridmoor/display-" + session().display().substr(1) + ".socket")));
    // The first one still answers.
    EXPECT_NE(command("gridmoor://dump").exitCode, 2);
}

// A large arrangements file neither keeps Gridmoor from starting nor from hearing SIGTERM.
TEST_F(ProgramX11Test, ALargeArrangementsFileLoadsAndSigtermIsHeardMeanwhile) {
    QByteArray text = "[";
    for (int i = 0; text.size() < (5 << 20); ++i) {
        text += QByteArray(i > 0 ? "," : "") + R"({"appName":"XLogo","bundleId":"XLogo",)" +
                R"("displayKey":"K)" + QByteArray::number(i % 7) + R"(","displayLabel":"Main",)" +
                R"("name":"A)" + QByteArray::number(i) + R"(","updated":"2025-03-01T09:30:00Z",)" +
                R"("windows":[{"title":"t","order":0,"frame":[[0,0],[640,480]]}]})";
    }
    write("arrangements.json", text + "]");

    const pid_t early = session().spawn({GRIDMOOR_BINARY});
    ASSERT_GT(early, 0);
    // As soon as it catches SIGTERM, which it does before it loads anything.
    const auto catchesTerm = [&] {
        std::ifstream status("/proc/" + std::to_string(early) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("SigCgt:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
        }
        return false;
    };
    ASSERT_TRUE(session().waitUntil(catchesTerm));
    ::kill(early, SIGTERM);
    int status = -1;
    ASSERT_TRUE(session().waitUntil([&] { return ::waitpid(early, &status, WNOHANG) == early; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    start();
    activate(*logo);
    EXPECT_EQ(command("gridmoor://save?name=Extra").output, "Saved \"Extra\": 1 windows\n");
}

TEST_F(ProgramX11Test, ABrokenSettingsFileIsLeftAloneAndReported) {
    write("settings.json", "{\"gap\": ");
    auto a = session().launchXlogo();
    ASSERT_TRUE(a);
    start();
    activate(*a);
    const RunResult r = command("gridmoor://fit");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.starts_with("Fit Windows failed\n  settings.json: ")) << r.output;
    EXPECT_EQ(read("settings.json"), "{\"gap\": ");
}

}  // namespace
}  // namespace gridmoor::testing
