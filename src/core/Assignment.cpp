// Minimum-cost assignment of rows to columns (the Hungarian method with potentials).
#include "core/Assignment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace gridmoor {

namespace {

// A cost for ill-formed input, compared first by how many unusable entries it stands for and then
// by the sum of usable costs. The search below only adds, subtracts and compares costs, so it
// works on these pairs unchanged; counting unusable entries exactly avoids picking a "large"
// stand-in value that could swamp real costs or overflow.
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
//
// The scan visits only the columns not yet used for the current row, in increasing order, and
// applies each step's `delta` to a column's `minv` just before that column is next compared.
// Every value therefore goes through the same operations in the same order as in the textbook
// loop over all columns, so results (and ties) are bit for bit the same; only the visits to used
// columns, which did nothing, are gone.
template <class T, class CostAt>
std::vector<int> hungarian(std::size_t rows, std::size_t cols, CostAt costAt) {
    // One flat copy, so the scan reads a plain row without a call or a second indirection.
    std::vector<T> flat(rows * cols);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            flat[r * cols + c] = costAt(r, c);
    std::vector<T> u(rows + 1), v(cols + 1), minv(cols + 1);
    std::vector<std::size_t> p(cols + 1, 0), way(cols + 1, 0);
    std::vector<std::size_t> open;
    std::vector<std::size_t> closed;
    // The potentials of the closed columns and of their rows, side by side in closing order, so
    // each step's update runs over two plain arrays; written back when the row's search ends.
    std::vector<T> closedU;
    std::vector<T> closedV;
    open.reserve(cols);
    closed.reserve(cols + 1);
    closedU.reserve(cols + 1);
    closedV.reserve(cols + 1);

    for (std::size_t i = 1; i <= rows; ++i) {
        p[0] = i;
        std::size_t j0 = 0;
        open.clear();
        for (std::size_t j = 1; j <= cols; ++j) {
            open.push_back(j);
            minv[j] = infinite<T>();
        }
        closed.assign(1, 0);
        closedU.assign(1, u[i]);
        closedV.assign(1, v[0]);
        // Subtracting the first step's zero leaves every value (infinities included) unchanged.
        T pending{};
        do {
            const std::size_t i0 = p[j0];
            // Held in locals: the stores to minv below could otherwise force a reload of both
            // on every column.
            const T ui = u[i0];
            const T* row = flat.data() + (i0 - 1) * cols - 1;
            T delta = infinite<T>();
            std::size_t j1 = 0;
            std::size_t k1 = 0;
            for (std::size_t k = 0; k < open.size(); ++k) {
                const std::size_t j = open[k];
                minv[j] -= pending;
                T cur = row[j];
                cur -= ui;
                cur -= v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                    k1 = k;
                }
            }
            for (std::size_t k = 0; k < closedU.size(); ++k) {
                closedU[k] += delta;
                closedV[k] -= delta;
            }
            pending = delta;
            j0 = j1;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(k1));
            closed.push_back(j0);
            if (p[j0] != 0) {
                closedU.push_back(u[p[j0]]);
                closedV.push_back(v[j0]);
            }
        } while (p[j0] != 0);
        for (std::size_t k = 0; k < closedU.size(); ++k) {
            u[p[closed[k]]] = closedU[k];
            v[closed[k]] = closedV[k];
        }
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    std::vector<int> result(rows, -1);
    for (std::size_t j = 1; j <= cols; ++j) {
        if (p[j] != 0) {
            result[p[j] - 1] = static_cast<int>(j - 1);
        }
    }
    return result;
}

bool usable(const std::vector<std::vector<double>>& cost, std::size_t r, std::size_t c) {
    return c < cost[r].size() && std::isfinite(cost[r][c]);
}

}  // namespace

std::vector<int> assignMinCost(const std::vector<std::vector<double>>& cost) {
    const std::size_t rows = cost.size();
    if (rows == 0) {
        return {};
    }
    std::size_t cols = 0;
    for (const auto& row : cost) {
        cols = std::max(cols, row.size());
    }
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

}  // namespace gridmoor
