// Next and Previous Window: zoom the focused window, return it, and step through windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/actions/Animator.h"
#include "app/base/Report.h"
#include "app/settings/Settings.h"
#include "app/targets/Target.h"

namespace gridmoor::CycleActions {

struct Zoomed {
    AXWindow window;
    Rect home;  // the frame it had just before it was zoomed
};

struct Retired {
    AXWindow window;
    std::string scope;  // the scope id of the target the returning press acted on
    double at = 0;      // the clock's uptime when the return began
};

// Whether a press that returns the zoomed window also zooms the next one at once (the menu's
// way), or leaves that to a further press within the next-window time (the hotkeys' way).
enum class Pace { waitForReturn, atOnce };

// One press: +1 for Next Window, -1 for Previous Window. Runs through the runner.
void step(int dir, Pace pace);
// Zooms one of the target's windows; gives the press's report.
Report grow(const Target& target, std::size_t pick, const Settings& settings);
// Returns the zoomed window home; gives the press's report.
Report retire(const Zoomed& zoomed, const std::string& scopeId, const Settings& settings);
// Resolves the application's target afresh and zooms the window; posts its own outcome.
void zoomFront(const AXWindow& window, const RunningApp& app);
// Zooms the window `dir` places after `after` in reading order; posts its own outcome.
void zoom(const AXWindow& after, int dir, const RunningApp& app);
// Posts "Zoom" with a problem per window that did not reach its end frame.
void verify(const std::vector<Animator::Move>& moves);

const std::optional<Zoomed>& zoomed();
const std::optional<Retired>& retired();
// Forgets both: the windows are being moved by something else.
void clear();

}  // namespace gridmoor::CycleActions
