// The one animation engine: eased frames written on a 15 ms tick, then completion and queued work.
#pragma once

#include <functional>
#include <vector>

#include "app/ax/AXWindow.h"
#include "core/Geometry.h"

namespace gridmoor::Animator {

inline constexpr double tick = 0.015;

struct Move {
    AXWindow window;
    Rect start;
    Rect end;
};

// Stops any running animation where it is (its completion never runs) and starts this one.
// Nothing is written before the first tick; the end frames are written at the last.
void run(std::vector<Move> moves, double seconds, std::function<void()> done);
// Stops the running animation, if any, and turns the enhanced user interface back on where the
// animation switched it off.
void stopTimer();
// Whether an animation is running.
bool running();
// Work to run once the running animation has finished, after its completion.
std::vector<std::function<void()>>& waiting();

}  // namespace gridmoor::Animator
