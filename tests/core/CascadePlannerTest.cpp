// Tests of cascade plans: stepping, restarting at the top and the right-edge clamp.
#include "core/CascadePlanner.h"

#include <gtest/gtest.h>

#include <vector>

#include "CorePrinters.h"

namespace gridmoor {
namespace {

TEST(PlanCascade, NoWindows) {
    EXPECT_TRUE(planCascade(0, {0, 0, 1000, 900}, {}).empty());
    EXPECT_TRUE(planCascade(-2, {0, 0, 1000, 900}, {}).empty());
}

TEST(PlanCascade, RestartsAtTheTopOneStepFurtherRight) {
    const Rect area{100, 25, 1440, 900};
    const std::vector<Rect> plan = planCascade(15, area, {});
    ASSERT_EQ(plan.size(), 15u);
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(plan[i], (Rect{100 + 22.0 * i, 25 + 30.0 * i, 864, 540})) << "window " << i;
    }
    EXPECT_EQ(plan[12].y, 25 + 360);
    EXPECT_EQ(plan[13], (Rect{plan[12].x + 44, 25, 864, 540}));
    EXPECT_EQ(plan[14], (Rect{plan[13].x + 22, 55, 864, 540}));
}

TEST(PlanCascade, ExactlyFittingWindowDoesNotRestart) {
    // h = 50 on a 100-point area: the third window ends exactly on the bottom edge.
    const std::vector<Rect> plan = planCascade(4, {0, 0, 1000, 100}, {0.5, 10, 25});
    const std::vector<Rect> expected = {
        {0, 0, 500, 50}, {10, 25, 500, 50}, {20, 50, 500, 50}, {40, 0, 500, 50}};
    EXPECT_EQ(plan, expected);
}

TEST(PlanCascade, NarrowAreaClampsAtTheRightEdge) {
    // w = 60 on an area from x = 40 to 140: no window may start right of 140 - 60 = 80.
    const Rect area{40, 0, 100, 1000};
    const std::vector<Rect> plan = planCascade(6, area, {0.6, 22, 30});
    const std::vector<double> xs = {40, 62, 80, 80, 80, 80};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].x, xs[i]) << "window " << i;
        EXPECT_EQ(plan[i].y, 30.0 * i) << "window " << i;
        EXPECT_LE(plan[i].maxX(), area.maxX());
    }
}

TEST(PlanCascade, FullSizeWindowsAllFillTheArea) {
    const Rect area{-200, 10, 800, 600};
    for (const Rect& r : planCascade(5, area, {1.0, 22, 30})) {
        EXPECT_EQ(r, area);
    }
}

}  // namespace
}  // namespace gridmoor
