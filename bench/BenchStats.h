// What the whole-process benchmarks share: their rounds, elapsed time and the median.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace gridmoor::bench {

using Steady = std::chrono::steady_clock;

// Timed rounds per figure; the median is reported, the first (cold) round left out.
inline constexpr int rounds = 15;

inline double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace gridmoor::bench
