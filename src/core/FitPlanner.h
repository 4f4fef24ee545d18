// Tiling plans: grid choice, cells with double-height spares, and nearest-cell placement.
#pragma once

#include <set>
#include <vector>

#include "core/Geometry.h"

namespace gridmoor {

struct Grid {
    int cols = 1;
    int rows = 1;

    bool operator==(const Grid&) const = default;
};

struct Cell {
    Rect rect;
    bool isDouble = false;  // spans the last two rows of its column and the gap between them

    bool operator==(const Cell&) const = default;
};

// The grid for `count` windows on an area of the given aspect (width / height): the squarest
// grid, then the one with fewest spare cells; the aspect only breaks the remaining ties (a
// landscape or square area prefers more columns, a portrait one more rows). A count below 1 is
// treated as 1.
Grid chooseGrid(int count, double aspect);

// Cells the grid has beyond `count` windows.
int spareCells(Grid grid, int count);

// Cuts `area` into the grid's cells with `gap` points between neighbours, listed column by column,
// left to right, each top to bottom. A column in `doubleCols` of a grid with at least two rows
// ends in one double-height cell instead of two normal ones.
std::vector<Cell> makeCells(Grid grid, const Rect& area, double gap,
                            const std::set<int>& doubleCols);

// Chooses, for each frame in order (largest first), a different column to end in a double cell:
// the free column nearest to the one under the frame's centre, the lower index on a tie. Expects
// no more frames than columns; frames beyond the columns' number get none.
std::set<int> pickDoubleColumns(const std::vector<Rect>& frames, Grid grid, const Rect& area);

// Sets out[indices[k]] to the rectangle of the cell assigned to window indices[k], choosing the
// assignment that minimises the total distance between window centres and cell centres. Every
// index must be valid for `frames` and `out`. With fewer cells than indices, the windows left
// without a cell keep their entry of `out` unchanged.
void place(const std::vector<int>& indices, const std::vector<Cell>& cells,
           const std::vector<Rect>& frames, std::vector<Rect>& out);

// One new frame per window, in input order, tiling `area` with `gap` between tiles: the largest
// windows take the double cells that the grid's spare cells make room for, and every window gets
// the cell nearest to where it is. Not defined for an empty area or non-finite values.
std::vector<Rect> planFit(const std::vector<Rect>& frames, const Rect& area, double gap);

}  // namespace gridmoor
