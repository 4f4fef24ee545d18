// Gather Here and Tidy Screen.
#include "app/actions/GatherActions.h"

#include <unordered_set>

#include "app/actions/Apply.h"
#include "app/actions/LayoutActions.h"
#include "app/screens/ScreenMap.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/Target.h"
#include "core/FitPlanner.h"
#include "platform/Platform.h"

namespace gridmoor::GatherActions {
namespace {

// Collects windows with their starting frames, plans a tiling of one screen's usable area from
// them, and hands the pairs to Apply, which moves and checks them. Gathering takes the target
// scope's windows from every screen; tidying takes those of all regular, visible apps already on
// the target screen. Windows, starts and planned frames are matched by index, so the lists must
// grow together.
std::optional<Report> tile(const std::vector<AXWindow>& windows, const std::vector<Rect>& start,
                           const Rect& area, double gap, const std::string& action) {
    const std::vector<Rect> planned = planFit(start, area, gap);
    std::vector<Apply::Pair> pairs;
    for (std::size_t i = 0; i < windows.size(); ++i)
        pairs.push_back({windows[i], planned[i]});
    return Apply::frames(pairs, action);
}

}  // namespace

void gather() {
    LayoutActions::run("Gather Here", {}, [] {
        const Target target = Target::resolve();
        const Settings settings = SettingsStore::read();
        // The target's own windows, which keep their real frames as starting points; the rest of
        // the scope's windows do not.
        const std::unordered_set<AXWindow> here(target.windows.begin(), target.windows.end());
        const Rect area = ScreenMap::ax(target.screen.visibleFrame);
        // Windows from other screens enter as if they sat at the centre of this one.
        const Point middle = center(area);
        std::vector<AXWindow> windows;
        std::vector<Rect> start;
        for (const AXWindow& w : AppWindows::of(target.scope)) {
            // One reading decides both whether the window takes part and where it starts, so a
            // window closing in between cannot slip through half-read.
            const auto frame = axFrame(w.element);
            if (!frame) continue;
            windows.push_back(w);
            start.push_back(here.contains(w) ? *frame : Rect{middle.x, middle.y, 0, 0});
        }
        return tile(windows, start, area, settings.gap, "Gather " + target.scope.name);
    });
}

void tidyAll() {
    LayoutActions::run("Tidy Screen", {}, [] {
        const Target target = Target::resolve();
        const Settings settings = SettingsStore::read();
        WindowSystem& ws = Platform::ws();
        // One list of screens serves every window and the area below, so all are judged by the
        // same arrangement.
        const std::vector<Screen> screens = ws.screens();
        std::vector<AXWindow> windows;
        std::vector<Rect> start;
        for (const RunningApp& app : ws.runningApps()) {
            if (app.policy != ActivationPolicy::regular || app.hidden) continue;
            for (const AXWindow& w : AppWindows::all(app.pid)) {
                const auto frame = axFrame(w.element);
                // The centre decides. With screens 1600 wide side by side, a window at x 1500 and
                // 400 wide has its centre at 1700 and belongs to the second.
                if (!frame || ScreenMap::screen(center(*frame), screens) != target.screen) continue;
                windows.push_back(w);
                start.push_back(*frame);
            }
        }
        const Rect area = ScreenMap::ax(target.screen.visibleFrame, screens);
        return tile(windows, start, area, settings.gap,
                    "Tidy Screen " + target.screen.localizedName);
    });
}

}  // namespace gridmoor::GatherActions
