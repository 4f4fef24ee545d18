// Zoom rectangles and the eased in-between frames of an animated move.
#include "core/ZoomGeometry.h"

#include <cstddef>

namespace gridmoor {

Rect zoomTarget(const Rect& area, double fraction) {
    const Rect a = area.standardized();
    const double dx = a.width * (1 - fraction) * 0.5;
    const double dy = a.height * (1 - fraction) * 0.5;
    return {a.x + dx, a.y + dy, a.width - 2 * dx, a.height - 2 * dy};
}

std::vector<Rect> zoomSteps(const Rect& from, const Rect& to, int steps) {
    const int n = steps >= 2 ? steps : 1;
    const Rect a = from.standardized();
    const Rect b = to.standardized();
    std::vector<Rect> frames;
    frames.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double e = t < 0.5 ? 2 * t * t : 1 - 0.5 * (2 - 2 * t) * (2 - 2 * t);
        frames.push_back({a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e,
                          a.width + (b.width - a.width) * e, a.height + (b.height - a.height) * e});
    }
    // The last frame is the target itself: from + (to - from) can miss it by a rounding step,
    // and the animation's check compares the end frame exactly.
    frames.push_back(b);
    return frames;
}

}  // namespace gridmoor
