// The tray icon on a desktop whose tray (a StatusNotifier watcher) starts after Gridmoor, on a
// private session bus and Qt's offscreen platform.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/menu/TrayMenu.h"
#include "app/support/SimFixture.h"
#include "support/TrayWatcher.h"

namespace gridmoor {
namespace {

class TrayMenuTest : public test::SimFixture {};

bool logged(const SimDesktop& desk, const std::string& start) {
    for (const std::string& line : desk.logLines())
        if (line.starts_with(start)) return true;
    return false;
}

// The toolkit decides once per process whether it uses a watcher: had the icon been made before
// the watcher ran, no later watcher would ever have shown it.
TEST_F(TrayMenuTest, AWatcherThatStartsLaterGetsTheIcon) {
    ASSERT_FALSE(trayAvailable());
    TrayMenu tray;
    tray.start();
    EXPECT_TRUE(logged(desk, "Gridmoor: this desktop has no system tray"));

    testing::TrayWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return logged(desk, "Gridmoor: a system tray started; Gridmoor's icon"); }, 5000));
    EXPECT_TRUE(trayAvailable());

    // With the watcher there from the start, the icon is made at once and nothing is said.
    const std::size_t lines = desk.logLines().size();
    TrayMenu again;
    again.start();
    EXPECT_EQ(desk.logLines().size(), lines);
}

}  // namespace
}  // namespace gridmoor

// A session bus of the test's own, started before anything asks for one.
int main(int argc, char** argv) {
    FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char address[512] = {};
    char pid[32] = {};
    if (daemon == nullptr || std::fgets(address, sizeof address, daemon) == nullptr ||
        std::fgets(pid, sizeof pid, daemon) == nullptr) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    ::pclose(daemon);
    std::string bus = address;
    bus.erase(bus.find_last_not_of('\n') + 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    ::kill(std::atoi(pid), SIGTERM);
    return status;
}
