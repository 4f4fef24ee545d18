// Window cycling and zoom.
#include "app/actions/CycleActions.h"

#include <algorithm>
#include <functional>

#include "app/actions/Apply.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/base/ActionError.h"
#include "app/screens/ScreenMap.h"
#include "app/settings/SettingsStore.h"
#include "core/ReadingOrder.h"
#include "core/ZoomGeometry.h"
#include "platform/Platform.h"

namespace gridmoor::CycleActions {
namespace {
// Turns a press into one of three things: returning the zoomed window, stepping on from a window
// just returned, or zooming the focused one. The two states below carry that from press to press:
// growing sets the first, retiring sets the second. Both animate through the Animator and check
// the end frames on completion. A zoom that follows a return is deferred until the return has
// finished, then resolves its target afresh and posts its own outcome.
std::optional<Zoomed> zoomedState;
std::optional<Retired> retiredState;

const char* const actionName = "Next/Previous Window";

std::optional<std::size_t> indexOf(const Target& target, const AXWindow& window) {
    const auto it = std::find(target.windows.begin(), target.windows.end(), window);
    if (it == target.windows.end()) return std::nullopt;
    return static_cast<std::size_t>(it - target.windows.begin());
}

// A zoom a press asks for must not cut short the animation still running (usually the return
// the same press started), so it waits its turn.
void deferred(std::function<void()> zoomLater) {
    if (Animator::running()) {
        Animator::waiting().push_back(std::move(zoomLater));
    } else {
        // With no animation to finish, as when the zoomed window turned out closed, nothing would
        // drain the queue, so the zoom starts now.
        zoomLater();
    }
}

// The outcome of a zoom the press scheduled, posted apart from the press's own report.
void postOutcome(const std::function<Report()>& body) {
    // A deferred body runs from the animator's tick, outside the action runner's catch, so
    // failures become reports here.
    try {
        Report::post(body(), true);
    } catch (const std::exception& error) {
        Report::post(Report::make(std::string(actionName) + " failed", {describe(error)}), true);
    }
}

Report press(int dir, Pace pace) {
    const Target target = Target::resolve();
    const Settings settings = SettingsStore::read();
    const auto focused = AppWindows::focused(target.app.pid);
    const RunningApp app = target.app;

    if (zoomedState) {
        // A copy, since the state is reset before the window is sent home. Resetting first also
        // forgets a window that has closed.
        const Zoomed z = *zoomedState;
        const bool zoomedInTarget = indexOf(target, z.window).has_value();
        zoomedState.reset();
        Report report = retire(z, target.scope.id, settings);
        // Focus on another window, or a zoomed window outside the target, means the user wants the
        // focused one zoomed instead of a step in the order.
        if (focused && (!(*focused == z.window) || !zoomedInTarget)) {
            retiredState.reset();
            const AXWindow window = *focused;
            deferred([window, app] { zoomFront(window, app); });
        } else if (pace == Pace::atOnce) {
            // The next zoom is already arranged, so the retired state goes; otherwise a quick
            // further press could step from the old window again.
            retiredState.reset();
            const AXWindow window = z.window;
            deferred([window, dir, app] { zoom(window, dir, app); });
        }
        return report;
    }

    // The time counts from the start of the return, so the animation's length is added. With 1 s
    // and 0.2 s set, a press 1.1 s after the return began steps on, and one at 1.3 s falls through
    // to the focused window.
    if (retiredState && retiredState->scope == target.scope.id &&
        Platform::clock().uptime() - retiredState->at <
            settings.nextWindowSeconds + settings.zoomSeconds) {
        const AXWindow window = retiredState->window;
        retiredState.reset();
        deferred([window, dir, app] { zoom(window, dir, app); });
        return Report::make(dir >= 1 ? "Next window" : "Previous window");
    }
    retiredState.reset();
    if (focused) {
        if (auto pick = indexOf(target, *focused)) return grow(target, *pick, settings);
    }
    // Reached with no focused window or with one outside the target; the runner turns it into a
    // failure report.
    throw ActionError::noFocusedWindow(target.scope.name);
}

}  // namespace

void step(int dir, Pace pace) {
    LayoutActions::run(actionName, {}, [&] { return std::optional(press(dir, pace)); });
}

// The pick must be a valid index into the target's windows and frames, which run in parallel. The
// state is set before the animation starts, so a press during the zoom already returns the window
// to its old frame.
Report grow(const Target& target, std::size_t pick, const Settings& settings) {
    const AXWindow& window = target.windows[pick];
    const Rect home = target.frames[pick];
    const Rect goal = zoomTarget(ScreenMap::ax(target.screen.visibleFrame), settings.zoomFraction);
    UndoStore::record({window});
    zoomedState = Zoomed{window, home};
    WindowSystem& ws = Platform::ws();
    ws.performAction(window.element, Attr::raise);
    ws.setAttribute(window.element, Attr::main, true);
    std::vector<Animator::Move> moves{{window, home, goal}};
    Animator::run(moves, settings.zoomSeconds, [moves] { verify(moves); });
    return Report::make("Zoomed \"" + window.title + "\"");
}

Report retire(const Zoomed& z, const std::string& scopeId, const Settings& settings) {
    // The return starts from the frame as it is now, so a window caught halfway through its zoom,
    // or moved since, does not jump first.
    const auto now = axFrame(z.window.element);
    // No retired state and no animation here: there is no window to step on from.
    if (!now) return Report::make("Zoomed window closed");
    UndoStore::record({z.window});
    retiredState = Retired{z.window, scopeId, Platform::clock().uptime()};
    std::vector<Animator::Move> moves{{z.window, *now, z.home}};
    Animator::run(moves, settings.zoomSeconds, [moves] { verify(moves); });
    return Report::make("Returned \"" + z.window.title + "\"");
}

void zoomFront(const AXWindow& window, const RunningApp& app) {
    postOutcome([&] {
        const Target target = Target::resolve(app);
        const Settings settings = SettingsStore::read();
        // The window may have closed or left the target while the zoom waited, so it is looked up
        // again.
        const auto pick = indexOf(target, window);
        if (!pick) throw ActionError::noFocusedWindow(target.scope.name);
        return grow(target, *pick, settings);
    });
}

void zoom(const AXWindow& after, int dir, const RunningApp& app) {
    postOutcome([&] {
        const Target target = Target::resolve(app);
        const Settings settings = SettingsStore::read();
        // The order holds indices into the target's windows, not windows, hence the lookups
        // through it here and below.
        const std::vector<int> order = readingOrder(target.frames, 60);
        const auto at = std::find_if(order.begin(), order.end(), [&](int i) {
            return target.windows[static_cast<std::size_t>(i)] == after;
        });
        if (at == order.end()) {
            throw ActionError::noWindows("the window just returned is gone, so " +
                                         target.scope.name);
        }
        const long n = static_cast<long>(order.size());
        const long p = at - order.begin();
        // Wraps at both ends. With 4 windows, going back from place 0 gives -1 % 4 = -1, then 3,
        // the last; going on from 3 gives 0. The count is at least 1, as an empty order has thrown
        // above.
        const long next = ((p + dir) % n + n) % n;
        return grow(target, static_cast<std::size_t>(order[static_cast<std::size_t>(next)]),
                    settings);
    });
}

// Runs as the animation's completion, so a zoom or return cut short is not checked.
void verify(const std::vector<Animator::Move>& moves) {
    std::vector<std::string> problems;
    for (const Animator::Move& m : moves) {
        if (auto problem = Apply::check({m.window, m.end})) problems.push_back(*problem);
    }
    if (!problems.empty()) Report::post(Report::make("Zoom", std::move(problems)), true);
}

const std::optional<Zoomed>& zoomed() {
    return zoomedState;
}

const std::optional<Retired>& retired() {
    return retiredState;
}

void clear() {
    zoomedState.reset();
    retiredState.reset();
}

}  // namespace gridmoor::CycleActions
