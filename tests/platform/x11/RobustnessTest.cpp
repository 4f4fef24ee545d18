// Trust, the bell, and a server that goes away under the window system.
#include <cstdlib>

#include "X11TestHelpers.h"
#include "support/BellWatch.h"

namespace gridmoor::testing {
namespace {

TEST(TrustTest, TrustedOnlyWithAnEwmhWindowManager) {
    X11Session bare(SessionOptions{WindowManager::none});
    ASSERT_TRUE(bare.ok()) << bare.error();
    auto ws = x11::X11WindowSystem::connect(bare.display().c_str());
    ASSERT_TRUE(ws);
    EXPECT_FALSE(ws->isTrusted());
    ::testing::internal::CaptureStderr();
    ws->requestTrust();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no EWMH window manager"),
              std::string::npos);

    // A manager that starts later is seen at the next check.
    bare.spawn({"openbox", "--sm-disable"});
    EXPECT_TRUE(bare.waitUntil([&] { return ws->isTrusted(); }, std::chrono::seconds(20)));
}

// The manager is remembered between calls, so each change of manager must reach the backend by
// itself: the old one ending, and a new one of another kind taking over.
TEST(TrustTest, AManagerThatEndsOrIsReplacedIsSeenAtTheNextCheck) {
    X11Session bare(SessionOptions{WindowManager::none});
    ASSERT_TRUE(bare.ok()) << bare.error();
    auto ws = x11::X11WindowSystem::connect(bare.display().c_str());
    ASSERT_TRUE(ws);
    const pid_t openbox = bare.spawn({"openbox", "--sm-disable"});
    ASSERT_TRUE(bare.waitUntil([&] { return ws->isTrusted(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(ws->managerTiles());

    bare.end(openbox);
    EXPECT_TRUE(bare.waitUntil([&] { return !ws->isTrusted(); }, std::chrono::seconds(20)));

    const std::string config = bare.home() + "/i3.config";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) {
        std::fputs("# i3 config file (v4)\nfont pango:monospace 8\n", f);
        std::fclose(f);
    }
    bare.spawn({"i3", "-c", config});
    EXPECT_TRUE(bare.waitUntil([&] { return ws->isTrusted() && ws->managerTiles(); },
                               std::chrono::seconds(20)));
}

TEST(TrustTest, NoServerMeansNoWindowSystem) {
    EXPECT_EQ(x11::X11WindowSystem::connect(":99999"), nullptr);
    x11::X11WindowSystem unconnected(":99999");
    EXPECT_FALSE(unconnected.isTrusted());
    EXPECT_TRUE(unconnected.runningApps().empty());
    EXPECT_TRUE(unconnected.screens().empty());
    EXPECT_FALSE(unconnected.frontmostApp());
    EXPECT_LT(unconnected.registerHotKey(1, 0, 0x1800), 0);
}

using RobustnessTest = X11Test;

TEST_F(RobustnessTest, TheBellRingsOnTheServer) {
    // A connection of its own: the session's connection drops the events it waits on.
    xcb_connection_t* c = xcb_connect(session().display().c_str(), nullptr);
    const int xkbBase = gridmoorWatchBell(c);
    ASSERT_GE(xkbBase, 0);
    bool rang = false;
    ws().beep();
    EXPECT_TRUE(session().waitUntil([&] {
        while (auto* e = xcb_poll_for_event(c)) {
            if (gridmoorIsBell(e, xkbBase)) rang = true;
            std::free(e);
        }
        return rang;
    }));
    xcb_disconnect(c);
}

TEST_F(RobustnessTest, ALostServerIsReportedOnceAndEverythingBecomesAbsent) {
    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    const Element app = ws().applicationElement(logo->pid);
    ASSERT_TRUE(ws().attribute(app, Attr::windows));
    writeFrame(ws(), Element{logo->window}, Rect{10, 10, 200, 200});

    ::testing::internal::CaptureStderr();
    session().killServer();
    EXPECT_FALSE(ws().attribute(Element{logo->window}, Attr::position));
    EXPECT_FALSE(ws().attribute(app, Attr::windows));
    EXPECT_TRUE(ws().runningApps().empty());
    EXPECT_TRUE(ws().screens().empty());
    EXPECT_FALSE(ws().isTrusted());
    EXPECT_LT(ws().registerHotKey(1, 0, 0x1800), 0);
    ws().beep();
    ws().setAttribute(Element{logo->window}, Attr::main, true);
    // The event loop keeps running without spinning on the dead socket.
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::string log = ::testing::internal::GetCapturedStderr();
    const auto first = log.find("lost the connection");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("lost the connection", first + 1), std::string::npos);
}

TEST_F(RobustnessTest, ALostServerIsToldOnceEvenWhileIdle) {
    int lost = 0;
    ws().onConnectionLost([&] { ++lost; });
    ::testing::internal::CaptureStderr();
    session().killServer();
    // No call of ours: the event loop sees the hang-up by itself.
    EXPECT_TRUE(pumpUntil([&] { return lost > 0; }));
    EXPECT_FALSE(ws().attribute(ws().applicationElement(ws().ownPid()), Attr::windows));
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(lost, 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Gridmoor: lost the connection to the X display\n"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace gridmoor::testing
