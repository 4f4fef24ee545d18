// Fit, Overlap, Undo, Gather, Tidy and the frame dump on the simulated desktop.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/actions/DumpFrames.h"
#include "app/actions/GatherActions.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/base/Paths.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "core/CascadePlanner.h"
#include "core/FitPlanner.h"

namespace gridmoor {
namespace {

// Runs the window commands from start to end on a desktop with two screens and compares the
// resulting frames with those of the planners, called here with the same input. The tests thus
// cover which windows are chosen, in what order they go to the planner and whether each gets its
// own frame, while the planners' geometry is taken as given. Commands act on the frontmost app and
// post their outcome, so results are read from Report::last(). Undo is the exception and returns
// its report directly.
const Rect mainArea{0, 25, 1440, 875};

class WindowActionsTest : public test::SimFixture {
  protected:
    // The second screen begins at x 1440, where the main one ends, so a test puts a window on it
    // simply by giving an x above that. Settings are loaded before any command runs, and the gap
    // and cascade values passed to the planners below have to agree with them.
    WindowActionsTest() {
        addMainScreen();
        desk.addScreen("Side", {1440, 0, 1000, 800});
        SettingsStore::load();
        editor = desk.addApp("org.example.Editor", "Editor");
        desk.setFrontmost(editor);
    }

    // Each new window takes its app's focus, so the last one added is the focused one unless a
    // test sets it again. The frontmost app does not change, even when the window belongs to
    // another app.
    Element add(Pid pid, const Rect& frame, const std::string& title) {
        const Element e = desk.addWindow(pid, frame, title);
        desk.setFocused(pid, e);
        return e;
    }

    Pid editor;
};

TEST_F(WindowActionsTest, FitLandsOnThePlanAndUndoGoesBackAndForth) {
    const std::vector<Rect> before = {
        {100, 100, 800, 600}, {900, 200, 500, 700}, {200, 500, 400, 300}};
    std::vector<Element> windows;
    for (std::size_t i = 0; i < before.size(); ++i) {
        windows.push_back(add(editor, before[i], "w" + std::to_string(i)));
    }
    // A window of another app on the other screen is the control: a fit must leave it alone, and
    // its frame is compared with the starting one below.
    const Element elsewhere = add(desk.addApp("org.example.Other"), {1500, 10, 300, 300}, "x");
    desk.setFocused(editor, windows[0]);

    LayoutActions::fit();
    EXPECT_EQ(Report::last()->title, "Fit Editor: 3 windows");
    EXPECT_TRUE(Report::last()->problems.empty());
    // The plan keeps the order of its input, so entry i is the place for window i. The input has
    // to be the frames from before the fit.
    const auto planned = planFit(before, mainArea, 6);
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(desk.frame(windows[i]), planned[i]);
    EXPECT_EQ(desk.frame(elsewhere), (Rect{1500, 10, 300, 300}));

    Report r = UndoStore::undo();
    EXPECT_EQ(r.title, "Undo: 3 windows");
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(desk.frame(windows[i]), before[i]);
    // The first undo recorded the planned frames as it replaced them, so this one moves the
    // windows back to where the fit had put them.
    r = UndoStore::undo();
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(desk.frame(windows[i]), planned[i]);
}

TEST_F(WindowActionsTest, UndoReportsClosedWindowsAndForgetsThem) {
    EXPECT_EQ(UndoStore::undo().title, "Nothing to undo");
    const Element a = add(editor, {0, 30, 300, 300}, "a");
    const Element b = add(editor, {400, 30, 300, 300}, "b");
    LayoutActions::fit();
    desk.closeWindow(a);
    // The title counts the windows put back, not those in the record. The closed one becomes a
    // problem and is left out of the record for the next undo.
    Report r = UndoStore::undo();
    EXPECT_EQ(r.title, "Undo: 1 windows");
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"a\" was closed, not restored"});
    EXPECT_EQ(desk.frame(b), (Rect{400, 30, 300, 300}));
    desk.closeWindow(b);
    r = UndoStore::undo();
    EXPECT_EQ(r.title, "Undo: 0 windows");
    // Only "b" is named, since "a" was dropped the first time. With no window restored the new
    // record is empty, and the undo after this finds nothing to do.
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"b\" was closed, not restored"});
    EXPECT_EQ(UndoStore::undo().title, "Nothing to undo");
}

TEST_F(WindowActionsTest, OverlapCascadesInReadingOrderAndRaisesInThatOrder) {
    // The windows are added in the reverse of the expected order, so an order taken from creation
    // would fail. topLeft starts 20 points lower than topRight, at 60 against 40, yet comes first:
    // both count as one strip, and within a strip the left one leads.
    const Element lowRight = add(editor, {800, 500, 300, 300}, "lowRight");
    const Element topRight = add(editor, {800, 40, 300, 300}, "topRight");
    const Element topLeft = add(editor, {10, 60, 300, 300}, "topLeft");
    LayoutActions::cascade();
    EXPECT_EQ(Report::last()->title, "Overlap Editor: 3 windows");
    const auto plan = planCascade(3, mainArea, CascadeStyle{0.6, 22, 30});
    EXPECT_EQ(desk.frame(topLeft), plan[0]);
    EXPECT_EQ(desk.frame(topRight), plan[1]);
    EXPECT_EQ(desk.frame(lowRight), plan[2]);
    // The order of raising matters because the last window raised ends up in front. That is
    // lowRight, the last step of the cascade, and the write below makes it the main window too.
    EXPECT_EQ(desk.raised(), (std::vector<Element>{topLeft, topRight, lowRight}));
    EXPECT_EQ(desk.writes(lowRight, Attr::main), 1);
}

TEST_F(WindowActionsTest, BrokenSettingsMoveNothing) {
    const Element a = add(editor, {0, 30, 300, 300}, "a");
    // A lone brace is not valid JSON. Loading does not throw here; the error comes out when a
    // command needs the settings, before any window is written.
    writeData("settings.json", "{");
    SettingsStore::load();
    desk.clearCalls();
    LayoutActions::fit();
    EXPECT_EQ(Report::last()->title, "Fit Windows failed");
    EXPECT_TRUE(Report::last()->problems[0].starts_with("settings.json: "));
    EXPECT_EQ(desk.writes(a), 0);
    // The count covers the whole test, so loading the broken file made no sound of its own.
    EXPECT_EQ(desk.beeps(), 1);
}

TEST_F(WindowActionsTest, GatherBringsWindowsFromOtherScreensInAtTheCentre) {
    const Element left = add(editor, {10, 40, 500, 400}, "left");
    const Element far = add(editor, {1600, 100, 400, 300}, "far");
    const Element right = add(editor, {900, 40, 500, 400}, "right");
    desk.setFocused(editor, left);
    GatherActions::gather();
    EXPECT_EQ(Report::last()->title, "Gather Editor: 3 windows");
    // The centre of the main area is 720,462.5. The window from the other screen goes to the
    // planner as a point without size there, so its old place and size have no influence and it
    // sorts between left and right.
    const Point middle = center(mainArea);
    const auto plan =
        planFit({{10, 40, 500, 400}, {middle.x, middle.y, 0, 0}, {900, 40, 500, 400}}, mainArea, 6);
    EXPECT_EQ(desk.frame(left), plan[0]);
    EXPECT_EQ(desk.frame(far), plan[1]);
    EXPECT_EQ(desk.frame(right), plan[2]);
}

TEST_F(WindowActionsTest, TidyTakesRegularVisibleAppsOnThisScreenOnly) {
    // Each window after the first two fails for one reason: the wrong screen, an accessory app or
    // a hidden app. onSide belongs to the same app as theirs, which shows that the screen is
    // tested for each window and not for each app.
    const Element mine = add(editor, {10, 40, 500, 400}, "mine");
    const Pid viewer = desk.addApp("org.example.Viewer", "Viewer");
    const Element theirs = add(viewer, {700, 300, 500, 400}, "theirs");
    const Element onSide = add(viewer, {1600, 100, 300, 300}, "onSide");
    const Pid agent = desk.addApp("org.example.Agent", "Agent", ActivationPolicy::accessory);
    const Element agentWindow = add(agent, {100, 100, 200, 200}, "agent");
    const Pid hidden = desk.addApp("org.example.Hidden", "Hidden");
    desk.app(hidden).info.hidden = true;
    const Element hiddenWindow = add(hidden, {300, 300, 200, 200}, "hidden");
    desk.screens();  // the main display's name is what the title shows

    GatherActions::tidyAll();
    EXPECT_EQ(Report::last()->title, "Tidy Screen Main: 2 windows");
    const auto plan = planFit({{10, 40, 500, 400}, {700, 300, 500, 400}}, mainArea, 6);
    EXPECT_EQ(desk.frame(mine), plan[0]);
    // The viewer is not the frontmost app, so this is where the command differs from a gather:
    // windows of several apps share one plan.
    EXPECT_EQ(desk.frame(theirs), plan[1]);
    EXPECT_EQ(desk.frame(onSide), (Rect{1600, 100, 300, 300}));
    EXPECT_EQ(desk.frame(agentWindow), (Rect{100, 100, 200, 200}));
    EXPECT_EQ(desk.frame(hiddenWindow), (Rect{300, 300, 200, 200}));
}

TEST_F(WindowActionsTest, DumpListsStandardWindowsOnTheScreenAndTheFocusedTitle) {
    QDir().mkpath(Paths::dataDir());
    add(editor, {10, 40, 500, 400}, "one");
    add(editor, {600, 40, 500, 400}, "two");
    const Element unreadable = add(editor, {600, 500, 300, 300}, "three");
    add(editor, {1600, 40, 300, 300}, "side");
    const Element dialog = add(editor, {100, 100, 200, 100}, "Open");
    desk.window(dialog).subrole = "AXDialog";
    // Readable while the target is resolved, unreadable at the moment of the dump.
    desk.window(unreadable).frameReadsLeft = 1;
    DumpFrames::write();
    EXPECT_EQ(Report::last()->title, "Dumped 3 windows");
    const QJsonObject dump = QJsonDocument::fromJson(readData("dump.json")).object();
    // The dialog was added last and has the focus. It is named here although it is not among the
    // listed windows, so the focused title does not depend on the window being a standard one.
    EXPECT_EQ(dump["focused"].toString(), "Open");
    EXPECT_EQ(dump["area"].toObject(), (QJsonObject{{"x", 0}, {"y", 25}, {"w", 1440}, {"h", 875}}));
    const QJsonArray windows = dump["windows"].toArray();
    // Three of five remain: "side" is on the other screen and "Open" is a dialog.
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[1].toObject(),
              (QJsonObject{{"title", "two"}, {"x", 600}, {"y", 40}, {"w", 500}, {"h", 400}}));
    // An unreadable frame leaves its keys out altogether. Zeros would look like a real frame to
    // whoever reads the dump.
    EXPECT_EQ(windows[2].toObject(), (QJsonObject{{"title", "three"}}));
}

TEST_F(WindowActionsTest, DumpWithoutFrontAppWritesNothing) {
    desk.setFrontmost(std::nullopt);
    DumpFrames::write();
    EXPECT_EQ(Report::last()->title, "Dump failed");
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{"No frontmost app found"});
    // The failure comes before the file is opened, so not even an empty dump is left behind.
    EXPECT_FALSE(dataExists("dump.json"));
}

}  // namespace
}  // namespace gridmoor
