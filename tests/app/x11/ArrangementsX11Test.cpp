// Arrangements on a real X server: restoring saved frames, and defaults after a display change.
#include <gtest/gtest.h>

#include "app/actions/FrontTracker.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/arrangements/AutoRestore.h"
#include "app/arrangements/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {
namespace {

class ArrangementsX11Test : public AppX11Test {
  protected:
    void SetUp() override {
        AppX11Test::SetUp();
        a = session().launchXlogo({"-geometry", "400x300+100+100"});
        b = session().launchXlogo({"-geometry", "500x350+900+400"});
        ASSERT_TRUE(a && b);
        activate(*a);
        scope = Scope::of(appOf(*a));
    }

    void moveAway() {
        session().xdotool({"windowmove", std::to_string(a->window), "1200", "50"});
        session().xdotool({"windowsize", std::to_string(b->window), "200", "200"});
        ASSERT_TRUE(session().waitUntil([&] { return !near(frameOf(*a), savedA); }));
    }

    std::optional<Client> a, b;
    Scope scope;
    Rect savedA, savedB;
};

TEST_F(ArrangementsX11Test, RestorePutsMovedWindowsBack) {
    savedA = frameOf(*a);
    savedB = frameOf(*b);
    const Arrangement saved = SaveRestore::capture(scope, "Desk");
    ASSERT_EQ(saved.windows.size(), 2u);
    moveAway();

    const Report report = SaveRestore::restore(saved, scope);
    EXPECT_EQ(report.title, "Restore \"Desk\": 2 windows");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(near(frameOf(*a), savedA));
    EXPECT_TRUE(near(frameOf(*b), savedB));
}

TEST_F(ArrangementsX11Test, ConnectingAMonitorRestoresItsDefaultAfterTheDelay) {
    const auto setMonitors = [&] {
        ASSERT_EQ(session()
                      .run({"xrandr", "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"})
                      .exitCode,
                  0);
        ASSERT_EQ(session()
                      .run({"xrandr", "--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"})
                      .exitCode,
                  0);
        ASSERT_TRUE(pumpUntil([&] { return ws().screens().size() == 2; }));
    };
    const auto unsetMonitors = [&] {
        session().run({"xrandr", "--delmonitor", "RIGHT"});
        session().run({"xrandr", "--delmonitor", "LEFT"});
        ASSERT_TRUE(pumpUntil([&] { return ws().screens().size() == 1; }));
    };

    // Save the default of the docked display set, then undock.
    setMonitors();
    savedA = frameOf(*a);
    savedB = frameOf(*b);
    const std::string docked = DisplayKey::current();
    ArrangementStore::upsert(SaveRestore::capture(scope, "Docked"));
    SettingsStore::update([&](Settings& s) {
        s.defaults[scope.id + "|" + docked] = "Docked";
        s.restoreDelaySeconds = 0.5;
    });
    unsetMonitors();
    ASSERT_NE(DisplayKey::current(), docked);
    AutoRestore::start();
    moveAway();

    setMonitors();
    // Nothing happens at once; after the delay the default of the new display set comes back.
    EXPECT_FALSE(near(frameOf(*a), savedA));
    ASSERT_TRUE(pumpUntil([&] { return near(frameOf(*a), savedA) && near(frameOf(*b), savedB); },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore \"Docked\": 2 windows");
}

}  // namespace
}  // namespace gridmoor::testing
