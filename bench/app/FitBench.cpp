// Fit Windows end to end on a private Xvfb with openbox: from the action's start to its report.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "app/actions/LayoutActions.h"
#include "app/actions/Report.h"
#include "app/settings/SettingsStore.h"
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

void fitWindows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::X11Session session;
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    session.exportEnvironment();
    std::vector<testing::Client> clients;
    for (int i = 0; i < count; ++i) {
        auto c = session.launchXlogo({"-geometry", "200x150+" + std::to_string(20 + 60 * i) + "+" +
                                                       std::to_string(20 + 30 * i)});
        if (!c) {
            state.SkipWithError("xlogo did not start");
            return;
        }
        clients.push_back(*c);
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
        LayoutActions::fit(app);
        problems += static_cast<int>(Report::last()->problems.size());
    }
    state.counters["problems"] = problems;
    state.counters["roundTrips/fit"] = benchmark::Counter(static_cast<double>(ws->roundTrips()),
                                                          benchmark::Counter::kAvgIterations);
}

BENCHMARK(fitWindows)
    ->Arg(4)
    ->Arg(12)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
