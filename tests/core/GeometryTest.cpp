// Tests of the rectangle accessors shared by the whole application.
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include "CorePrinters.h"

namespace gridmoor {
namespace {

TEST(Geometry, EdgesOfAPositiveRectangle) {
    const Rect r{10, 20, 100, 50};
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 110);
    EXPECT_EQ(r.midX(), 60);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxY(), 70);
    EXPECT_EQ(r.midY(), 45);
    EXPECT_EQ(center(r), (Point{60, 45}));
}

TEST(Geometry, NegativeSizeIsReadInStandardisedForm) {
    const Rect r{110, 70, -100, -50};
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 110);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxY(), 70);
    EXPECT_EQ(center(r), (Point{60, 45}));
    EXPECT_EQ(r.standardized(), (Rect{10, 20, 100, 50}));
    // origin and size stay the stored fields.
    EXPECT_EQ(r.origin(), (Point{110, 70}));
    EXPECT_EQ(r.size(), (Size{-100, -50}));
}

TEST(Geometry, ContainsIncludesMinimumEdgesOnly) {
    const Rect r{0, 0, 100, 50};
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_TRUE(r.contains({99.999, 49.999}));
    EXPECT_FALSE(r.contains({100, 10}));
    EXPECT_FALSE(r.contains({10, 50}));
    EXPECT_FALSE(r.contains({-0.001, 10}));
    // Two screens side by side: their shared edge belongs to the right-hand one only.
    const Rect right{100, 0, 100, 50};
    EXPECT_TRUE(right.contains({100, 10}));
    EXPECT_FALSE(Rect{}.contains({0, 0}));
}

}  // namespace
}  // namespace gridmoor
