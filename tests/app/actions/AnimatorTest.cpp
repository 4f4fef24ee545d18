// Animation on the clock's tick: frames, completion, queued work and interruption.
#include <gtest/gtest.h>

#include "app/actions/Animator.h"
#include "app/actions/Apply.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Tests Animator by advancing a clock by hand and reading back the window's frame, so no real time
// passes. The expected values assume a tick of 0.015 seconds. The cases share one window and cover
// a full run, very short and empty runs, and three ways to interrupt one.
class AnimatorTest : public test::SimFixture {
  protected:
    Pid editor = desk.addApp("org.example.Editor", "Editor");
    AXWindow w{desk.addWindow(editor, {0, 0, 100, 100}, "w"), editor, "w"};
};

TEST_F(AnimatorTest, WritesEasedFramesOnTheTickThenCompletesAndRunsQueuedWork) {
    std::vector<std::string> events;
    Animator::run({{w, {0, 0, 100, 100}, {100, 0, 200, 100}}}, 0.06,
                  [&] { events.push_back("done"); });
    Animator::waiting().push_back([&] { events.push_back("queued"); });
    EXPECT_EQ(desk.writes(w.element), 0);  // nothing before the first tick
    // One tick of four. The easing gives 2 × 0.25² = 0.125 of the way, not a quarter, hence 12.5.
    clock.advance(0.015);
    EXPECT_EQ(desk.frame(w.element), (Rect{12.5, 0, 112.5, 100}));
    // Three ticks of four: 1 - 2 × 0.25² = 0.875, the mirror image of the first frame.
    clock.advance(0.03);
    EXPECT_EQ(desk.frame(w.element), (Rect{87.5, 0, 187.5, 100}));
    EXPECT_TRUE(events.empty());
    clock.advance(0.015);
    EXPECT_EQ(desk.frame(w.element), (Rect{100, 0, 200, 100}));
    EXPECT_EQ(events, (std::vector<std::string>{"done", "queued"}));
    EXPECT_FALSE(Animator::running());
    EXPECT_EQ(desk.writes(w.element), 12);  // four frames of size, position, size
}

TEST_F(AnimatorTest, ShortAndEmptyAnimations) {
    bool done = false;
    // Just under two ticks long, yet done after one: the frame count rounds down.
    Animator::run({{w, {0, 0, 100, 100}, {50, 50, 10, 10}}}, 0.029, [&] { done = true; });
    clock.advance(0.015);
    EXPECT_TRUE(done);
    EXPECT_EQ(desk.frame(w.element), (Rect{50, 50, 10, 10}));

    done = false;
    // With no windows to move, the completion still waits the full three ticks.
    Animator::run({}, 0.045, [&] { done = true; });
    clock.advance(0.03);
    EXPECT_FALSE(done);
    clock.advance(0.015);
    EXPECT_TRUE(done);
}

TEST_F(AnimatorTest, ANewRunInterruptsButKeepsQueuedWork) {
    std::vector<std::string> events;
    Animator::run({{w, {0, 0, 100, 100}, {300, 0, 100, 100}}}, 0.15,
                  [&] { events.push_back("first"); });
    Animator::waiting().push_back([&] { events.push_back("queued"); });
    clock.advance(0.045);
    const double midway = desk.frame(w.element).x;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    // Starts from wherever the first run left the window. The first completion never runs, while
    // the queued work waits for the second.
    Animator::run({{w, desk.frame(w.element), {0, 0, 100, 100}}}, 0.03,
                  [&] { events.push_back("second"); });
    // Far longer than both runs, so a leftover tick or callback from the first would show.
    clock.advance(1.0);
    EXPECT_EQ(events, (std::vector<std::string>{"second", "queued"}));
    EXPECT_EQ(desk.frame(w.element), (Rect{0, 0, 100, 100}));
}

TEST_F(AnimatorTest, EnhancedUserInterfaceComesBackEvenWhenInterrupted) {
    desk.app(editor).enhancedUserInterface = true;
    Animator::run({{w, {0, 0, 100, 100}, {300, 0, 100, 100}}}, 0.15, [] {});
    // Switched off as soon as the run begins, before any tick.
    EXPECT_EQ(desk.app(editor).enhancedUserInterface, false);
    clock.advance(0.03);
    // Stops after 0.03 of 0.15 seconds, so the flag must be restored by the stop and not by
    // completion.
    Animator::stopTimer();
    EXPECT_EQ(desk.app(editor).enhancedUserInterface, true);
}

TEST_F(AnimatorTest, ApplyingFramesStopsTheAnimationAndDropsQueuedWork) {
    bool done = false;
    bool queued = false;
    Animator::run({{w, {0, 0, 100, 100}, {300, 0, 100, 100}}}, 0.15, [&] { done = true; });
    Animator::waiting().push_back([&] { queued = true; });
    clock.advance(0.03);
    Apply::frames({{w, {10, 10, 50, 50}}}, "Fit");
    // Lets the rest of the cancelled run's time pass, to show that no later tick moves the window
    // off the applied frame.
    clock.advance(1.0);
    EXPECT_FALSE(done);
    EXPECT_FALSE(queued);
    EXPECT_EQ(desk.frame(w.element), (Rect{10, 10, 50, 50}));
}

}  // namespace
}  // namespace gridmoor
