// Resolution of an action's target.
#include "app/targets/Target.h"

#include "app/base/ActionError.h"
#include "app/screens/ScreenMap.h"
#include "app/targets/FrontTracker.h"
#include "platform/Platform.h"

namespace gridmoor {

// Gathers what an action needs in one pass: the front application gives the scope, its focused
// window gives the screen, and the scope's windows are then filtered to that screen. Each step
// relies on the one before, and a result always holds at least one window.
Target Target::resolve(const std::optional<RunningApp>& given) {
    WindowSystem& ws = Platform::ws();
    if (!ws.isTrusted()) throw ActionError::noAccess(ws.displayLost(), ws.accessProblem().detail);
    const RunningApp app = FrontTracker::shared().front(given);
    Scope scope = Scope::of(app);

    const auto focused = AppWindows::focused(app.pid);
    const auto focusedFrame = focused ? axFrame(focused->element) : std::nullopt;
    // Covers both a missing focused window and one whose frame cannot be read.
    if (!focusedFrame) throw ActionError::noFocusedWindow(app.localizedName.value_or("app"));

    const std::vector<Screen> screens = ws.screens();
    const auto screen = ScreenMap::screen(center(*focusedFrame), screens);
    if (!screen) throw ActionError::offScreen(focused->title);

    Target target{app, std::move(scope), *screen, {}, {}};
    for (const AXWindow& window : AppWindows::of(target.scope)) {
        const auto frame = axFrame(window.element);
        if (!frame) continue;
        // The center decides, so a window straddling two screens counts for one at most. Skipping
        // before both pushes keeps windows and frames matched by index.
        if (ScreenMap::screen(center(*frame), screens) != screen) continue;
        target.windows.push_back(window);
        target.frames.push_back(*frame);
    }
    if (target.windows.empty()) throw ActionError::noWindows(target.scope.name);
    return target;
}

}  // namespace gridmoor
