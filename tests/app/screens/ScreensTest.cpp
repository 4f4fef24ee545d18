// Display coordinates, the display under a point, and display-set keys.
#include <gtest/gtest.h>

#include "app/screens/DisplayKey.h"
#include "app/screens/ScreenMap.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Places simulated displays on the fixture's `desk` and checks what ScreenMap and DisplayKey
// derive from them. Frames go in with a top-left origin and come back from `desk.screens()` with a
// bottom-left one, so the expected numbers in one test can differ from those given to `addScreen`.
// The display keys are built from that bottom-left form.
class ScreensTest : public test::SimFixture {};

TEST_F(ScreensTest, ConvertsBetweenBottomLeftAndTopLeftOrigins) {
    desk.addScreen("Main", {0, 0, 1440, 900}, Rect{0, 25, 1440, 875});
    desk.addScreen("Above", {200, -1080, 1920, 1080});
    const auto screens = desk.screens();
    // Presented bottom-left-origin, converted back unchanged.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1440, 875}));
    EXPECT_EQ(ScreenMap::ax(screens[0].visibleFrame), (Rect{0, 25, 1440, 875}));
    // The flip is main height minus the rectangle's lower edge: 900 - (-1080 + 1080) = 900, so a
    // display above the main one starts where the main one ends.
    EXPECT_EQ(screens[1].frame, (Rect{200, 900, 1920, 1080}));
    EXPECT_EQ(ScreenMap::ax(screens[1].frame), (Rect{200, -1080, 1920, 1080}));
}

// Frames are half-open: x = 1000 is outside a frame spanning 0 to 1000 and inside its neighbour,
// while x = 2000 lies on no display.
TEST_F(ScreensTest, APointOnASharedEdgeBelongsToTheRightHandScreen) {
    desk.addScreen("Left", {0, 0, 1000, 800});
    desk.addScreen("Right", {1000, 0, 1000, 800});
    const struct {
        Point p;
        const char* screen;
    } cases[] = {
        {{999.5, 10}, "Left"}, {{1000, 10}, "Right"}, {{0, 0}, "Left"},
        {{2000, 10}, nullptr}, {{10, 800}, nullptr},  {{-0.1, 10}, nullptr},
    };
    for (const auto& c : cases) {
        const auto s = ScreenMap::screen(c.p);
        if (c.screen == nullptr) {
            EXPECT_FALSE(s) << c.p.x << "," << c.p.y;
        } else {
            ASSERT_TRUE(s) << c.p.x << "," << c.p.y;
            EXPECT_EQ(s->id, c.screen);
        }
    }
}

TEST_F(ScreensTest, DescribesADisplayByItsNumbersAndFrame) {
    desk.addScreen("Main", {0, 0, 1440, 900});
    desk.addScreen("Left", {-800, 300, 800, 600}, {}, 16, 42, 9);
    // Bottom-left origin: the left display's bottom edge is level with the main display's.
    EXPECT_EQ(DisplayKey::describe(desk.screens()[1]), "16-42-9@-800,0,800x600");
    EXPECT_EQ(DisplayKey::label(), "Main + Left");
}

// Rounding down would turn -10.7 into -11; the key holds -10.
TEST_F(ScreensTest, TruncatesTowardZero) {
    Screen s;
    s.frame = Rect{-10.7, 3.9, 100.99, 50.5};
    EXPECT_EQ(DisplayKey::describe(s), "0-0-0@-10,3,100x50");
}

TEST_F(ScreensTest, TheKeyIgnoresListOrderButNotPositions) {
    desk.addScreen("A", {0, 0, 1920, 1080}, {}, 7, 7, 1);
    desk.addScreen("B", {1920, 0, 1920, 1080}, {}, 7, 7, 2);
    const std::string key = DisplayKey::current();
    EXPECT_EQ(key, "7-7-1@0,0,1920x1080 ; 7-7-2@1920,0,1920x1080");

    // Only the list order changes here, so an equal key means the order is evened out while the
    // key is built.
    auto swapped = desk.screens();
    std::swap(swapped[0], swapped[1]);
    desk.setScreens(swapped);
    EXPECT_EQ(DisplayKey::current(), key);

    desk.clearScreens();
    desk.addScreen("A", {0, 0, 1920, 1080}, {}, 7, 7, 1);
    desk.addScreen("B", {-1920, 0, 1920, 1080}, {}, 7, 7, 2);
    EXPECT_NE(DisplayKey::current(), key);
}

}  // namespace
}  // namespace gridmoor
