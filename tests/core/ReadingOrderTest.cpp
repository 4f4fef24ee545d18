// Tests of reading order: fixed strips, left to right within a strip, stable ties.
#include "core/ReadingOrder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace gridmoor {
namespace {

// The arguments are the centre, not the corner, because the strip is chosen by centre: frames
// centred at y 120 and 119.9 have tops 110 and 109.9, which would share a strip of 60.
Rect centredAt(double x, double y) {
    return {x - 10, y - 10, 20, 20};
}

TEST(ReadingOrder, Cases) {
    struct Case {
        std::string name;
        std::vector<Rect> frames;
        std::vector<int> expected;
    };
    // Expected values are indices into frames. With strips of 60, centre y 70 is in strip 1 and 50
    // in strip 0, while -1 needs rounding down to strip -1, since truncation would put it in strip
    // 0.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one", {centredAt(5, 5)}, {0}},
        {"strip boundary beats x", {centredAt(10, 70), centredAt(900, 50)}, {1, 0}},
        {"same strip, by x", {centredAt(500, 61), centredAt(100, 119)}, {1, 0}},
        {"a centre on a strip boundary starts the next strip",
         {centredAt(10, 120), centredAt(900, 119.9)},
         {1, 0}},
        {"identical frames keep input order", {centredAt(3, 3), centredAt(3, 3)}, {0, 1}},
        {"equal keys among others stay stable",
         {centredAt(50, 10), centredAt(20, 70), centredAt(50, 30), centredAt(10, 5)},
         {3, 0, 2, 1}},
        {"strips above zero come first", {centredAt(0, 10), centredAt(500, -1)}, {1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readingOrder(c.frames, 60), c.expected) << c.name;
    }
}

TEST(ReadingOrder, UnusableBandOrdersByXOnly) {
    const std::vector<Rect> frames = {centredAt(30, 900), centredAt(10, 5), centredAt(20, -300)};
    // NaN compares false with everything, so a plain test for zero or less would not catch it.
    for (double band : {0.0, -60.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(readingOrder(frames, band), (std::vector<int>{1, 2, 0})) << band;
    }
}

}  // namespace
}  // namespace gridmoor
