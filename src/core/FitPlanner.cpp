// Tiling plans: grid choice, cells with double-height spares, and nearest-cell placement.
#include "core/FitPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/Assignment.h"

namespace gridmoor {

namespace {

// Rounded so that mirror shapes such as 2×3 and 3×2, whose logarithms differ only in the last
// bits, score exactly equal and fall through to the later tie-breaks.
double shapeScore(int rows, int cols) {
    // The logarithm puts a ratio and its inverse equally far from square: 2×3 and 3×2 both give
    // about 0.405, and a square grid gives 0.
    const double shape = std::abs(std::log(static_cast<double>(rows) / cols));
    return std::round(shape * 1'000'000.0) / 1'000'000.0;
}

double frameArea(const Rect& r) {
    return (r.maxX() - r.minX()) * (r.maxY() - r.minY());
}

}  // namespace

Grid chooseGrid(int count, double aspect) {
    if (count <= 1) {
        return {1, 1};
    }
    const bool landscape = aspect >= 1.0;
    Grid best{1, count};
    double bestShape = shapeScore(count, 1);
    int bestSpare = 0;
    int bestTie = landscape ? -1 : -count;
    for (int c = 2; c <= count; ++c) {
        // Rounding up gives the fewest rows that hold `count`, so a grid has at most c - 1 spare
        // cells and a one-row grid has none. For 5 windows, 2 and 3 columns tie on shape and on
        // one spare cell; a landscape area then takes 3 columns (-3 < -2), a portrait one keeps 2.
        const int r = (count + c - 1) / c;
        const double shape = shapeScore(r, c);
        const int spare = c * r - count;
        const int tie = landscape ? -c : -r;
        const bool better =
            shape < bestShape ||
            (shape == bestShape && (spare < bestSpare || (spare == bestSpare && tie < bestTie)));
        if (better) {
            best = {c, r};
            bestShape = shape;
            bestSpare = spare;
            bestTie = tie;
        }
    }
    return best;
}

int spareCells(Grid grid, int count) {
    return grid.cols * grid.rows - count;
}

std::vector<Cell> makeCells(Grid grid, const Rect& area, double gap,
                            const std::set<int>& doubleCols) {
    const Rect a = area.standardized();
    // Gaps are taken off between cells only, not at the edges: a width of 980 with 3 columns and a
    // gap of 10 gives cells of 320, starting at 0, 330 and 660.
    const double w = (a.width - (grid.cols - 1) * gap) / grid.cols;
    const double h = (a.height - (grid.rows - 1) * gap) / grid.rows;
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(std::max(0, grid.cols * grid.rows)));
    for (int i = 0; i < grid.cols; ++i) {
        const double x = a.x + i * (gap + w);
        // A doubled column yields one cell fewer, which is how spare cells are used up. Its height
        // of 2h + gap takes in the gap between the two rows, so its bottom edge stays level with
        // the neighbouring columns.
        const bool hasDouble = doubleCols.contains(i) && grid.rows >= 2;
        const int normal = hasDouble ? grid.rows - 2 : grid.rows;
        for (int j = 0; j < normal; ++j) {
            cells.push_back({{x, a.y + j * (gap + h), w, h}, false});
        }
        if (hasDouble) {
            cells.push_back({{x, a.y + normal * (gap + h), w, 2 * h + gap}, true});
        }
    }
    return cells;
}

std::set<int> pickDoubleColumns(const std::vector<Rect>& frames, Grid grid, const Rect& area) {
    std::set<int> chosen;
    if (grid.cols <= 0) {
        return chosen;
    }
    const double columnWidth = (area.maxX() - area.minX()) / grid.cols;
    for (const Rect& frame : frames) {
        if (static_cast<int>(chosen.size()) >= grid.cols) {
            break;
        }
        // Clamped as a double before converting, so far-off frames cannot overflow the int.
        double raw = std::floor((frame.midX() - area.minX()) / columnWidth);
        // NaN has to be replaced before the clamp, which would pass it through, and converting it
        // to int is undefined.
        raw = std::clamp(std::isnan(raw) ? 0.0 : raw, 0.0, static_cast<double>(grid.cols - 1));
        const int home = static_cast<int>(raw);
        int pick = -1;
        for (int c = 0; c < grid.cols; ++c) {
            // The strict comparison lets the lower column win: with home 1 taken, 0 and 2 are
            // equally near and 0 is picked. The size check above guarantees a free column, so -1
            // is never inserted.
            if (!chosen.contains(c) && (pick < 0 || std::abs(c - home) < std::abs(pick - home))) {
                pick = c;
            }
        }
        chosen.insert(pick);
    }
    return chosen;
}

void place(const std::vector<int>& indices, const std::vector<Cell>& cells,
           const std::vector<Rect>& frames, std::vector<Rect>& out) {
    std::vector<Point> targets;
    targets.reserve(cells.size());
    for (const Cell& cell : cells)
        targets.push_back(center(cell.rect));
    // One buffer rather than a vector per row: with hundreds of windows the rows' allocations,
    // and the page faults of the heap growing for them and shrinking after, took a quarter of
    // the plan's time.
    const std::size_t cols = cells.size();
    std::vector<double> cost(indices.size() * cols);
    for (std::size_t r = 0; r < indices.size(); ++r) {
        const Point from = center(frames[static_cast<std::size_t>(indices[r])]);
        for (std::size_t c = 0; c < cols; ++c) {
            // Row r stands for window indices[r], not window r, and the buffer must be filled row
            // by row, as assignMinCost reads it.
            cost[r * cols + c] = std::hypot(from.x - targets[c].x, from.y - targets[c].y);
        }
    }
    const std::vector<int> assigned = assignMinCost(indices.size(), cols, cost);
    for (std::size_t r = 0; r < indices.size(); ++r) {
        if (assigned[r] >= 0) {
            out[static_cast<std::size_t>(indices[r])] =
                cells[static_cast<std::size_t>(assigned[r])].rect;
        }
    }
}

std::vector<Rect> planFit(const std::vector<Rect>& frames, const Rect& area, double gap) {
    if (frames.empty()) {
        return {};
    }
    const int n = static_cast<int>(frames.size());
    const Grid grid = chooseGrid(n, (area.maxX() - area.minX()) / (area.maxY() - area.minY()));
    const int spare = spareCells(grid, n);

    std::vector<int> bySize(frames.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    // A stable sort keeps windows of equal area in input order, so the input decides which of them
    // gets a double cell.
    std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) {
        return frameArea(frames[static_cast<std::size_t>(a)]) >
               frameArea(frames[static_cast<std::size_t>(b)]);
    });

    // Stays in range because chooseGrid leaves fewer spare cells than columns and has no more
    // columns than windows.
    const std::vector<int> big(bySize.begin(), bySize.begin() + spare);
    std::vector<Rect> bigFrames;
    bigFrames.reserve(big.size());
    for (int i : big) {
        bigFrames.push_back(frames[static_cast<std::size_t>(i)]);
    }
    // The counts match exactly: 5 windows on 3 columns by 2 rows have one spare cell, giving 1
    // double cell for `big` and 4 normal ones for `others`.
    const std::vector<Cell> cells =
        makeCells(grid, area, gap, pickDoubleColumns(bigFrames, grid, area));

    std::vector<Cell> doubleCells;
    std::vector<Cell> normalCells;
    for (const Cell& cell : cells) {
        (cell.isDouble ? doubleCells : normalCells).push_back(cell);
    }
    std::vector<int> others(bySize.begin() + spare, bySize.end());
    // Restores input order, since the order of rows can decide between equally short assignments.
    std::sort(others.begin(), others.end());

    std::vector<Rect> result = frames;
    // Both calls measure from `frames`, not from `result`, so the first cannot disturb the second.
    place(big, doubleCells, frames, result);
    place(others, normalCells, frames, result);
    return result;
}

}  // namespace gridmoor
