// Next and Previous Window: zooming, returning and stepping, driven by the test clock.
#include <gtest/gtest.h>

#include "app/actions/CycleActions.h"
#include "app/actions/UndoStore.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "core/ZoomGeometry.h"

namespace gridmoor {
namespace {

// Drives CycleActions::step with three windows of one app and a test clock that moves only when
// told to. A press starts an animation and posts a report at once; advancing the clock then runs
// the animation, the check at its end and any step chained behind it. CycleActions keeps the
// zoomed and the just returned window between presses, so the sequence of presses and advances in
// each test is what it tests. Frames show where windows went, while titles and log lines show
// which branch a press took.
const Rect mainArea{0, 25, 1440, 875};
// Computed by the same function as the code under test, so the tests check movement and not the
// geometry. The 0.92 must equal the share given by the loaded settings, as no test here writes any
// of its own.
const Rect zoomed = zoomTarget(mainArea, 0.92);
// Longer than one zoom animation (26 ticks at the default 0.4 seconds).
constexpr double animation = 0.4;

class CycleTest : public test::SimFixture {
  protected:
    // The home frames are declared further down but are already initialized when this body runs.
    // Focus is set last and explicitly to A, so the first press starts from A although C was added
    // last.
    CycleTest() {
        addMainScreen();
        SettingsStore::load();
        editor = desk.addApp("org.example.Editor", "Editor");
        desk.setFrontmost(editor);
        a = desk.addWindow(editor, homeA, "A");
        b = desk.addWindow(editor, homeB, "B");
        c = desk.addWindow(editor, homeC, "C");
        desk.setFocused(editor, a);
    }

    // Returns the title posted during the press itself. A landing check may post a newer report
    // once the clock advances, so tests that want that one read Report::last() afterwards.
    std::string press(int dir = 1, CycleActions::Pace pace = CycleActions::Pace::waitForReturn) {
        CycleActions::step(dir, pace);
        return Report::last()->title;
    }

    // Takes the log size noted before a press and returns every line added since. This matters
    // where one press posts two reports, because Report::last() would show just the second.
    std::vector<std::string> titlesSince(std::size_t logLine) const {
        std::vector<std::string> out;
        for (std::size_t i = logLine; i < desk.logLines().size(); ++i)
            out.push_back(desk.logLines()[i]);
        return out;
    }

    const Rect homeA{10, 40, 400, 300};
    const Rect homeB{500, 40, 400, 300};
    const Rect homeC{10, 500, 400, 300};
    Pid editor;
    Element a, b, c;
};

TEST_F(CycleTest, ThirdPressWithinTheAllowanceGoesOnToTheNextWindow) {
    EXPECT_EQ(press(), "Zoomed \"A\"");
    clock.advance(animation);
    EXPECT_EQ(desk.frame(a), zoomed);

    EXPECT_EQ(press(), "Returned \"A\"");
    clock.advance(animation);
    EXPECT_EQ(desk.frame(a), homeA);
    // With this pace the press ends at the return, and the returned window is remembered so that
    // another press can step on from it.
    ASSERT_TRUE(CycleActions::retired());

    clock.advance(2.9);  // 3.3 seconds after the return began
    const std::size_t before = desk.logLines().size();
    EXPECT_EQ(press(), "Next window");
    // The zoom of B is reported before the step that caused it. Each line ends in a space because
    // the title is followed by a space and then the problems, of which there are none.
    EXPECT_EQ(titlesSince(before),
              (std::vector<std::string>{"Gridmoor: Zoomed \"B\" ", "Gridmoor: Next window "}));
    clock.advance(animation);
    EXPECT_EQ(desk.frame(b), zoomed);
    EXPECT_EQ(CycleActions::zoomed()->window.element, b);
    // The home is the frame B had before this zoom; a wrong value here would send it to the wrong
    // place on the next press.
    EXPECT_EQ(CycleActions::zoomed()->home, homeB);
}

TEST_F(CycleTest, AfterTheAllowanceTheFocusedWindowIsZoomedAgain) {
    press();
    clock.advance(animation);
    press();
    // This single advance covers both the return animation and the wait after it, since the
    // allowance is counted from the start of the return.
    clock.advance(3.45);  // past the 3.4 seconds allowed after the return began
    EXPECT_EQ(press(), "Zoomed \"A\"");
}

TEST_F(CycleTest, APressDuringTheZoomReturnsTheWindowFromMidway) {
    press();
    clock.advance(0.15);
    // At 0.15 of 0.4 seconds the window is between both frames. The return must head for the
    // stored home and not for the frame read at the moment of the press.
    const Rect midway = desk.frame(a);
    EXPECT_NE(midway, homeA);
    EXPECT_NE(midway, zoomed);
    EXPECT_EQ(press(), "Returned \"A\"");
    clock.advance(animation);
    EXPECT_EQ(desk.frame(a), homeA);
    EXPECT_EQ(desk.beeps(), 0);  // the interrupted zoom was never checked
    EXPECT_FALSE(CycleActions::zoomed());
}

TEST_F(CycleTest, TheMenusPressGoesStraightOnAfterTheReturn) {
    press(1, CycleActions::Pace::atOnce);
    clock.advance(animation);
    EXPECT_EQ(press(1, CycleActions::Pace::atOnce), "Returned \"A\"");
    // Nothing is left waiting for another press, because this one already carries the step to B.
    // That step starts when the return has ended, hence the two separate advances below.
    EXPECT_FALSE(CycleActions::retired());
    clock.advance(animation);
    EXPECT_EQ(desk.frame(a), homeA);
    clock.advance(animation);
    EXPECT_EQ(desk.frame(b), zoomed);
}

TEST_F(CycleTest, FocusingAnotherWindowReturnsTheZoomedOneAndZoomsThatOne) {
    press();
    clock.advance(animation);
    // Moving the focus to C overrides the order of stepping: after A is home, C is zoomed and not
    // B, which would be next. It happens on one press even with the pace that otherwise stops at
    // the return.
    desk.setFocused(editor, c);
    EXPECT_EQ(press(), "Returned \"A\"");
    clock.advance(animation);
    EXPECT_EQ(desk.frame(a), homeA);
    clock.advance(animation);
    EXPECT_EQ(desk.frame(c), zoomed);
}

TEST_F(CycleTest, AZoomedWindowThatClosedIsReported) {
    press();
    clock.advance(animation);
    desk.closeWindow(a);
    // There is no window left to send home, so the press zooms the focused one straight away and
    // reports the closing last.
    desk.setFocused(editor, b);
    const std::size_t before = desk.logLines().size();
    EXPECT_EQ(press(), "Zoomed window closed");
    EXPECT_EQ(titlesSince(before), (std::vector<std::string>{"Gridmoor: Zoomed \"B\" ",
                                                             "Gridmoor: Zoomed window closed "}));
}

TEST_F(CycleTest, AReturnedWindowThatClosedCannotBeSteppedFrom) {
    press();
    clock.advance(animation);
    press();
    clock.advance(animation);
    desk.closeWindow(a);
    desk.setFocused(editor, b);
    const std::size_t before = desk.logLines().size();
    EXPECT_EQ(press(), "Next window");
    // Stepping needs the returned window as its starting point. Without it the failure is logged
    // first, with its reason after the title, and the step's own title still follows as the last
    // report.
    EXPECT_EQ(titlesSince(before),
              (std::vector<std::string>{"Gridmoor: Next/Previous Window failed the window just "
                                        "returned is gone, so Editor has no standard windows on "
                                        "this screen",
                                        "Gridmoor: Next window "}));
}

TEST_F(CycleTest, StepsWrapAroundInReadingOrder) {
    // Reading order is A, B (top strip), then C.
    desk.setFocused(editor, a);
    // The first press zooms the focused window whatever its direction; the direction counts from
    // the second press on, once A has to be left.
    press(-1, CycleActions::Pace::atOnce);
    clock.advance(animation);
    press(-1, CycleActions::Pace::atOnce);  // back from A goes to the last, C
    clock.advance(2 * animation);
    EXPECT_EQ(desk.frame(c), zoomed);
}

TEST_F(CycleTest, ASingleWindowIsZoomedAgainAndMissesAreReported) {
    desk.closeWindow(b);
    desk.closeWindow(c);
    // The limit keeps the window short of the zoom target. The press itself still reports a zoom,
    // and the miss comes to light in the check after the animation, under the title "Zoom".
    desk.window(a).maxSize = Size{800, 600};
    press(1, CycleActions::Pace::atOnce);
    clock.advance(animation);
    ASSERT_EQ(Report::last()->title, "Zoom");
    EXPECT_EQ(Report::last()->problems.size(), 1u);
    EXPECT_EQ(desk.beeps(), 1);
    press(1, CycleActions::Pace::atOnce);
    // One animation for the return and one for the new zoom: with no other window, the step wraps
    // round to the same one.
    clock.advance(2 * animation);
    EXPECT_EQ(CycleActions::zoomed()->window.element, a);
}

TEST_F(CycleTest, UndoAfterAZoomPutsTheWindowHomeAndEndsCycling) {
    press();
    clock.advance(animation);
    UndoStore::undo();
    EXPECT_EQ(desk.frame(a), homeA);
    EXPECT_FALSE(CycleActions::zoomed());
    // Undo clears the zoomed state along with moving the window. If the state stayed, this press
    // would try to return a window that is already home.
    EXPECT_EQ(press(), "Zoomed \"A\"");
}

TEST_F(CycleTest, NothingFocusedFails) {
    const Element dialog = desk.addWindow(editor, {100, 100, 100, 100}, "Find");
    // Windows count as standard unless their subrole says otherwise, so it is changed before the
    // press. The three standard windows of the app are not used as a fallback.
    desk.window(dialog).subrole = "AXDialog";
    desk.setFocused(editor, dialog);
    EXPECT_EQ(press(), "Next/Previous Window failed");
    EXPECT_EQ(Report::last()->problems,
              std::vector<std::string>{
                  "Editor has no focused standard window (a dialog or nothing is in front)"});
}

}  // namespace
}  // namespace gridmoor
