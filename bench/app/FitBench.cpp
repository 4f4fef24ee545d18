// Fit Windows end to end on a private Xvfb with openbox: from the action's start to its report.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "app/actions/Apply.h"
#include "app/actions/LayoutActions.h"
#include "app/base/Report.h"
#include "app/screens/ScreenMap.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/Target.h"
#include "core/FitPlanner.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/X11Session.h"

namespace {

using namespace gridmoor;

void writeFrame(WindowSystem& ws, Element e, const Rect& f) {
    ws.setAttribute(e, Attr::size, Size{f.width, f.height});
    ws.setAttribute(e, Attr::position, Point{f.x, f.y});
    ws.setAttribute(e, Attr::size, Size{f.width, f.height});
}

enum class Measure { fit, resolve, apply };

void run(benchmark::State& state, Measure measure) {
    const int count = static_cast<int>(state.range(0));
    testing::X11Session session;
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    session.exportEnvironment();
    // xlogo paints its whole window on every resize, which keeps the X server busy; the test
    // client paints nothing, so the second argument shows what painting costs.
    const bool painting = state.range(1) == 1;
    std::vector<testing::Client> clients;
    if (painting) {
        for (int i = 0; i < count; ++i) {
            auto c = session.launchXlogo({"-geometry", "200x150+" + std::to_string(20 + 60 * i) +
                                                           "+" + std::to_string(20 + 30 * i)});
            if (!c) {
                state.SkipWithError("xlogo did not start");
                return;
            }
            clients.push_back(*c);
        }
    } else {
        auto c = session.launchTestClient({"--count", std::to_string(count)});
        if (!c) {
            state.SkipWithError("the test client did not start");
            return;
        }
        if (!session.waitUntil(
                [&] { return session.windowsOf(c->pid).size() == std::size_t(count); })) {
            state.SkipWithError("the test client's windows did not appear");
            return;
        }
        for (xcb_window_t w : session.windowsOf(c->pid))
            clients.push_back({c->pid, w});
    }
    auto ws = x11::X11WindowSystem::connect(session.display().c_str());
    QtClock clock;
    Platform::install(*ws, clock);
    SettingsStore::load();
    std::optional<RunningApp> app;
    for (const RunningApp& a : ws->runningApps()) {
        if (a.pid == clients.front().pid) app = a;
    }
    session.xdotool({"windowactivate", "--sync", std::to_string(clients.front().window)});

    int problems = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Scatter the windows so that every fit has real moving to do.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            writeFrame(*ws, Element{clients[i].window},
                       Rect{30.0 + 50 * static_cast<double>(i), 40.0 + 25 * static_cast<double>(i),
                            300, 200});
        }
        (void)ws->attribute(Element{clients.back().window}, Attr::position);
        state.ResumeTiming();
        if (measure == Measure::resolve) {
            benchmark::DoNotOptimize(Target::resolve(app));
            continue;
        }
        if (measure == Measure::apply) {
            const Target target = Target::resolve(app);
            std::vector<Apply::Pair> pairs;
            const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
            for (std::size_t i = 0; i < plan.size(); ++i)
                pairs.push_back({target.windows[i], plan[i]});
            problems += static_cast<int>(Apply::frames(pairs, "Fit").problems.size());
            continue;
        }
        LayoutActions::fit(app);
        problems += static_cast<int>(Report::last()->problems.size());
    }
    state.counters["problems"] = problems;
    state.counters["roundTrips/fit"] = benchmark::Counter(static_cast<double>(ws->roundTrips()),
                                                          benchmark::Counter::kAvgIterations);
}

// From the action's start to its posted report, frames verified.
void fitWindows(benchmark::State& state) {
    run(state, Measure::fit);
}
// Only finding the front application's windows and reading their frames, for comparison.
void resolveTarget(benchmark::State& state) {
    run(state, Measure::resolve);
}
// Resolving, planning and applying, without posting the report.
void applyFit(benchmark::State& state) {
    run(state, Measure::apply);
}

// Every measurement runs on the same sizes, with and without painting clients, for comparison.
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{4, 12, 24}, {1, 0}})
        ->ArgNames({"windows", "painting"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(resolveTarget)->Apply(sizes);

BENCHMARK(applyFit)->Apply(sizes);

BENCHMARK(fitWindows)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
