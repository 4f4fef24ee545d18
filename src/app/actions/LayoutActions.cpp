// The action runner.
#include "app/actions/LayoutActions.h"

#include "app/actions/Apply.h"
#include "app/screens/ScreenMap.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/Target.h"
#include "app/usage/UsageStore.h"
#include "core/CascadePlanner.h"
#include "core/FitPlanner.h"
#include "core/ReadingOrder.h"
#include "platform/Platform.h"

namespace gridmoor::LayoutActions {
namespace {
// Runs a named action, posts its report or its failure, and counts it if the user has agreed; no
// answer counts as no. Fitting and overlapping go through that runner: each resolves a target,
// plans one frame per window in the usable area, and lets Apply move the windows and report.
bool consented() {
    return UsageConsent::answer().value_or(false);
}
}  // namespace

void run(const std::string& name, RunOptions options, const Body& body) {
    const bool quiet = options.quiet;
    const bool count = options.counted;
    // Quiet runs are counted apart: a quiet "Fit Windows" that throws counts as "Fit Windows auto
    // failed".
    const std::string usageKey = quiet ? name + " auto" : name;
    std::optional<Report> report;
    try {
        report = body();
    } catch (const std::exception& error) {
        Report::post(Report::make(name + " failed", {describe(error)}), !quiet);
        if (count && consented()) UsageStore::count(usageKey + " failed");
        return;
    }
    // A body that gives no report had nothing to tell: nothing is posted or counted.
    if (!report) return;
    Report::post(*report, !quiet);
    if (count && consented()) UsageStore::count(usageKey);
}

// Planned frames come back in the order of the target's windows, so the same index pairs them.
void fit(const std::optional<RunningApp>& app) {
    run("Fit Windows", {}, [&] {
        const Target target = Target::resolve(app);
        const Settings settings = SettingsStore::read();
        const Rect area = ScreenMap::ax(target.screen.visibleFrame);
        const std::vector<Rect> frames = planFit(target.frames, area, settings.gap);
        std::vector<Apply::Pair> pairs;
        for (std::size_t i = 0; i < target.windows.size(); ++i) {
            pairs.push_back({target.windows[i], frames[i]});
        }
        return std::optional(Apply::frames(pairs, "Fit " + target.scope.name));
    });
}

void cascade(const std::optional<RunningApp>& app) {
    run("Overlap Windows", {}, [&] {
        const Target target = Target::resolve(app);
        const Settings settings = SettingsStore::read();
        std::vector<AXWindow> windows;
        // Puts the windows in reading order first, since the cascade's frames are handed out by
        // position in this list.
        for (int i : readingOrder(target.frames, 60)) {
            windows.push_back(target.windows[static_cast<std::size_t>(i)]);
        }
        const Rect area = ScreenMap::ax(target.screen.visibleFrame);
        const std::vector<Rect> frames = planCascade(static_cast<int>(windows.size()), area,
                                                     CascadeStyle{settings.cascadeSize, 22, 30});
        std::vector<Apply::Pair> pairs;
        for (std::size_t i = 0; i < windows.size(); ++i)
            pairs.push_back({windows[i], frames[i]});
        // The report is held until the raising is done. Misses do not throw, so windows that
        // landed wrong are raised as well.
        Report report = Apply::frames(pairs, "Overlap " + target.scope.name);
        // Raising in cascade order leaves the last, lowest-right window in front.
        WindowSystem& ws = Platform::ws();
        for (const AXWindow& w : windows) {
            ws.performAction(w.element, Attr::raise);
            ws.setAttribute(w.element, Attr::main, true);
        }
        return std::optional(std::move(report));
    });
}

}  // namespace gridmoor::LayoutActions
