// Cascade plans: equal-sized windows stepping right and down, restarting at the top when full.
#pragma once

#include <vector>

#include "core/Geometry.h"

namespace gridmoor {

struct CascadeStyle {
    double sizeFraction = 0.6;  // each window's share of the area's width and of its height
    double stepX = 22;          // points to the right from one window to the next
    double stepY = 30;          // points down from one window to the next
};

// `count` rectangles, back-most window first. A window that would extend below the area starts
// again at the top, one extra step to the right; x is clamped so no window passes the right edge.
// A count of 0 or less gives an empty list.
std::vector<Rect> planCascade(int count, const Rect& area, const CascadeStyle& style);

}  // namespace gridmoor
