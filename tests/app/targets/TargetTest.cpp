// Resolving an action's application, scope, screen and windows.
#include <gtest/gtest.h>

#include "app/arrangements/Arrangement.h"
#include "app/base/ActionError.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "app/targets/FrontTracker.h"
#include "app/targets/Target.h"
#include "platform/Platform.h"

namespace gridmoor {
namespace {

// Checks how an action finds what it works on, using a simulated desktop with two screens side by
// side and one frontmost editor application, rebuilt for each test. The tests add windows,
// settings or activations, then compare what Target::resolve, Scope::of or FrontTracker reports.
// Settings written to disk count only once SettingsStore::load has run, and FrontTracker follows
// activations only after start. Both are process-wide, which is why the base fixture calls
// App::resetState before and after each test.
class TargetTest : public test::SimFixture {
  protected:
    TargetTest() {
        desk.addScreen("Left", {0, 0, 1000, 800}, Rect{0, 25, 1000, 775});
        desk.addScreen("Right", {1000, 0, 1000, 800});
        editor = desk.addApp("org.example.Editor", "Editor");
        desk.setFrontmost(editor);
    }

    // Gives the message of the ActionError that resolving throws, or "" when it succeeds, so a
    // test expecting a message also fails if nothing is thrown.
    std::string failure(const std::optional<RunningApp>& app = std::nullopt) {
        try {
            Target::resolve(app);
        } catch (const ActionError& e) {
            return e.message();
        }
        return "";
    }

    Pid editor;
};

TEST_F(TargetTest, KeepsTheScopesWindowsOnTheFocusedWindowsScreen) {
    const Element a = desk.addWindow(editor, {100, 100, 400, 300}, "a");
    desk.addWindow(editor, {1200, 100, 400, 300}, "elsewhere");
    // Spans x 700 to 1200, so it shows on both screens but must be counted for one.
    const Element straddling = desk.addWindow(editor, {700, 100, 500, 300}, "straddling");
    desk.addWindow(editor, {3000, 100, 400, 300}, "nowhere");
    const Element unreadable = desk.addWindow(editor, {100, 100, 10, 10}, "unreadable");
    // Its frame would put it on the left screen, so only the failed read can keep it out.
    desk.window(unreadable).frameReadable = false;
    desk.setFocused(editor, a);

    const Target t = Target::resolve();
    EXPECT_EQ(t.app.pid, editor);
    EXPECT_EQ(t.scope, (Scope{"org.example.Editor", "Editor", {"org.example.Editor"}}));
    EXPECT_EQ(t.screen.id, "Left");
    ASSERT_EQ(t.windows.size(), 2u);
    EXPECT_EQ(t.windows[0].element, a);
    EXPECT_EQ(t.windows[1].element, straddling);  // its centre, 950, is on the left screen
    // Frames run parallel to windows: frames[1] belongs to windows[1].
    EXPECT_EQ(t.frames[1], (Rect{700, 100, 500, 300}));
}

TEST_F(TargetTest, FailuresComeInTheirFixedOrder) {
    // Access and the front application are both missing here, so the message shows which is
    // checked first.
    desk.setTrusted(false);
    desk.setFrontmost(std::nullopt);
    EXPECT_EQ(failure(), "Window access not granted to Gridmoor (no EWMH window manager running)");
    // The window system says what is missing, whichever desktop it is.
    desk.setAccessProblem({"Extension Off", "Gridmoor's shell extension is turned off", "h", "a"});
    EXPECT_EQ(failure(),
              "Window access not granted to Gridmoor (Gridmoor's shell extension is turned off)");
    desk.setTrusted(true);
    EXPECT_EQ(failure(), "No frontmost app found");

    // An application without an identifier counts as no front application, even though it has a
    // name.
    const Pid anonymous = desk.addApp(std::nullopt, "Anonymous");
    desk.setFrontmost(anonymous);
    EXPECT_EQ(failure(), "No frontmost app found");

    desk.setFrontmost(editor);
    // The editor has no window yet either, so this also shows that broken settings are reported
    // before a missing focused window.
    writeData("settings.json", "not json");
    SettingsStore::load();
    EXPECT_TRUE(failure().starts_with("settings.json: "));
    // Drops the load error, which would otherwise hide the failures checked below.
    SettingsStore::reset();

    EXPECT_EQ(failure(), "Editor has no focused standard window (a dialog or nothing is in front)");
    const Pid nameless = desk.addApp("org.example.Nameless");
    EXPECT_EQ(failure(desk.app(nameless).info),
              "app has no focused standard window (a dialog or nothing is in front)");

    const Element off = desk.addWindow(editor, {5000, 5000, 100, 100}, "Far away");
    desk.setFocused(editor, off);
    EXPECT_EQ(failure(), "Window \"Far away\" is not on any screen");

    // The focused dialog lies on the left screen, so a screen is found. It is not a standard
    // window itself, and "Far away" is on no screen, which leaves nothing to act on.
    const Element dialog = desk.addWindow(editor, {100, 100, 300, 200}, "Open");
    desk.window(dialog).subrole = "AXDialog";
    desk.setFocused(editor, dialog);
    EXPECT_EQ(failure(), "Editor has no standard windows on this screen");
}

TEST_F(TargetTest, GridmoorInFrontMeansThePreviousFrontApplication) {
    const Element w = desk.addWindow(editor, {100, 100, 400, 300}, "w");
    desk.setFocused(editor, w);
    // Tracking has to start while the editor is in front, so that there is a previous application
    // to fall back on.
    FrontTracker::shared().start();
    const Pid self = desk.addApp("gridmoor", "Gridmoor");
    desk.setOwnPid(self);
    desk.fireActivated(self);  // the settings window came to the front
    EXPECT_EQ(FrontTracker::shared().last->pid, editor);
    EXPECT_EQ(Target::resolve().app.pid, editor);

    // A URL command's named application wins over everything but an explicit one.
    const Pid viewer = desk.addApp("org.example.Viewer", "Viewer");
    FrontTracker::shared().forced = desk.app(viewer).info;
    EXPECT_EQ(FrontTracker::shared().front().pid, viewer);
    EXPECT_EQ(FrontTracker::shared().front(desk.app(editor).info).pid, editor);
}

TEST_F(TargetTest, ActingOnAGroupTakesEveryRunningMember) {
    // "org.example.Gone" is never started: a member that is not running is skipped and does not
    // make the action fail.
    writeData(
        "settings.json",
        R"({"groups": {"Work": ["org.example.Viewer", "org.example.Gone", "org.example.Editor"]}})");
    SettingsStore::load();
    const Pid viewer = desk.addApp("org.example.Viewer", "Viewer");
    const Element v = desk.addWindow(viewer, {50, 50, 300, 300}, "v");
    const Element e = desk.addWindow(editor, {100, 100, 400, 300}, "e");
    desk.setFocused(editor, e);

    const Target t = Target::resolve();
    EXPECT_EQ(t.scope.id, "group/Work");
    EXPECT_EQ(t.scope.name, "Work");
    ASSERT_EQ(t.windows.size(), 2u);
    // The viewer's window comes first, as in the group's list, although the focused window is the
    // editor's.
    EXPECT_EQ(t.windows[0].element, v);
    EXPECT_EQ(t.windows[1].element, e);

    SettingsStore::update([](Settings& s) { s.actOnGroup = false; });
    EXPECT_EQ(Target::resolve().scope.id, "org.example.Editor");
}

TEST_F(TargetTest, ArrangementScopes) {
    // The members are deliberately not in alphabetical order, so the comparison below would notice
    // sorting.
    writeData("settings.json", R"({"groups": {"Work": ["b.one", "a.two"]}})");
    SettingsStore::load();
    Arrangement a;
    a.bundleId = "group/Work";
    EXPECT_EQ(Scope::of(a), (Scope{"group/Work", "Work", {"b.one", "a.two"}}));
    a.bundleId = "group/Gone";
    try {
        Scope::of(a);
        FAIL();
    } catch (const ActionError& e) {
        EXPECT_EQ(e.message(), "No arrangement group \"Gone\" (deleted)");
    }
    a.bundleId = "org.example.Editor";
    // Differs from the running application's name, "Editor", to show that the scope takes its name
    // from the arrangement.
    a.appName = "Editor (saved)";
    EXPECT_EQ(Scope::of(a),
              (Scope{"org.example.Editor", "Editor (saved)", {"org.example.Editor"}}));
}

// Activations are followed on the window system installed when tracking starts, even after an
// earlier start on another one and a reset.
TEST_F(TargetTest, FrontTrackerFollowsActivationsOfTheCurrentDesktop) {
    {
        // This desktop is destroyed at the end of the block, so the tracker is reset before that
        // and the fixture's desktop installed before tracking starts again.
        SimDesktop earlier;
        Platform::install(earlier, clock);
        FrontTracker::shared().start();
        FrontTracker::shared().reset();
    }
    Platform::install(desk, clock);
    FrontTracker& front = FrontTracker::shared();
    front.start();
    // No activation has been fired yet: start itself picks up the application already in front.
    EXPECT_EQ(front.last->pid, editor);

    const Pid viewer = desk.addApp("org.example.Viewer", "Viewer");
    desk.fireActivated(viewer);
    ASSERT_TRUE(front.last);
    EXPECT_EQ(front.last->pid, viewer);

    // Gridmoor's own activation never becomes the front application.
    const Pid self = desk.addApp("gridmoor", "Gridmoor");
    desk.setOwnPid(self);
    desk.fireActivated(self);
    EXPECT_EQ(front.last->pid, viewer);
    EXPECT_EQ(front.front().pid, viewer);
}

}  // namespace
}  // namespace gridmoor
