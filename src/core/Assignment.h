// Minimum-cost assignment of rows to columns (the Hungarian method with potentials).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace gridmoor {

// Gives, for each row of `cost`, the column assigned to it in an assignment where every row has
// its own column and the total cost is minimal. Runs in O(R²·C).
//
// Well-formed input is a list of R rows of the same length C, with C >= R and every entry finite.
// For it the result never holds -1 (short of costs so near the limits of double that the
// search's differences overflow, which can leave rows at -1), and ties are settled by the search
// itself: while a row looks for a column, the lowest of equally cheap columns wins. That holds
// step by step, not for the final answer ([[1, 0], [1, 0]] gives [1, 0]).
//
// Any other input is still answered without reading outside the matrix:
// - the matrix is taken as C = the longest row's length wide, and an entry that a shorter row
//   lacks, or that is NaN or infinite, is unusable;
// - the answer then uses as many usable entries as possible, and among such answers has the
//   smallest total of usable costs;
// - a row that gets no usable column, for instance because there are fewer columns than rows,
//   is given -1.
std::vector<int> assignMinCost(const std::vector<std::vector<double>>& cost);

// The same for `rows` rows of `cols` entries each, one row after another in `cost`, with the same
// answers: one buffer instead of one per row, which for large matrices spares the allocator and
// the page faults of hundreds of rows on every call. Entries past the end of `cost` are unusable.
std::vector<int> assignMinCost(std::size_t rows, std::size_t cols, std::span<const double> cost);

}  // namespace gridmoor
