// The tray icon on a real XEmbed tray: embedded, its menu opened with a click, a row chosen,
// Gridmoor quit from it; and started before any tray exists.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <QJsonDocument>
#include <sstream>

#include "app/base/Preferences.h"
#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {
namespace {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class TrayX11Test : public AppX11Test {
  protected:
    pid_t startTray() {
        return session().spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "pixel", "--width", "120", "--height", "24"});
    }
    pid_t startGridmoor() { return session().spawn({GRIDMOOR_BINARY}); }

    // Gridmoor's visible windows whose size fits `wanted`.
    std::optional<Geometry> gridmoorWindow(const std::function<bool(const Geometry&)>& wanted) {
        const RunResult found =
            session().xdotool({"search", "--onlyvisible", "--classname", "^gridmoor"});
        std::istringstream ids(found.output);
        std::string id;
        while (ids >> id) {
            const RunResult shape = session().xdotool({"getwindowgeometry", "--shell", id});
            Geometry g;
            std::istringstream lines(shape.output);
            std::string line;
            while (std::getline(lines, line)) {
                const auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string key = line.substr(0, eq);
                const int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X") g.x = value;
                if (key == "Y") g.y = value;
                if (key == "WIDTH") g.width = value;
                if (key == "HEIGHT") g.height = value;
            }
            if (wanted(g)) return g;
        }
        return std::nullopt;
    }
    std::optional<Geometry> trayIcon() {
        // Embedded in the 24-point panel at the top of the screen.
        return gridmoorWindow([](const Geometry& g) {
            return g.width > 0 && g.width <= 32 && g.height <= 32 && g.y < 24;
        });
    }
    std::optional<Geometry> openMenu() {
        return gridmoorWindow([](const Geometry& g) { return g.width > 120 && g.height > 100; });
    }
    // Clicks the icon until its menu shows: a tray may map the icon a moment before the toolkit
    // takes clicks on it.
    void clickIcon() {
        std::optional<Geometry> icon;
        ASSERT_TRUE(session().waitUntil([&] { return (icon = trayIcon()).has_value(); }));
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            session().xdotool({"mousemove", std::to_string(icon->x + icon->width / 2),
                               std::to_string(icon->y + icon->height / 2), "click", "1"});
            opened = session().waitUntil([&] { return openMenu().has_value(); }, 2s);
        }
        ASSERT_TRUE(opened);
    }
    std::string lastTitle() {
        QFile file(QString::fromStdString(session().dataHome()) + "/Gridmoor/last-report.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll())["title"].toString().toStdString();
    }
    // Whether `pid` has ended; its wait status goes to `status`.
    bool exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }
};

TEST_F(TrayX11Test, TheMenuOpensRunsARowAndQuits) {
    auto logo = session().launchXlogo({"-geometry", "300x200+200+200"});
    ASSERT_TRUE(logo);
    activate(*logo);
    startTray();
    // With the usage question answered, no "Help Improve Gridmoor…" row comes before the actions.
    Preferences::setShareUsage(false);
    const pid_t gridmoor = startGridmoor();
    ASSERT_GT(gridmoor, 0);

    // The first row is "Fit Windows", the last "Quit Gridmoor".
    clickIcon();
    session().xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(session().waitUntil([&] { return lastTitle() == "Fit XLogo: 1 windows"; }))
        << lastTitle();

    clickIcon();
    session().xdotool({"key", "Up", "Return"});
    int status = -1;
    ASSERT_TRUE(session().waitUntil([&] { return exited(gridmoor, &status); }));
    // Quitting from the menu ends the process as SIGTERM does: cleanly, with status 0.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Its command socket went with it: the next command starts a new instance.
    const RunResult next = session().run({GRIDMOOR_BINARY, "gridmoor://fit?bundle=XLogo"});
    EXPECT_EQ(next.exitCode, 0) << next.output;
}

// The first start without a tray shows a notice of where the menu is, which holds nothing up.
TEST_F(TrayX11Test, WithoutATrayCommandsWorkAndTheIconComesWithTheTray) {
    Preferences::setNoTrayNoticeShown(false);
    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    startGridmoor();
    const auto notice = [&] {
        return !session()
                    .xdotool({"search", "--onlyvisible", "--name", "^Gridmoor$"})
                    .output.empty();
    };
    EXPECT_TRUE(session().waitUntil(notice));
    const RunResult fit = session().run({GRIDMOOR_BINARY, "gridmoor://fit?bundle=XLogo"});
    EXPECT_EQ(fit.exitCode, 0) << fit.output;
    EXPECT_EQ(fit.output, "Fit XLogo: 1 windows\n");
    EXPECT_TRUE(notice());
    EXPECT_FALSE(trayIcon());

    startTray();
    EXPECT_TRUE(session().waitUntil([&] { return trayIcon().has_value(); }));
}

}  // namespace
}  // namespace gridmoor::testing
