// Tests of zoom rectangles and eased animation frames.
#include "core/ZoomGeometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "CorePrinters.h"

namespace gridmoor {
namespace {

// 1 - 0.8 is not exactly 0.2 in binary, and the result is deliberately not rounded.
void expectNear(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.width, want.width, 1e-9);
    EXPECT_NEAR(got.height, want.height, 1e-9);
}

TEST(ZoomTarget, ShrinksAboutTheCentre) {
    expectNear(zoomTarget({0, 0, 1000, 800}, 0.8), {100, 80, 800, 640});
    EXPECT_EQ(zoomTarget({0, 0, 1000, 800}, 1.0), (Rect{0, 0, 1000, 800}));
    EXPECT_EQ(zoomTarget({-1000, -400, 1000, 800}, 0.5), (Rect{-750, -200, 500, 400}));
    EXPECT_EQ(center(zoomTarget({-1913, -77, 1280, 1024}, 0.9)), center({-1913, -77, 1280, 1024}));
    // A rectangle stored with negative size is the same area.
    expectNear(zoomTarget({1000, 800, -1000, -800}, 0.8), {100, 80, 800, 640});
}

TEST(ZoomSteps, FewerThanTwoStepsGiveTheTargetOnly) {
    const Rect from{0, 0, 100, 100};
    const Rect to{300, 50, 200, 80};
    for (int steps : {0, 1, -3}) {
        EXPECT_EQ(zoomSteps(from, to, steps), std::vector<Rect>{to}) << steps;
    }
}

TEST(ZoomSteps, EasesInAndOut) {
    const std::vector<Rect> expected = {
        {12.5, 0, 112.5, 100}, {50, 0, 150, 100}, {87.5, 0, 187.5, 100}, {100, 0, 200, 100}};
    EXPECT_EQ(zoomSteps({0, 0, 100, 100}, {100, 0, 200, 100}, 4), expected);

    // An odd count never hits t = 0.5; the last frame is still exactly the target.
    const Rect to{17.3, -42.1, 333.3, 71.7};
    const std::vector<Rect> seven = zoomSteps({0, 0, 10, 10}, to, 7);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven.back(), to);
    // 500 + (57.6 - 500) is one rounding step away from 57.6; the target is still hit exactly.
    const Rect zoomed = zoomTarget({0, 25, 1440, 875}, 0.92);
    EXPECT_EQ(zoomSteps({500, 40, 400, 300}, zoomed, 26).back(), zoomed);
    for (std::size_t i = 1; i < seven.size(); ++i) {
        EXPECT_GT(seven[i].x, seven[i - 1].x);
    }
}

TEST(ZoomSteps, StandingStillRepeatsTheTarget) {
    const Rect r{5, 6, 7, 8};
    EXPECT_EQ(zoomSteps(r, r, 3), (std::vector<Rect>{r, r, r}));
}

}  // namespace
}  // namespace gridmoor
