// Benchmarks of the layout core's planning hot paths as the window count grows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "core/Assignment.h"
#include "core/FitPlanner.h"
#include "core/Geometry.h"

namespace {

using gridmoor::Rect;

std::vector<Rect> randomFrames(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0, 1600);
    std::uniform_real_distribution<double> y(0, 800);
    std::uniform_real_distribution<double> len(100, 900);
    std::vector<Rect> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A braced list is evaluated left to right, so the draws fill x, y, width and height in
        // that order and one seed gives one set of frames. A frame may reach past the area: x near
        // 1600 with a width near 900 ends near 2500, beyond 1920.
        frames.push_back({x(rng), y(rng), len(rng), len(rng)});
    }
    return frames;
}

void BM_PlanFit(benchmark::State& state) {
    const std::vector<Rect> frames = randomFrames(static_cast<std::size_t>(state.range(0)), 42);
    const Rect area{0, 0, 1920, 1080};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gridmoor::planFit(frames, area, 6));
    }
    state.SetComplexityN(state.range(0));
}
// Runs with 4, 16, 64 and 256 frames; Complexity fits a growth curve to the times, using the count
// each run hands to SetComplexityN.
BENCHMARK(BM_PlanFit)->RangeMultiplier(4)->Range(4, 256)->Complexity();

void BM_AssignMinCost(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> cost(0, 2000);
    std::vector<std::vector<double>> matrix(n, std::vector<double>(n));
    for (auto& row : matrix) {
        for (double& c : row) {
            c = cost(rng);
        }
    }
    // The matrix is filled before the loop, so drawing it adds nothing to the measured time.
    for (auto _ : state) {
        benchmark::DoNotOptimize(gridmoor::assignMinCost(matrix));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AssignMinCost)->RangeMultiplier(4)->Range(4, 256)->Complexity();

}  // namespace
