// The settings window on a real desktop: a command, or starting Gridmoor again, opens it in front
// with focus, and the actions that tile every application leave it alone.
#include <gtest/gtest.h>

#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {
namespace {

class SettingsWindowX11Test : public AppX11Test {
  protected:
    std::string activeName() {
        return session().xdotool({"getactivewindow", "getwindowname"}).output;
    }
    std::string settingsGeometry() {
        const RunResult found =
            session().xdotool({"search", "--onlyvisible", "--name", "^Gridmoor Settings$"});
        if (found.output.empty()) return {};
        return session()
            .xdotool({"getwindowgeometry", found.output.substr(0, found.output.find('\n'))})
            .output;
    }
};

TEST_F(SettingsWindowX11Test, OpensInFrontWithFocusAndIsNeverTiled) {
    auto other = session().launchXlogo({"-geometry", "300x200+40+300"});
    auto logo = session().launchXlogo({"-geometry", "300x200+700+300"});
    ASSERT_TRUE(other && logo);
    activate(*other);

    const RunResult opened = session().run({GRIDMOOR_BINARY, "gridmoor://settings"});
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    EXPECT_TRUE(session().waitUntil([&] { return activeName() == "Gridmoor Settings\n"; }))
        << activeName();
    const std::string before = settingsGeometry();
    ASSERT_FALSE(before.empty());

    // Tidy Screen tiles the two logos, not Gridmoor's own window.
    const RunResult tidy = session().run({GRIDMOOR_BINARY, "gridmoor://tidyall"});
    EXPECT_EQ(tidy.exitCode, 0) << tidy.output;
    EXPECT_NE(tidy.output.find(": 2 windows"), std::string::npos) << tidy.output;
    EXPECT_EQ(settingsGeometry(), before);
}

// Started again while it runs, as from an application grid or a terminal, Gridmoor brings its
// settings window to the front, whether it was open behind another window or not, and says so.
TEST_F(SettingsWindowX11Test, StartingItAgainBringsTheSettingsWindowToTheFront) {
    auto other = session().launchXlogo({"-geometry", "300x200+40+300"});
    ASSERT_TRUE(other);
    const RunResult started = session().run({GRIDMOOR_BINARY, "gridmoor://dump"});
    ASSERT_NE(started.exitCode, 2) << started.output;
    for (int round = 0; round < 2; ++round) {
        activate(*other);
        ASSERT_TRUE(session().waitUntil([&] { return activeName() != "Gridmoor Settings\n"; }));
        const RunResult again = session().run({GRIDMOOR_BINARY});
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(again.output, "Gridmoor is already running; its settings window is open\n");
        EXPECT_TRUE(session().waitUntil([&] { return activeName() == "Gridmoor Settings\n"; }))
            << "round " << round << ": " << activeName();
    }
}

}  // namespace
}  // namespace gridmoor::testing
