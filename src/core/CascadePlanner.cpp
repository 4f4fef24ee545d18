// Cascade plans: equal-sized windows stepping right and down, restarting at the top when full.
#include "core/CascadePlanner.h"

#include <algorithm>
#include <cstddef>

namespace gridmoor {

std::vector<Rect> planCascade(int count, const Rect& area, const CascadeStyle& style) {
    std::vector<Rect> result;
    if (count <= 0) {
        return result;
    }
    result.reserve(static_cast<std::size_t>(count));
    const double w = (area.maxX() - area.minX()) * style.sizeFraction;
    const double h = (area.maxY() - area.minY()) * style.sizeFraction;
    double x = area.minX();
    double y = area.minY();
    for (int i = 0; i < count; ++i) {
        // Only running past the bottom restarts the column; touching it exactly does not.
        if (y + h > area.maxY()) {
            y = area.minY();
            x += style.stepX;
        }
        result.push_back({std::min(x, area.maxX() - w), y, w, h});
        x += style.stepX;
        y += style.stepY;
    }
    return result;
}

}  // namespace gridmoor
