// Tests of grid choice, cell cutting, double-column choice and whole fit plans.
#include "core/FitPlanner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "CorePrinters.h"

namespace gridmoor {
namespace {

// Tests the fit planner from its steps up to whole plans. chooseGrid picks columns and rows from
// the window count and the aspect ratio, pickDoubleColumns names the columns whose last two cells
// merge to use up spare ones, makeCells cuts the area, and place hands the cells to windows.
// planFit is then checked on the combined result. Expected coordinates are compared exactly, and
// plans are fed back in to show that tiled windows stay put.
TEST(ChooseGrid, TableForOneToTwelveWindows) {
    struct Row {
        int count;
        Grid landscape;
        Grid portrait;
        // Cells left over, the same for both orientations because their grids are transposed: five
        // windows on 3x2 or 2x3 leave one.
        int spare;
    };
    const std::vector<Row> table = {
        {1, {1, 1}, {1, 1}, 0},  {2, {2, 1}, {1, 2}, 0},  {3, {2, 2}, {2, 2}, 1},
        {4, {2, 2}, {2, 2}, 0},  {5, {3, 2}, {2, 3}, 1},  {6, {3, 2}, {2, 3}, 0},
        {7, {3, 3}, {3, 3}, 2},  {8, {3, 3}, {3, 3}, 1},  {9, {3, 3}, {3, 3}, 0},
        {10, {4, 3}, {3, 4}, 2}, {11, {4, 3}, {3, 4}, 1}, {12, {4, 3}, {3, 4}, 0},
    };
    for (const Row& row : table) {
        // The aspect is width divided by height, so the portrait case below uses the reciprocal.
        const Grid landscape = chooseGrid(row.count, 1440.0 / 875.0);
        const Grid portrait = chooseGrid(row.count, 875.0 / 1440.0);
        EXPECT_EQ(landscape, row.landscape) << row.count << " windows, landscape";
        EXPECT_EQ(portrait, row.portrait) << row.count << " windows, portrait";
        EXPECT_EQ(spareCells(landscape, row.count), row.spare) << row.count;
        EXPECT_EQ(spareCells(portrait, row.count), row.spare) << row.count;
    }
}

TEST(ChooseGrid, SquareAreaCountsAsLandscape) {
    EXPECT_EQ(chooseGrid(2, 1.0), (Grid{2, 1}));
    EXPECT_EQ(chooseGrid(6, 1.0), (Grid{3, 2}));
    EXPECT_EQ(chooseGrid(2, 0.999), (Grid{1, 2}));
    EXPECT_EQ(chooseGrid(6, 0.999), (Grid{2, 3}));
}

// Even at an aspect of 100, four windows get 2x2 and not 4x1. A count of zero still gives one
// cell, so the grid never has a zero side here.
TEST(ChooseGrid, ExtremeAspectNeverBeatsSquareness) {
    EXPECT_EQ(chooseGrid(4, 100.0), (Grid{2, 2}));
    EXPECT_EQ(chooseGrid(4, 0.01), (Grid{2, 2}));
    EXPECT_EQ(chooseGrid(0, 1.5), (Grid{1, 1}));
}

// Each column is (210 - 10) / 2 = 100 wide and each row (320 - 2 * 10) / 3 = 100 high. The double
// cell is 100 + 10 + 100 = 210 high. Cells run down each column in turn, and the merged pair
// counts once, so there are five.
TEST(MakeCells, DoubleCellCoversTheLastTwoRowsAndTheirGap) {
    const std::vector<Cell> cells = makeCells({2, 3}, {10, 20, 210, 320}, 10, {1});
    const std::vector<Cell> expected = {
        {{10, 20, 100, 100}, false},  {{10, 130, 100, 100}, false}, {{10, 240, 100, 100}, false},
        {{120, 20, 100, 100}, false}, {{120, 130, 100, 210}, true},
    };
    EXPECT_EQ(cells, expected);
}

// With a single row there is no second cell to merge, so the requested column keeps its normal
// cell and its flag stays false.
TEST(MakeCells, DoubleColumnOfAOneRowGridIsOrdinary) {
    const std::vector<Cell> cells = makeCells({2, 1}, {0, 0, 100, 50}, 0, {0});
    const std::vector<Cell> expected = {{{0, 0, 50, 50}, false}, {{50, 0, 50, 50}, false}};
    EXPECT_EQ(cells, expected);
}

Rect centredAt(double x, double y, double size = 100) {
    return {x - size / 2, y - size / 2, size, size};
}

// Frames are served in order. A midpoint of 1750 lies 750 into the area, and 750 / 300 = 2.5 puts
// it in column 2. The fourth of four frames finds no free column and adds nothing. The result is a
// set, so it doesn't tell which frame got which column.
TEST(PickDoubleColumns, EachFrameGetsTheNearestFreeColumn) {
    struct Case {
        std::string name;
        std::vector<double> midXs;
        std::set<int> expected;
    };
    // Three columns of 300 points from x = 1000.
    const Rect area{1000, 0, 900, 600};
    const std::vector<Case> cases = {
        {"separate columns", {1750, 1100}, {2, 0}},
        {"same middle column: lower neighbour on a tie", {1450, 1400}, {1, 0}},
        {"same left column", {1050, 1250}, {0, 1}},
        {"same right column", {1850, 1700}, {2, 1}},
        {"beyond the edges clamp", {-5000, 9000}, {0, 2}},
        {"more frames than columns", {1100, 1100, 1100, 1100}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Rect> frames;
        for (double x : c.midXs) {
            frames.push_back(centredAt(x, 300));
        }
        EXPECT_EQ(pickDoubleColumns(frames, {3, 3}, area), c.expected) << c.name;
    }
}

// Measured between centres, the greedy order costs 90 + 200 = 290, and the expected one 110 + 0 =
// 110.
TEST(Place, MinimisesTotalDistanceNotEachWindowsOwn) {
    // Window 0 sits between the cells, window 1 on the left one: greedy order would give
    // window 0 the left cell and push window 1 far right.
    const std::vector<Cell> cells = {{{0, 0, 100, 100}, false}, {{200, 0, 100, 100}, false}};
    const std::vector<Rect> frames = {centredAt(140, 50, 10), centredAt(50, 50, 10)};
    std::vector<Rect> out = frames;
    place({0, 1}, cells, frames, out);
    EXPECT_EQ(out[0], cells[1].rect);
    EXPECT_EQ(out[1], cells[0].rect);
}

TEST(Place, WindowsWithoutACellKeepTheirFrame) {
    const std::vector<Cell> cells = {{{0, 0, 100, 100}, false}};
    const std::vector<Rect> frames = {centredAt(900, 900, 10), centredAt(60, 60, 10)};
    // The output starts as a copy of the frames, which is how a window without a cell ends up with
    // its old frame.
    std::vector<Rect> out = frames;
    place({0, 1}, cells, frames, out);
    EXPECT_EQ(out[0], frames[0]);
    EXPECT_EQ(out[1], cells[0].rect);
}

// Three windows on a 2x2 grid leave one spare cell, and the largest, window 0, is centred at x =
// 500, so the left column becomes a double cell. Columns are (1440 - 6) / 2 = 717 wide and single
// cells (875 - 6) / 2 = 434.5 high, which puts the lower right one at y = 25 + 434.5 + 6 = 465.5.
TEST(PlanFit, WorkedExample) {
    const Rect area{0, 25, 1440, 875};
    const std::vector<Rect> frames = {
        {100, 100, 800, 600}, {900, 200, 500, 700}, {200, 500, 400, 300}};
    const std::vector<Rect> expected = {
        {0, 25, 717, 875}, {723, 465.5, 717, 434.5}, {723, 25, 717, 434.5}};
    EXPECT_EQ(planFit(frames, area, 6), expected);
    EXPECT_EQ(planFit(expected, area, 6), expected);
}

// The gap lies only between cells, so a lone window fills the area to its edges. Two windows get
// (1000 - 10) / 2 = 495 each, and the second starts at 505.
TEST(PlanFit, FewWindows) {
    EXPECT_TRUE(planFit({}, {0, 0, 1000, 600}, 10).empty());
    EXPECT_EQ(planFit({{5, 5, 10, 10}}, {0, 25, 1000, 600}, 10),
              (std::vector<Rect>{{0, 25, 1000, 600}}));

    // Two windows: side by side on a landscape area, stacked on a portrait one, each keeping
    // its side.
    const std::vector<Rect> rightThenLeft = {centredAt(800, 300), centredAt(100, 300)};
    EXPECT_EQ(planFit(rightThenLeft, {0, 0, 1000, 600}, 10),
              (std::vector<Rect>{{505, 0, 495, 600}, {0, 0, 495, 600}}));
    const std::vector<Rect> lowerThenUpper = {centredAt(300, 800), centredAt(300, 100)};
    EXPECT_EQ(planFit(lowerThenUpper, {0, 0, 600, 1000}, 10),
              (std::vector<Rect>{{0, 505, 600, 495}, {0, 0, 600, 495}}));
}

TEST(PlanFit, EqualAreasKeepInputOrderForTheBigWindow) {
    // Windows 0 and 1 are equally large; window 0 comes first, so its column gets the double
    // cell. Choosing window 1 instead would put the double cell on the left.
    const std::vector<Rect> frames = {{800, 0, 300, 300}, {0, 0, 300, 300}, {100, 600, 100, 100}};
    const std::vector<Rect> expected = {{600, 0, 600, 800}, {0, 0, 600, 400}, {0, 400, 600, 400}};
    // Window 0 is centred at x = 950, and 950 / 600 falls in column 1, the right one.
    EXPECT_EQ(planFit(frames, {0, 0, 1200, 800}, 0), expected);
}

TEST(PlanFit, SevenWindowsWithBothBigOnesInTheSameColumn) {
    // 3×3 cells of 500×300 with no gap. Both big windows are centred in the middle column; the
    // second big one is given the left column (nearest free, lower index on a tie), and the
    // assignment then swaps them because that is cheaper in total.
    const std::vector<Rect> frames = {
        {600, 100, 400, 500}, {550, 500, 420, 450}, centredAt(1250, 750), centredAt(250, 150),
        centredAt(1250, 150), centredAt(750, 150),  centredAt(1250, 450),
    };
    const Rect area{0, 0, 1500, 900};
    EXPECT_EQ(pickDoubleColumns({frames[0], frames[1]}, {3, 3}, area), (std::set<int>{0, 1}));
    const std::vector<Rect> expected = {
        {0, 300, 500, 600},  {500, 300, 500, 600}, {1000, 600, 500, 300}, {0, 0, 500, 300},
        {1000, 0, 500, 300}, {500, 0, 500, 300},   {1000, 300, 500, 300},
    };
    const std::vector<Rect> plan = planFit(frames, area, 0);
    // Between centres, the swap costs about 604 + 125 = 729 for the two big windows, against about
    // 255 + 525 = 780 without it.
    EXPECT_EQ(plan, expected);
    EXPECT_EQ(planFit(plan, area, 0), plan);
}

TEST(PlanFit, SecondFitOfTiledWindowsChangesNothing) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 1400);
    std::uniform_real_distribution<double> len(50, 900);
    // The second area is portrait with a negative origin, and all the random frames lie outside
    // it.
    for (const Rect area : {Rect{0, 25, 1440, 875}, Rect{-1080, -200, 1080, 1920}}) {
        for (int n = 1; n <= 12; ++n) {
            std::vector<Rect> frames;
            for (int i = 0; i < n; ++i) {
                // Braces evaluate their values from left to right, so the fixed seed gives the
                // same frames everywhere the distributions agree.
                frames.push_back({pos(rng), pos(rng), len(rng), len(rng)});
            }
            const std::vector<Rect> first = planFit(frames, area, 6);
            EXPECT_EQ(planFit(first, area, 6), first) << n << " windows";
        }
    }
}

}  // namespace
}  // namespace gridmoor
