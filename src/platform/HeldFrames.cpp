// Frame writes held until the next read or action.
#include "platform/HeldFrames.h"

#include <algorithm>
#include <cmath>

namespace gridmoor {

// Merges position and size writes into one frame per window, starting from `current` at a window's
// first write; a later `current` for the same id is ignored.
void HeldFrames::hold(std::uint64_t id, const Rect& current, std::string_view name,
                      const AXValue& value, Point origin) {
    auto it = std::find_if(frames_.begin(), frames_.end(),
                           [&](const auto& held) { return held.first == id; });
    if (it == frames_.end()) {
        frames_.emplace_back(id, current);
        it = std::prev(frames_.end());
    }
    if (const auto* p = std::get_if<Point>(&value); p && name == Attr::position) {
        // With an origin of 1920, a point at 100.4 is held as x 2020; width and height stay as
        // they were.
        it->second.x = std::round(p->x + origin.x);
        it->second.y = std::round(p->y + origin.y);
    } else if (const auto* s = std::get_if<Size>(&value); s && name == Attr::size) {
        it->second.width = std::round(s->width);
        it->second.height = std::round(s->height);
    }
}

}  // namespace gridmoor
