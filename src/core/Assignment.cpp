// Minimum-cost assignment of rows to columns (the Hungarian method with potentials).
#include "core/Assignment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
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

#if defined(__GNUC__)
#define GRIDMOOR_VECTOR_SEARCH 1

// Four columns to a vector: GCC and Clang lower these to AVX registers, or pairs of SSE2 ones, or
// scalars, whichever the target has, with the same arithmetic in every case. (Wider vectors than
// the target's are lowered badly, so two of them make a block instead.)
constexpr std::size_t kLanes = 4;
constexpr std::size_t kBlock = 2 * kLanes;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using LaneBits = std::int64_t __attribute__((vector_size(kLanes * sizeof(std::int64_t))));

// Vectors are copied in and out of the arrays, which need not be aligned for them; by reference,
// since the default build cannot pass AVX vectors by value.
template <class V, class E>
void loadLanes(V& to, const E* from) {
    static_assert(sizeof(V) == kLanes * sizeof(E));
    std::memcpy(&to, from, sizeof to);
}

template <class V, class E>
void storeLanes(E* to, const V& from) {
    static_assert(sizeof(V) == kLanes * sizeof(E));
    std::memcpy(to, &from, sizeof from);
}

constexpr std::int64_t kNoColumn = -1;

// The search above for plain doubles, read straight from `cost` (well-formed: rows of equal
// length, at least as many columns as rows, finite). Each step scans every column, closed ones
// too, so that the scan runs in vector registers without gathering; an open column goes through
// the same operations in the same order as in the textbook loop, so every potential and every
// tie comes out bit for bit the same.
//
// A closed column's minv is NaN: every comparison with it is false, so it never improves, never
// changes its `way` and is never the minimum, without a mask.
//
// AVX is not in the x86-64 baseline, hence the clones; no FMA, which could fuse operations and
// change their rounding.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("avx2", "default")))
#endif
#endif
std::vector<int>
hungarianDouble(const std::vector<std::span<const double>>& cost) {
    const std::size_t rows = cost.size();
    const std::size_t cols = cost[0].size();
    const std::size_t vectorCols = cols - cols % kBlock;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double closedMark = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> u(rows), v(cols), minv(cols);
    std::vector<std::int64_t> way(cols), owner(cols, kNoColumn);
    std::vector<std::size_t> closed;
    // As in `hungarian`: closedU[0] belongs to the row being placed, the rest to the closed
    // columns in closing order (closedV[0] is unused).
    std::vector<double> closedU;
    std::vector<double> closedV;
    closed.reserve(cols);
    closedU.reserve(cols + 1);
    closedV.reserve(cols + 1);

    std::vector<int> result(rows, -1);
    for (std::size_t i = 0; i < rows; ++i) {
        std::fill(minv.begin(), minv.end(), inf);
        closed.clear();
        closedU.assign(1, u[i]);
        closedV.assign(1, 0.0);
        std::size_t i0 = i;
        std::int64_t from = kNoColumn;
        std::int64_t to = kNoColumn;
        double pending = 0;
        for (;;) {
            const double ui = u[i0];
            const double* row = cost[i0].data();
            const Lanes pendingLanes = Lanes{} + pending;
            const Lanes uiLanes = Lanes{} + ui;
            const LaneBits fromLanes = LaneBits{} + from;
            // One running minimum for each half of a block: two independent chains.
            Lanes best0 = Lanes{} + inf;
            Lanes best1 = best0;
            const auto scan = [&](std::size_t at, Lanes& best) {
                Lanes m;
                Lanes cur;
                Lanes va;
                LaneBits w;
                loadLanes(m, &minv[at]);
                loadLanes(cur, row + at);
                loadLanes(va, &v[at]);
                loadLanes(w, &way[at]);
                m -= pendingLanes;
                cur = cur - uiLanes - va;
                const LaneBits lower = cur < m;
                m = lower ? cur : m;
                w = lower ? fromLanes : w;
                storeLanes(&minv[at], m);
                storeLanes(&way[at], w);
                // Written so that a NaN `m` leaves `best` alone.
                best = m < best ? m : best;
            };
            for (std::size_t c = 0; c < vectorCols; c += kBlock) {
                scan(c, best0);
                scan(c + kLanes, best1);
            }
            const Lanes best[2] = {best0, best1};
            double delta = inf;
            for (std::size_t l = 0; l < kBlock; ++l) {
                if (best[l / kLanes][l % kLanes] < delta) delta = best[l / kLanes][l % kLanes];
            }
            // The first column holding the least value, as the textbook's strict `<` picks it:
            // the least over the lanes' own first ones. Its value, not the lanes' minimum, becomes
            // delta, for the sign of a zero.
            to = kNoColumn;
            if (delta < inf) {
                for (std::size_t l = 0; l < kBlock; ++l) {
                    if (best[l / kLanes][l % kLanes] != delta) continue;
                    for (std::size_t c = l; c < vectorCols; c += kBlock) {
                        if (minv[c] == delta) {
                            if (to == kNoColumn || static_cast<std::int64_t>(c) < to) {
                                to = static_cast<std::int64_t>(c);
                            }
                            break;
                        }
                    }
                }
                delta = minv[static_cast<std::size_t>(to)];
            }
            for (std::size_t c = vectorCols; c < cols; ++c) {
                minv[c] -= pending;
                double cur = row[c];
                cur -= ui;
                cur -= v[c];
                if (cur < minv[c]) {
                    minv[c] = cur;
                    way[c] = from;
                }
                if (minv[c] < delta) {
                    delta = minv[c];
                    to = static_cast<std::int64_t>(c);
                }
            }
            if (to == kNoColumn) {
                // Only when the potentials overflowed, which costs near the limits of double can
                // cause: the textbook search would never end. The row stays unassigned.
                break;
            }
            const Lanes deltaLanes = Lanes{} + delta;
            std::size_t k = 0;
            for (; k + kLanes <= closedU.size(); k += kLanes) {
                Lanes cu;
                Lanes cv;
                loadLanes(cu, &closedU[k]);
                loadLanes(cv, &closedV[k]);
                cu += deltaLanes;
                cv -= deltaLanes;
                storeLanes(&closedU[k], cu);
                storeLanes(&closedV[k], cv);
            }
            for (; k < closedU.size(); ++k) {
                closedU[k] += delta;
                closedV[k] -= delta;
            }
            pending = delta;
            const auto t = static_cast<std::size_t>(to);
            minv[t] = closedMark;
            if (owner[t] == kNoColumn) {
                break;
            }
            i0 = static_cast<std::size_t>(owner[t]);
            closed.push_back(t);
            closedU.push_back(u[i0]);
            closedV.push_back(v[t]);
            from = to;
        }
        if (to == kNoColumn) {
            continue;
        }
        u[i] = closedU[0];
        for (std::size_t k = 0; k < closed.size(); ++k) {
            u[static_cast<std::size_t>(owner[closed[k]])] = closedU[k + 1];
            v[closed[k]] = closedV[k + 1];
        }
        for (std::int64_t c = to; c != kNoColumn;) {
            const auto at = static_cast<std::size_t>(c);
            const std::int64_t prev = way[at];
            owner[at] = prev == kNoColumn ? static_cast<std::int64_t>(i)
                                          : owner[static_cast<std::size_t>(prev)];
            c = prev;
        }
    }
    for (std::size_t c = 0; c < cols; ++c) {
        if (owner[c] != kNoColumn) {
            result[static_cast<std::size_t>(owner[c])] = static_cast<int>(c);
        }
    }
    return result;
}
#endif

using Rows = std::vector<std::span<const double>>;

bool usable(const Rows& cost, std::size_t r, std::size_t c) {
    return c < cost[r].size() && std::isfinite(cost[r][c]);
}

std::vector<int> assignRows(const Rows& cost) {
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
#if defined(GRIDMOOR_VECTOR_SEARCH)
        return hungarianDouble(cost);
#else
        return hungarian<double>(rows, cols,
                                 [&](std::size_t r, std::size_t c) { return cost[r][c]; });
#endif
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

}  // namespace

std::vector<int> assignMinCost(const std::vector<std::vector<double>>& cost) {
    return assignRows(Rows(cost.begin(), cost.end()));
}

std::vector<int> assignMinCost(std::size_t rows, std::size_t cols, std::span<const double> cost) {
    Rows split(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // A short buffer leaves its last rows short, or empty, as in the nested form.
        const std::size_t start = std::min(r * cols, cost.size());
        split[r] = cost.subspan(start, std::min(cols, cost.size() - start));
    }
    return assignRows(split);
}

}  // namespace gridmoor
