// Tests of the minimum-cost assignment, exact results and a brute-force cross-check.
#include "core/Assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace gridmoor {
namespace {

using Matrix = std::vector<std::vector<double>>;

// Checks assignMinCost, which gives each row a column index or -1, by three independent means.
// Fixed tables pin whole answers, including how ties fall. An exhaustive search over small random
// matrices confirms how many rows are served and at what total, while a plain potential-based
// search must agree column for column. The form taking one flat buffer is held to the answers of
// the form taking rows. Random data comes from fixed seeds, so a failing trial can be repeated.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    std::string name;
    Matrix cost;
    // Entry r is the column of row r, or -1 for a row that gets none.
    std::vector<int> expected;
};

// In the three by three case the expected picks cost 1 + 2 + 2 = 5, against 6 for keeping the zero
// in the middle. In the last case, giving row 0 its cheapest column costs 1 + 100, while the
// expected answer costs 2 + 1.
TEST(AssignMinCost, ExactResultsOfTheSearch) {
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one by one", {{7}}, {0}},
        {"three by three", {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}, {1, 0, 2}},
        {"ties go to the lowest free column", {{1, 1, 1}, {1, 1, 1}}, {0, 1}},
        // Lowest index wins per row during the search, not for the final answer.
        {"equal rows", {{1, 0}, {1, 0}}, {1, 0}},
        {"one row picks its cheapest", {{3, 1, 1, 2}}, {1}},
        {"negative costs", {{-1, -5}, {-4, -2}}, {1, 0}},
        {"greedy would be wrong", {{1, 2}, {1, 100}}, {1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assignMinCost(c.cost), c.expected) << c.name;
    }
}

// An unusable entry takes a column away from one row only. With rows {1, 2, 3} and {4}, row 1 can
// take just column 0, so row 0 moves to column 1 and the total is 6. The result keeps one entry
// per row even when there are no columns at all.
TEST(AssignMinCost, IllFormedInputGetsASafeAnswer) {
    const std::vector<Case> cases = {
        {"fewer columns than rows: the cheaper row gets it", {{5}, {2}}, {-1, 0}},
        {"two columns for three rows", {{1, 9}, {9, 1}, {5, 5}}, {0, 1, -1}},
        {"no columns", {{}, {}}, {-1, -1}},
        {"missing entries are unusable", {{1, 2, 3}, {4}}, {1, 0}},
        {"short first row", {{4}, {1, 2, 3}}, {0, 1}},
        {"infinite entry", {{kInf, 1}, {1, 2}}, {1, 0}},
        {"NaN entry", {{kNaN, 5}, {0, 9}}, {1, 0}},
        {"negative infinity is unusable too", {{-kInf, 3}, {1, 2}}, {1, 0}},
        {"a row with nothing usable", {{kNaN, kNaN}, {1, 2}}, {-1, 0}},
        // Using more entries beats a lower total: both rows are served.
        {"cardinality first", {{0, 100}, {0, kInf}}, {1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assignMinCost(c.cost), c.expected) << c.name;
    }
}

TEST(AssignMinCost, OneBufferGivesTheSameAnswersAsRows) {
    const std::vector<Matrix> matrices = {
        {},
        {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}},
        {{1, 1, 1}, {1, 1, 1}},
        {{1, 9}, {9, 1}, {5, 5}},
        {{kNaN, 5}, {0, 9}},
        {{}, {}},
    };
    for (const Matrix& m : matrices) {
        // The guard keeps m[0] from being read on an empty matrix. The width comes from the first
        // row, so the matrices listed above must be rectangular.
        const std::size_t cols = m.empty() ? 0 : m[0].size();
        std::vector<double> flat;
        // Rows are laid end to end, so entry (r, c) lands at r * cols + c. Two rows without
        // columns give an empty buffer, which is why the row count is passed separately.
        for (const auto& row : m)
            flat.insert(flat.end(), row.begin(), row.end());
        EXPECT_EQ(assignMinCost(m.size(), cols, flat), assignMinCost(m))
            << m.size() << " by " << cols;
    }
    // Too short a buffer: the missing entries are unusable, as a short row's are.
    const std::vector<double> shortBuffer = {1, 2, 3, 4};
    // With width 3, the fourth value is entry (1, 0), and entries (1, 1) and (1, 2) lie past the
    // end of the buffer.
    EXPECT_EQ(assignMinCost(2, 3, shortBuffer), assignMinCost(Matrix{{1, 2, 3}, {4}}));
    EXPECT_EQ(assignMinCost(3, 2, std::vector<double>{}), (std::vector<int>{-1, -1, -1}));
}

// For example, 1.7e308 - (-1.7e308) exceeds the largest double and becomes infinity. Which rows
// lose their column is left open; the checks cover the size of the answer, the range of its
// entries and that no column is shared.
TEST(AssignMinCost, CostsThatOverflowTheSearchEndSafely) {
    // Finite, but their differences overflow to infinity, after which no column ever looks
    // cheaper: the search has to give up on the row instead of running on or off its arrays.
    // The same costs with an unusable entry go through the search for ill-formed input.
    const Matrix wellFormed = {
        {8.5e307, -1.7e308, 1.7e308}, {1.7e308, -1.7e308, 1.7e308}, {1.7e308, -8.5e307, 1.7e308}};
    Matrix illFormed = wellFormed;
    // Row 0 becomes one entry longer than the others, but column 3 has nothing usable, so the
    // bound of 3 below holds for both matrices.
    illFormed[0].push_back(kNaN);
    for (const Matrix& cost : {wellFormed, illFormed}) {
        const std::vector<int> got = assignMinCost(cost);
        ASSERT_EQ(got.size(), 3U);
        std::set<int> seen;
        for (int c : got) {
            EXPECT_GE(c, -1);
            EXPECT_LT(c, 3);
            // The test for a negative value comes first, so several rows may have -1 without
            // counting as a repeated column.
            EXPECT_TRUE(c < 0 || seen.insert(c).second) << "column " << c << " used twice";
        }
    }
}

// The length is checked before the entry is read, so a short row is never indexed past its end.
// isfinite turns down NaN and both infinities.
bool usable(const Matrix& m, std::size_t r, std::size_t c) {
    return c < m[r].size() && std::isfinite(m[r][c]);
}

struct Best {
    // Starts below zero so that the first complete assignment replaces it, even one that serves no
    // row.
    int used = -1;
    double total = 0;
};

// Every partial assignment: most usable entries first, then least total cost.
void bruteForce(const Matrix& m, std::size_t cols, std::size_t row, std::vector<char>& taken,
                int used, double total, Best& best) {
    // A leaf: every row has been decided. The count is compared first, so the total matters only
    // between assignments that serve equally many rows.
    if (row == m.size()) {
        if (used > best.used || (used == best.used && total < best.total)) {
            best = {used, total};
        }
        return;
    }
    // Leaving the row out has to be tried even when it has usable entries: with one column and two
    // rows, it is the only way for the second row to get that column.
    bruteForce(m, cols, row + 1, taken, used, total, best);
    for (std::size_t c = 0; c < cols; ++c) {
        if (!taken[c] && usable(m, row, c)) {
            // The mark lasts just for the recursion below it. Without the reset, later branches
            // would find the column taken and miss assignments.
            taken[c] = 1;
            bruteForce(m, cols, row + 1, taken, used + 1, total + m[row][c], best);
            taken[c] = 0;
        }
    }
}

// Full matrices have finite entries and at least as many columns as rows. Holes allows short rows,
// NaN entries and fewer columns than rows.
enum class Shape { Full, Holes };

// Compares the number of served rows and the total, not the columns, because several assignments
// can be equally good. It returns void because the ASSERT macros need that, and a failed one ends
// this call only.
void crossCheck(Shape shape, bool fractional, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dim(1, 6);
    std::uniform_int_distribution<int> whole(0, 9);
    std::uniform_real_distribution<double> real(-5.0, 20.0);
    std::bernoulli_distribution hole(0.2);
    for (int trial = 0; trial < 400; ++trial) {
        // The caps keep the exhaustive search small: five rows with at most seven choices each,
        // six columns or none, make at most 7^5 = 16807 leaves.
        const std::size_t rows = static_cast<std::size_t>(std::min(dim(rng), 5));
        std::size_t cols = static_cast<std::size_t>(dim(rng));
        if (shape == Shape::Full) {
            cols = std::max(cols, rows);
        }
        Matrix m(rows);
        for (auto& row : m) {
            // A shortened row has between 0 and cols - 1 entries: with cols = 4, a drawn 6 gives
            // length 2. cols is at least 1, so the remainder is defined.
            const std::size_t len = shape == Shape::Holes && hole(rng)
                                        ? static_cast<std::size_t>(dim(rng)) % cols
                                        : cols;
            for (std::size_t c = 0; c < len; ++c) {
                const double v = fractional ? real(rng) : whole(rng);
                row.push_back(shape == Shape::Holes && hole(rng) ? kNaN : v);
            }
        }
        // The longest row sets the width, which can be below cols when every row was shortened.
        std::size_t width = 0;
        for (const auto& row : m) {
            width = std::max(width, row.size());
        }

        const std::vector<int> got = assignMinCost(m);
        ASSERT_EQ(got.size(), rows);
        std::set<int> seen;
        int used = 0;
        double total = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            if (got[r] < 0) {
                ASSERT_EQ(got[r], -1);
                continue;
            }
            const auto c = static_cast<std::size_t>(got[r]);
            // Must stop the trial on failure, because the entry is read for the total just below.
            ASSERT_TRUE(usable(m, r, c)) << "trial " << trial << " row " << r;
            ASSERT_TRUE(seen.insert(got[r]).second) << "column used twice, trial " << trial;
            ++used;
            total += m[r][c];
        }
        std::vector<char> taken(width, 0);
        Best best;
        bruteForce(m, width, 0, taken, 0, 0, best);
        EXPECT_EQ(used, best.used) << "trial " << trial;
        // The tolerance allows for rounding that tips the choice between assignments with almost
        // equal totals.
        EXPECT_NEAR(total, best.total, 1e-9) << "trial " << trial;
    }
}

TEST(AssignMinCost, MatchesBruteForceOnSmallMatrices) {
    crossCheck(Shape::Full, false, 1);
    crossCheck(Shape::Full, true, 2);
}

TEST(AssignMinCost, MatchesBruteForceOnIllFormedMatrices) {
    crossCheck(Shape::Holes, false, 3);
    crossCheck(Shape::Holes, true, 4);
}

// The textbook search over every column, as the assignment was first written. The faster search
// must give the very same answer, ties included, so planned layouts never change.
std::vector<int> textbookAssign(const Matrix& cost) {
    // Expects full rows of finite costs and at least as many columns as rows, since the search for
    // a row ends only at a free column.
    const std::size_t rows = cost.size();
    const std::size_t cols = rows == 0 ? 0 : cost[0].size();
    // u and v are the row and column potentials. Rows and columns count from 1 here, which leaves
    // index 0 for a virtual column.
    std::vector<double> u(rows + 1), v(cols + 1), minv(cols + 1);
    // p[j] is the row holding column j, with 0 for a free column; way[j] is the column before j on
    // the path that reached it.
    std::vector<std::size_t> p(cols + 1, 0), way(cols + 1, 0);
    std::vector<char> used(cols + 1);
    for (std::size_t i = 1; i <= rows; ++i) {
        // The virtual column holds the new row, so the search can start from it as from any taken
        // column.
        p[0] = i;
        std::size_t j0 = 0;
        // Distances and closed columns belong to one row's search, while the potentials and p
        // carry over to the next.
        std::fill(minv.begin(), minv.end(), kInf);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const std::size_t i0 = p[j0];
            double delta = kInf;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j <= cols; ++j) {
                if (used[j]) continue;
                double cur = cost[i0 - 1][j - 1];
                // The order of the two subtractions affects rounding, and so can decide a
                // near-tie.
                cur -= u[i0];
                cur -= v[j];
                // Strictly less, so a tie keeps the earlier path. With rows {1, 0} and {1, 0}, the
                // second row therefore goes to column 0 and the first keeps column 1.
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                // Strict again: among equally near columns the lowest index wins.
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Raising u and lowering v by the same delta leaves the reduced cost of matched pairs
            // unchanged, and the nearest open column drops to distance zero.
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
        // Walks the path back, handing each column the row of the one before it, until the virtual
        // column supplies the new row. For {1, 2} and {1, 100}, row 1 takes over column 0 and row
        // 0 moves to column 1.
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> result(rows, -1);
    for (std::size_t j = 1; j <= cols; ++j)
        if (p[j] != 0) result[p[j] - 1] = static_cast<int>(j - 1);
    return result;
}

// Few distinct values, signed zeros among them: ties everywhere.
Matrix fewValues(std::size_t rows, std::size_t cols, std::mt19937& rng) {
    // -0.0 and 0.0 compare equal, so the sign of a zero must not sway the choice.
    static constexpr double kValues[] = {-0.0, 0.0, 1, 2, 3};
    Matrix cost(rows, std::vector<double>(cols));
    for (auto& row : cost)
        for (double& c : row)
            c = kValues[rng() % 5];
    return cost;
}

// Distances from random points to grid cells, as fitting windows produces: near-ties.
Matrix gridDistances(std::size_t rows, std::size_t cols, std::mt19937& rng) {
    Matrix cost(rows, std::vector<double>(cols));
    // Cells fill a grid about as wide as it is high: 24 columns give a width of 5, so column 7 is
    // the cell centred at (250, 150).
    const std::size_t gridCols = static_cast<std::size_t>(std::ceil(std::sqrt(cols)));
    for (std::size_t r = 0; r < rows; ++r) {
        const double x = static_cast<double>(rng() % 1600);
        const double y = static_cast<double>(rng() % 900);
        for (std::size_t c = 0; c < cols; ++c) {
            const double cx = 100.0 * static_cast<double>(c % gridCols) + 50;
            const double cy = 100.0 * static_cast<double>(c / gridCols) + 50;
            cost[r][c] = std::hypot(x - cx, y - cy);
        }
    }
    return cost;
}

TEST(AssignMinCost, SameAnswersAsTheTextbookSearch) {
    struct Size {
        std::size_t rows;
        std::size_t cols;
    };
    // One generator feeds the sizes and then all matrices, so adding or reordering sizes changes
    // the data of the later ones.
    std::mt19937 rng(7);
    std::vector<Size> sizes;
    for (int trial = 0; trial < 150; ++trial) {
        const std::size_t rows = 1 + rng() % 40;
        sizes.push_back({rows, rows + rng() % 5});
    }
    // The search works on whole blocks of columns and then on the rest one by one: every width
    // up to 24 leaves each possible rest, square and with spare columns.
    for (std::size_t cols = 1; cols <= 24; ++cols) {
        sizes.push_back({cols, cols});
        // Rounding up keeps at least one row when cols is 1.
        sizes.push_back({(cols + 1) / 2, cols});
    }
    // Large enough for long augmenting paths and many closed columns per row.
    for (const Size& s : std::vector<Size>{{100, 100}, {129, 131}, {256, 256}}) {
        sizes.push_back(s);
    }
    for (const Size& s : sizes) {
        for (const bool ties : {true, false}) {
            const Matrix cost =
                ties ? fewValues(s.rows, s.cols, rng) : gridDistances(s.rows, s.cols, rng);
            EXPECT_EQ(assignMinCost(cost), textbookAssign(cost))
                << s.rows << " by " << s.cols << (ties ? ", ties" : ", distances");
        }
    }
}

}  // namespace
}  // namespace gridmoor
