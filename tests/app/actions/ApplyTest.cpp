// Writing planned frames, reading them back, retrying, and reporting misses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/actions/Apply.h"
#include "app/actions/UndoStore.h"
#include "app/screens/ScreenMap.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Runs planned frames through Apply::frames on a simulated desktop and checks the report it
// returns, where the windows ended up and which reads and writes the desktop logged. Tests that
// count calls clear that log after setup, so the numbers cover the call under test alone. How a
// window misbehaves is set on its SimWindow (onWrite, sizeRule, refusesPosition) and must be in
// place before the frames are applied. Apply::frames also leaves an undo record in UndoStore,
// which some tests inspect or replay. The desktop outlives each pass of a loop, so looped cases
// add fresh windows.
class ApplyTest : public test::SimFixture {
  protected:
    Pid editor = desk.addApp("org.example.Editor", "Editor");

    // The title is kept in the handle beside the element. That is how a problem line can still
    // name a window that has closed, as the "Gone" case in EmptyAndClosedWindows expects.
    AXWindow window(Pid pid, const Rect& frame, const std::string& title) {
        return AXWindow{desk.addWindow(pid, frame, title), pid, title};
    }
};

// This is the undisturbed path, the baseline for the other tests: one round of three writes, and
// no second round because the first check already finds the window on its frame.
TEST_F(ApplyTest, AWindowThatTakesItsFrameIsWrittenThreeTimesAndReadTwice) {
    const AXWindow w = window(editor, {0, 0, 100, 100}, "Doc");
    desk.clearCalls();
    const Report r = Apply::frames({{w, {10, 20, 300, 200}}}, "Fit Editor");
    EXPECT_EQ(r.title, "Fit Editor: 1 windows");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(desk.frame(w.element), (Rect{10, 20, 300, 200}));
    EXPECT_EQ(desk.writes(w.element), 3);
    // One reading for the undo record, then the first and final checks.
    EXPECT_EQ(desk.reads(w.element, Attr::position), 3);
    std::vector<std::string> order;
    // Filtering by element and kind drops the reads and any writes to the application element, so
    // the list holds just the window's own writes in the order they were made. Comparing it as a
    // vector makes a change of order fail even when the count stays at three.
    for (const SimCall& c : desk.calls()) {
        if (c.element == w.element && c.kind == SimCall::Kind::write) order.push_back(c.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"AXSize", "AXPosition", "AXSize"}));
}

// A tiling window manager would put every window back: one problem says so, nothing is moved,
// and the undo record of the last real move stays.
TEST_F(ApplyTest, UnderATilingManagerNothingMovesAndOneLineSaysWhy) {
    // Both windows are added before tiling is switched on, but only the first is moved. The undo
    // record therefore holds one window when the blocked call for two windows comes.
    const AXWindow a = window(editor, {0, 0, 100, 100}, "A");
    const AXWindow b = window(editor, {200, 0, 100, 100}, "B");
    Apply::frames({{a, {10, 10, 300, 200}}}, "Fit Editor");
    desk.setManagerTiles(true);
    desk.clearCalls();
    const Report r = Apply::frames({{a, {0, 0, 50, 50}}, {b, {60, 0, 50, 50}}}, "Fit Editor");
    EXPECT_EQ(r.title, "Fit Editor: 2 windows");
    EXPECT_EQ(r.problems, std::vector<std::string>{Apply::tilingProblem});
    EXPECT_EQ(desk.writes(a.element) + desk.writes(b.element), 0);
    // A size of 1 tells the two records apart: had the blocked call recorded its own windows,
    // there would be 2 here. Recording must therefore not happen before the tiling check has
    // passed.
    EXPECT_EQ(UndoStore::saved().size(), 1u);
}

// The two cases sit on either side of the limit. An offset of exactly 2.0 is accepted after one
// round of 3 writes, so the limit is inclusive; 2.5 leads to a second round, 6 writes in all, and
// then one problem because the retry misses by the same amount.
TEST_F(ApplyTest, ToleranceIsTwoPointsAndMissesAreRetriedThenReported) {
    struct Case {
        double offset;
        int writes;
        bool problem;
    };
    for (const Case c : {Case{2.0, 3, false}, Case{2.5, 6, true}}) {
        const AXWindow w = window(editor, {0, 0, 100, 100}, "Doc");
        // The hook takes the place of the normal write, so it has to move the frame itself. It
        // holds the case by reference, which means this window may be written only during the
        // current pass of the loop.
        desk.window(w.element).onWrite = [&](SimWindow& sw, std::string_view name,
                                             const AXValue& v) {
            if (name == Attr::position) {
                const Point p = std::get<Point>(v);
                sw.frame.x = p.x + c.offset;
                sw.frame.y = p.y + c.offset;
            } else if (name == Attr::size) {
                const Size s = std::get<Size>(v);
                sw.frame.width = s.width + c.offset;
                sw.frame.height = s.height + c.offset;
            }
        };
        desk.clearCalls();
        const Report r = Apply::frames({{w, {723.9, 20, 300, 200}}}, "Fit");
        EXPECT_EQ(desk.writes(w.element), c.writes) << c.offset;
        if (c.problem) {
            ASSERT_EQ(r.problems.size(), 1u);
            // Numbers in the message are cut, not rounded. The planned x of 723.9 prints as 723,
            // and 723.9 + 2.5 = 726.4 prints as 726; likewise 302.5 becomes 302 and 22.5 becomes
            // 22. The starting value was chosen so that rounding would give a different text.
            EXPECT_EQ(r.problems[0], "\"Doc\": wanted 300x200 at 723,20, got 302x202 at 726,22");
        } else {
            EXPECT_TRUE(r.problems.empty());
        }
    }
}

// A window that announces size rules lands on the size they allow, at the planned corner: no
// problem line and no second write. Anything else is still a miss.
TEST_F(ApplyTest, TheSizeAWindowsOwnRulesAllowIsLanded) {
    // Cells of 6x13 from a base of 4x4, like a terminal's.
    const auto cells = [](Size s) {
        // For the planned 717x447, (717 - 4) / 6 is 118.8, cut to 118 cells, giving 4 + 708 = 712.
        // In height, (447 - 4) / 13 is 34.07, cut to 34 cells, giving 4 + 442 = 446. The width is
        // 5 points short, more than the tolerance of 2, so it passes on account of the window's
        // rules and not of the tolerance.
        return Size{4 + std::floor((s.width - 4) / 6) * 6,
                    4 + std::floor((s.height - 4) / 13) * 13};
    };
    // A minimum is treated differently from cells: 800 is more than the planned 717, so the window
    // would spill out of its place, and the result is reported although the window's own rule
    // caused it.
    const auto atLeast = [](Size s) { return Size{std::max(s.width, 800.0), s.height}; };
    struct Case {
        const char* what;
        std::function<Size(Size)> rule;
        bool refusesPosition;
        std::optional<std::string> problem;
    };
    // The empty rule is the control, where the window takes 717x447 exactly. The refused position
    // shows that the leeway covers size alone: 712x446 would be accepted, but a corner at 0,0 in
    // place of 10,20 is still a miss.
    const Case cases[] = {
        {"cells", cells, false, std::nullopt},
        {"no rules", nullptr, false, std::nullopt},
        {"cells, but left where it was", cells, true,
         "\"Doc\": wanted 717x447 at 10,20, got 712x446 at 0,0"},
        {"a minimum wider than planned", atLeast, false,
         "\"Doc\": wanted 717x447 at 10,20, got 800x447 at 10,20"},
    };
    for (const Case& c : cases) {
        const AXWindow w = window(editor, {0, 0, 100, 100}, "Doc");
        desk.window(w.element).sizeRule = c.rule;
        desk.window(w.element).refusesPosition = c.refusesPosition;
        desk.clearCalls();
        const Report r = Apply::frames({{w, {10, 20, 717, 447}}}, "Fit");
        if (c.problem) {
            EXPECT_EQ(r.problems, std::vector<std::string>{*c.problem}) << c.what;
        } else {
            EXPECT_TRUE(r.problems.empty()) << c.what;
            // The write count is checked for the accepted cases only. Three writes prove that the
            // smaller size was accepted at the first check and did not set off a retry.
            EXPECT_EQ(desk.writes(w.element), 3) << c.what;
        }
    }
}

// A fit takes a maximized window out of that state; undo maximizes it again, after putting it
// back on its frame, and undoing that undo leaves it as the fit did.
TEST_F(ApplyTest, UndoBringsBackTheMaximizedState) {
    const AXWindow w = window(editor, {0, 0, 1440, 900}, "Doc");
    desk.window(w.element).maximized = true;
    Apply::frames({{w, {10, 20, 300, 200}}}, "Fit");
    EXPECT_FALSE(desk.window(w.element).maximized);
    desk.clearCalls();
    Report r = UndoStore::undo();
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(desk.window(w.element).maximized);
    EXPECT_EQ(desk.frame(w.element), (Rect{0, 0, 1440, 900}));
    // Each matching call overwrites the variable, so it ends up holding the last write. Maximizing
    // has to come last, since a frame written afterwards would be applied to a window already
    // maximized.
    std::string lastWrite;
    for (const SimCall& c : desk.calls()) {
        if (c.element == w.element && c.kind == SimCall::Kind::write) lastWrite = c.name;
    }
    EXPECT_EQ(lastWrite, Attr::maximized);
    // An undo records the state it replaces, so a second one runs the other way. The record has to
    // carry the maximized flag as well as the frame for both directions to work.
    r = UndoStore::undo();
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(desk.window(w.element).maximized);
    EXPECT_EQ(desk.frame(w.element), (Rect{10, 20, 300, 200}));
}

// A window whose own minimum is larger than its cell is kept inside the usable area: at the
// planned corner where it fits there, shifted back inside where it does not; it is still
// reported, and its neighbour stays on its plan.
TEST_F(ApplyTest, AWindowLargerThanItsCellStaysInsideTheUsableArea) {
    addMainScreen();
    // The area comes from the screen itself, turned into the coordinates windows use, so the
    // expected corner follows the fixture's screen.
    const Rect area = ScreenMap::ax(desk.screens()[0].visibleFrame);
    const auto atLeast = [](Size s) {
        return Size{std::max(s.width, 800.0), std::max(s.height, 600.0)};
    };
    struct Case {
        const char* what;
        Rect planned;
        Point corner;
    };
    // An 800x600 window at 100,100 ends at 900,700 and fits. At 1000,500 it would end at
    // 1800,1100; with the area's right edge at 1440 and its bottom at 900, the corner moves back
    // to 640,300.
    const Case cases[] = {
        {"fits at the planned corner", {100, 100, 400, 300}, {100, 100}},
        {"shifted back inside", {1000, 500, 400, 300}, {area.maxX() - 800, area.maxY() - 600}},
    };
    for (const Case& c : cases) {
        const AXWindow big = window(editor, {0, 0, 100, 100}, "Big");
        const AXWindow other = window(editor, {0, 0, 100, 100}, "Other");
        desk.window(big.element).sizeRule = atLeast;
        const Report r = Apply::frames({{big, c.planned}, {other, {10, 10, 200, 200}}}, "Fit");
        EXPECT_EQ(desk.frame(big.element), (Rect{c.corner.x, c.corner.y, 800, 600})) << c.what;
        EXPECT_EQ(desk.frame(other.element), (Rect{10, 10, 200, 200})) << c.what;
        ASSERT_EQ(r.problems.size(), 1u) << c.what;
        // Only the start of the line is compared, because the position it reports differs between
        // the cases. A size of 800x600 is a miss even at the planned corner.
        EXPECT_TRUE(r.problems[0].starts_with("\"Big\": wanted 400x300")) << r.problems[0];
    }
}

TEST_F(ApplyTest, SecondWriteGoesPositionSizePosition) {
    // A window that ignores the first size write, as some do before they have moved.
    const AXWindow w = window(editor, {0, 0, 100, 100}, "Doc");
    int sizeWrites = 0;
    desk.window(w.element).onWrite = [&](SimWindow& sw, std::string_view name, const AXValue& v) {
        if (name == Attr::position) {
            sw.frame.x = std::get<Point>(v).x;
            sw.frame.y = std::get<Point>(v).y;
        } else if (name == Attr::size && ++sizeWrites > 2) {
            sw.frame.width = std::get<Size>(v).width;
            sw.frame.height = std::get<Size>(v).height;
        }
    };
    desk.clearCalls();
    const Report r = Apply::frames({{w, {5, 5, 400, 300}}}, "Fit");
    EXPECT_TRUE(r.problems.empty());
    std::vector<std::string> order;
    for (const SimCall& c : desk.calls()) {
        if (c.element == w.element && c.kind == SimCall::Kind::write) order.push_back(c.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"AXSize", "AXPosition", "AXSize", "AXPosition",
                                               "AXSize", "AXPosition"}));
}

// Two windows of one app and one of another show that the switch goes by process, not by window.
// The second app starts with it off, so it must not be turned on at the end.
TEST_F(ApplyTest, EnhancedUserInterfaceIsSwitchedOncePerProcessAndRestoredWhereItWasOn) {
    const Pid viewer = desk.addApp("org.example.Viewer", "Viewer");
    desk.app(editor).enhancedUserInterface = true;
    desk.app(viewer).enhancedUserInterface = false;
    const AXWindow a = window(editor, {}, "a");
    const AXWindow b = window(editor, {}, "b");
    const AXWindow c = window(viewer, {}, "c");
    desk.clearCalls();
    Apply::frames({{a, {0, 0, 10, 10}}, {b, {10, 0, 10, 10}}, {c, {20, 0, 10, 10}}}, "Fit");

    const Element editorApp = desk.applicationElement(editor);
    const Element viewerApp = desk.applicationElement(viewer);
    std::vector<std::pair<Element, bool>> switches;
    for (const SimCall& call : desk.calls()) {
        if (call.kind == SimCall::Kind::write && call.name == Attr::enhancedUserInterface) {
            switches.emplace_back(call.element, std::get<bool>(*call.value));
        }
    }
    // The switch is written as false for both processes, even where it was off already, and each
    // only once. Only the editor, where it had been on, gets the closing write of true, which
    // comes after both processes have been switched off.
    EXPECT_EQ(switches, (std::vector<std::pair<Element, bool>>{
                            {editorApp, false}, {viewerApp, false}, {editorApp, true}}));
    EXPECT_EQ(desk.app(editor).enhancedUserInterface, true);
    EXPECT_EQ(desk.app(viewer).enhancedUserInterface, false);
}

TEST_F(ApplyTest, EmptyAndClosedWindows) {
    const AXWindow w = window(editor, {0, 0, 100, 100}, "Gone");
    // A record is planted first so that the empty check below means something: applying no frames
    // must replace the old record with an empty one, not leave it standing.
    UndoStore::record({w});
    Report r = Apply::frames({}, "Fit Editor");
    EXPECT_EQ(r.title, "Fit Editor: 0 windows");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(UndoStore::saved().empty());

    desk.closeWindow(w.element);
    // A closed window makes no call throw. Its frame cannot be read at the check, and that becomes
    // an ordinary problem line.
    r = Apply::frames({{w, {0, 0, 10, 10}}}, "Fit");
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"Gone\": frame unreadable after move"});
}

}  // namespace
}  // namespace gridmoor
