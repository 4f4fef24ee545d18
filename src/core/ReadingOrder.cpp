// Reading order of frames: horizontal strips top to bottom, left to right within a strip.
#include "core/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace gridmoor {

std::vector<int> readingOrder(const std::vector<Rect>& frames, double band) {
    const bool usableBand = std::isfinite(band) && band > 0;
    // Strip numbers stay doubles: far-off frames would overflow an int, and floor is exact.
    std::vector<double> row(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        row[k] = usableBand ? std::floor(frames[k].midY() / band) : 0.0;
    }
    std::vector<int> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        if (row[ia] != row[ib]) {
            return row[ia] < row[ib];
        }
        return frames[ia].midX() < frames[ib].midX();
    });
    return order;
}

}  // namespace gridmoor
