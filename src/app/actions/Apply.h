// Puts planned frames onto live windows, reads them back, retries once, and reports misses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ax/AXWindow.h"
#include "app/base/Report.h"
#include "core/Geometry.h"

namespace gridmoor::Apply {

// A read-back frame within this many points of the plan, in every number, has landed.
inline constexpr double tolerance = 2.0;

// The one problem of every move under a window manager that tiles windows itself.
inline constexpr const char* tilingProblem =
    "The window manager tiles windows itself and keeps them where it places them; nothing "
    "was moved";

struct Pair {
    AXWindow window;
    Rect frame;
    // Maximized once at its frame (the frame it had maximized), as undo and restore bring back.
    bool maximized = false;
};

// Stops any animation, records the windows for undo, ends window cycling, writes every frame,
// checks, writes the misses once more, and reports "<action>: <n> windows" with a problem per
// window still off. Under a tiling window manager it moves nothing and reports that alone.
// Never throws.
Report frames(const std::vector<Pair>& pairs, const std::string& action);
// Nothing when the window's frame is within the tolerance of the plan, or of the smaller size its
// own size rules allow for it there; else one problem line.
std::optional<std::string> check(const Pair& pair);

}  // namespace gridmoor::Apply
