// Checks the fast minimum-cost assignment against the textbook search it replaced, kept here as
// the reference: the two must give the same answer for every input, ties and ill-formed input
// included, so that fit plans do not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "core/Assignment.h"

namespace gridmoor {
namespace {

// A cost in two ranks: the number of unusable pairs counts first and the distance only between
// equals. {0, 5000} is less than {1, 0}, so no distance, however long, outweighs an unusable pair,
// and no large penalty has to be picked that could swamp the digits of the real costs.
struct TwoLevelCost {
    double unusable = 0;
    double usable = 0;

    TwoLevelCost& operator+=(const TwoLevelCost& o) {
        unusable += o.unusable;
        usable += o.usable;
        return *this;
    }
    TwoLevelCost& operator-=(const TwoLevelCost& o) {
        unusable -= o.unusable;
        usable -= o.usable;
        return *this;
    }
    friend TwoLevelCost operator-(TwoLevelCost a, const TwoLevelCost& b) { return a -= b; }
    friend bool operator<(const TwoLevelCost& a, const TwoLevelCost& b) {
        return a.unusable < b.unusable || (a.unusable == b.unusable && a.usable < b.usable);
    }
};

// std::numeric_limits has no specialisation for TwoLevelCost, and its general template would
// return a zero cost, hence the branch. Both ranks are infinite, so every finite cost is less.
template <class T>
T infinite() {
    if constexpr (std::is_same_v<T, double>) {
        return std::numeric_limits<double>::infinity();
    } else {
        return T{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }
}

// The search proper, on rows 1..rows and columns 1..cols with index 0 as the sentinel.
// Requires cols >= rows and finite costs, or it would never reach a free column.
template <class T, class CostAt>
std::vector<int> hungarian(std::size_t rows, std::size_t cols, CostAt costAt) {
    // u and v are the potentials of rows and columns. The cost less both is never below zero,
    // rounding aside, and is zero for matched pairs. minv[j] is the least such reduced cost found
    // so far for column j in the current search.
    std::vector<T> u(rows + 1), v(cols + 1), minv(cols + 1);
    // p[j] is the row that column j holds, 0 while it is free. way[j] is the column from which j
    // was reached, kept to trace the path back.
    std::vector<std::size_t> p(cols + 1, 0), way(cols + 1, 0);
    std::vector<char> used(cols + 1);

    for (std::size_t i = 1; i <= rows; ++i) {
        // The new row is parked in column 0, so the search can start from it as from any other
        // matched column.
        p[0] = i;
        std::size_t j0 = 0;
        std::fill(minv.begin(), minv.end(), infinite<T>());
        std::fill(used.begin(), used.end(), 0);
        // Each pass adds the nearest unused column to the search and goes on from the row it
        // holds, until that column is free.
        do {
            used[j0] = 1;
            const std::size_t i0 = p[j0];
            T delta = infinite<T>();
            std::size_t j1 = 0;
            for (std::size_t j = 1; j <= cols; ++j) {
                if (used[j]) {
                    continue;
                }
                T cur = costAt(i0 - 1, j - 1);
                cur -= u[i0];
                cur -= v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                // Strictly less keeps the lowest column among equals. The tests compare whole
                // assignments, not totals, so this choice is part of the reference answer; with <=
                // here, tied matrices could come out differently.
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Raising the rows and lowering the columns by the same delta leaves matched pairs at
            // zero and makes the chosen column's reduced cost zero. The unused minv entries fall
            // by delta to stay in step with the new potentials.
            for (std::size_t j = 0; j <= cols; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back from the free column, each column taking the row of the one before it. It
        // ends at column 0, whose parked row has then been placed; earlier rows may move to
        // another column but stay matched.
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    // Turns columns to rows and counts from zero again: p[3] == 2 gives result[1] = 2.
    std::vector<int> result(rows, -1);
    for (std::size_t j = 1; j <= cols; ++j) {
        if (p[j] != 0) {
            result[p[j] - 1] = static_cast<int>(j - 1);
        }
    }
    return result;
}

// The size is checked first, so a column past the end of a short row is unusable and is never
// read.
bool usable(const std::vector<std::vector<double>>& cost, std::size_t r, std::size_t c) {
    return c < cost[r].size() && std::isfinite(cost[r][c]);
}

std::vector<int> referenceAssign(const std::vector<std::vector<double>>& cost) {
    const std::size_t rows = cost.size();
    if (rows == 0) {
        return {};
    }
    std::size_t cols = 0;
    for (const auto& row : cost) {
        cols = std::max(cols, row.size());
    }
    // Plain doubles serve only a full matrix of finite numbers with enough columns. One short row,
    // NaN or infinity sends the whole input to the two-rank search.
    bool wellFormed = cols >= rows;
    for (std::size_t r = 0; wellFormed && r < rows; ++r) {
        wellFormed =
            cost[r].size() == cols &&
            std::all_of(cost[r].begin(), cost[r].end(), [](double x) { return std::isfinite(x); });
    }
    if (wellFormed) {
        return hungarian<double>(rows, cols,
                                 [&](std::size_t r, std::size_t c) { return cost[r][c]; });
    }

    // Padding with wholly unusable columns guarantees every row a free column, so the search
    // always ends; rows left on an unusable entry are reported as unassigned.
    const std::size_t paddedCols = std::max(cols, rows);
    // With 3 rows and 2 columns the search sees a third column that costs {1, 0} for every row.
    // One row has to take an unusable entry, and the loop below turns its result into -1.
    std::vector<int> result =
        hungarian<TwoLevelCost>(rows, paddedCols, [&](std::size_t r, std::size_t c) {
            return usable(cost, r, c) ? TwoLevelCost{0, cost[r][c]} : TwoLevelCost{1, 0};
        });
    for (std::size_t r = 0; r < rows; ++r) {
        if (result[r] >= 0 && !usable(cost, r, static_cast<std::size_t>(result[r]))) {
            result[r] = -1;
        }
    }
    return result;
}

using Matrix = std::vector<std::vector<double>>;

// With levels 0 the costs are real numbers and ties are unlikely. Otherwise they are whole numbers
// from 0 to levels, so levels 1 gives a matrix of zeros and ones.
Matrix randomMatrix(std::mt19937& rng, std::size_t rows, std::size_t cols, int levels) {
    std::uniform_real_distribution<double> real(0, 2000);
    std::uniform_int_distribution<int> level(0, levels);
    Matrix m(rows, std::vector<double>(cols));
    for (auto& row : m)
        for (double& c : row)
            c = levels > 0 ? level(rng) : real(rng);
    return m;
}

// The distances that fit planning feeds the search: window centres against a grid's cells,
// with windows piled on one spot now and then, which makes whole rows tie.
Matrix distances(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<double> pos(0, 1800);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    // About one matrix in three is piled. All its rows are then equal and every full assignment
    // has the same total, so the order of breaking ties alone decides the answer.
    const bool piled = rng() % 3 == 0;
    Matrix m(n, std::vector<double>(n));
    const double px = pos(rng), py = pos(rng);
    for (std::size_t r = 0; r < n; ++r) {
        const double x = piled ? px : pos(rng), y = piled ? py : pos(rng);
        for (std::size_t c = 0; c < n; ++c) {
            // Cells fill row by row in a grid of `side` columns. For n = 4, side is 2, so cx is
            // 100 or 950 and cy is 100 or 550.
            const double cx = 100.0 + 1700.0 / side * static_cast<double>(c % side);
            const double cy = 100.0 + 900.0 / side * static_cast<double>(c / side);
            m[r][c] = std::hypot(x - cx, y - cy);
        }
    }
    return m;
}

// The seed is fixed so that a failing round can be repeated. The standard fixes the engine's
// numbers but not those of the distributions, so another standard library may test other matrices.
TEST(AssignMinCostCrossCheck, SameAnswerAsTheTextbookSearch) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 400; ++round) {
        const std::size_t rows = 1 + rng() % 40;
        // There are never fewer columns than rows and all costs are finite, so this test stays on
        // the plain search in the reference.
        const std::size_t cols = rows + rng() % 5;
        const int levels = std::array{0, 1, 3, 50}[rng() % 4];  // 1 and 3: mostly ties
        const Matrix m =
            round % 2 == 0 ? randomMatrix(rng, rows, cols, levels) : distances(rng, rows);
        ASSERT_EQ(assignMinCost(m), referenceAssign(m)) << "round " << round;
    }
    for (std::size_t n : {64u, 256u}) {
        const Matrix m = distances(rng, n);
        EXPECT_EQ(assignMinCost(m), referenceAssign(m)) << n << " windows";
    }
}

// Short rows, values that are not finite and too few columns come together here, so most rounds
// need the padded search and some rows may end unassigned.
TEST(AssignMinCostCrossCheck, SameAnswerForIllFormedInput) {
    std::mt19937 rng(7);
    const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (int round = 0; round < 300; ++round) {
        const std::size_t rows = 1 + rng() % 12;
        const std::size_t cols = 1 + rng() % 12;  // often fewer columns than rows
        Matrix m = randomMatrix(rng, rows, cols, round % 3 == 0 ? 2 : 0);
        for (auto& row : m) {
            // The new length is anywhere from 0 to cols, so a row may end up empty; this never
            // lengthens it.
            if (rng() % 4 == 0) row.resize(rng() % (cols + 1));
            for (double& c : row)
                if (rng() % 6 == 0) c = odd[rng() % 3];
        }
        ASSERT_EQ(assignMinCost(m), referenceAssign(m)) << "round " << round;
    }
}

}  // namespace
}  // namespace gridmoor
