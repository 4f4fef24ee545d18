// Zoom rectangles and the eased in-between frames of an animated move.
#pragma once

#include <vector>

#include "core/Geometry.h"

namespace gridmoor {

// `area` shrunk about its centre to `fraction` of its width and height (no clamping, no rounding;
// a fraction of 1 gives the area itself). The area is read in standardised form.
Rect zoomTarget(const Rect& area, double fraction);

// The frames of a move from `from` to `to` on an in-out quadratic ease: `steps` frames (one when
// steps is below 2), not including `from`, the last exactly `to`.
std::vector<Rect> zoomSteps(const Rect& from, const Rect& to, int steps);

}  // namespace gridmoor
