// The simulated desktop keeps the parts of the interface contract the X11 backend keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"

namespace gridmoor {
namespace {

// Each test builds its own simulated desktop, changes it through the interface's setters or the
// simulator's triggers, and reads the outcome back at once. Callbacks run before the trigger
// returns, so no event loop or waiting is needed. The cases cover callback slots, the look-up of
// installed applications and frame writes under a tiling manager.
TEST(SimDesktopNotifications, ARegistrationReplacesTheOneBefore) {
    SimDesktop sim;
    const Pid app = sim.addApp("org.example.App");
    std::vector<std::string> heard;
    sim.onAppActivated([&](const RunningApp&) { heard.push_back("first activation"); });
    sim.onAppActivated([&](const RunningApp&) { heard.push_back("activation"); });
    sim.onAppLaunched([&](const RunningApp&) { heard.push_back("first launch"); });
    sim.onAppLaunched([&](const RunningApp&) { heard.push_back("launch"); });
    sim.onScreensChanged([&] { heard.push_back("first screens"); });
    sim.onScreensChanged([&] { heard.push_back("screens"); });
    sim.onConnectionLost([&] { heard.push_back("first loss"); });
    sim.onConnectionLost([&] { heard.push_back("loss"); });
    sim.onHotKey([&](std::uint32_t) { heard.push_back("first hotkey"); });
    sim.onHotKey([&](std::uint32_t) { heard.push_back("hotkey"); });
    // Zero means success; the press below must repeat this key code and modifier mask to match.
    ASSERT_EQ(sim.registerHotKey(1, 3, 0x1800), 0);

    sim.fireActivated(app);
    sim.fireLaunched(app);
    sim.fireScreensChanged();
    sim.fireConnectionLost();
    EXPECT_TRUE(sim.pressHotKey(3, 0x1800));
    // One entry per event, in firing order: a replaced callback that still ran would add a "first"
    // entry.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"activation", "launch", "screens", "loss", "hotkey"}));

    // An empty function removes the callback.
    sim.onConnectionLost({});
    // Firing with no callback set must be harmless, and the count stays at five.
    sim.fireConnectionLost();
    EXPECT_EQ(heard.size(), 5u);
}

TEST(SimDesktopApps, ARunningApplicationWithoutARecordIsInstalledWhileItRuns) {
    SimDesktop sim;
    const Pid app = sim.addApp("Scratch", "Scratch");
    ASSERT_TRUE(sim.installedApp("Scratch"));
    EXPECT_EQ(sim.installedApp("Scratch")->displayName, "Scratch");
    // The entry rests on the running application alone, so quitting takes it away.
    sim.quitApp(app);
    EXPECT_FALSE(sim.installedApp("Scratch"));
}

TEST(SimDesktopManager, ATilingManagerSaysSoAndKeepsEveryFrame) {
    SimDesktop sim;
    const Pid app = sim.addApp("Scratch", "Scratch");
    const Element w = sim.addWindow(app, Rect{0, 0, 400, 300});
    EXPECT_FALSE(sim.managerTiles());
    sim.setManagerTiles(true);
    EXPECT_TRUE(sim.managerTiles());
    sim.setAttribute(w, Attr::size, Size{200, 100});
    sim.setAttribute(w, Attr::position, Point{50, 60});
    EXPECT_EQ(sim.frame(w), (Rect{0, 0, 400, 300}));
    sim.setManagerTiles(false);
    // The write ignored above now moves the window. The size is still 400 by 300, so the earlier
    // resize was dropped, not held back until tiling ended.
    sim.setAttribute(w, Attr::position, Point{50, 60});
    EXPECT_EQ(sim.frame(w), (Rect{50, 60, 400, 300}));
}

}  // namespace
}  // namespace gridmoor
