// Arrangements on a real X server: restoring saved frames, and defaults after a display change.
#include <gtest/gtest.h>

#include "app/arrangements/ArrangementStore.h"
#include "app/restore/AutoRestore.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/FrontTracker.h"
#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {
namespace {

// Saves the frames of two windows, disturbs them and checks that they come back, once by a direct
// restore and once through a monitor being connected. SetUp launches the windows and derives the
// scope that captures and defaults are filed under. A test has to record savedA before it calls
// moveAway, which waits until the first window has left that frame.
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
        // One window is moved and the other resized, so a restore must bring back both position
        // and size.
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
    // Save the default of the docked display set, then undock.
    splitMonitors();
    savedA = frameOf(*a);
    savedB = frameOf(*b);
    const std::string docked = DisplayKey::current();
    ArrangementStore::upsert(SaveRestore::capture(scope, "Docked"));
    SettingsStore::update([&](Settings& s) {
        // The key joins scope and display set, so the default applies only when these same
        // monitors are present.
        s.defaults[scope.id + "|" + docked] = "Docked";
        s.restoreDelaySeconds = 0.5;
    });
    joinMonitors();
    ASSERT_NE(DisplayKey::current(), docked);
    // Started after the monitors are joined, so the split below is the change it reacts to.
    AutoRestore::start();
    moveAway();

    splitMonitors();
    // Nothing happens at once; after the delay the default of the new display set comes back.
    EXPECT_FALSE(near(frameOf(*a), savedA));
    // Allows far more than the half-second delay, as the restore itself takes time.
    ASSERT_TRUE(pumpUntil([&] { return near(frameOf(*a), savedA) && near(frameOf(*b), savedB); },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore \"Docked\": 2 windows");
}

}  // namespace
}  // namespace gridmoor::testing
