// Conversion between display and window coordinates.
#include "app/screens/ScreenMap.h"

#include "platform/Platform.h"

namespace gridmoor::ScreenMap {

// Flips rectangles vertically about the height of the first listed screen, which is taken as the
// main display, and finds the display under a point by testing it against each flipped frame.
Rect ax(const Rect& rect) {
    return ax(rect, Platform::ws().screens());
}

Rect ax(const Rect& rect, const std::vector<Screen>& screens) {
    const double mainHeight = screens.empty() ? 0.0 : screens.front().frame.height;
    // With a main height of 1080, a rectangle spanning y 100 to 400 lands at y 680, because 1080 -
    // 400 = 680.
    return Rect{rect.minX(), mainHeight - rect.maxY(), rect.width, rect.height};
}

std::optional<Screen> screen(Point atAX) {
    return screen(atAX, Platform::ws().screens());
}

std::optional<Screen> screen(Point atAX, const std::vector<Screen>& screens) {
    for (const Screen& s : screens) {
        if (ax(s.frame, screens).contains(atAX)) return s;
    }
    return std::nullopt;
}

std::uint32_t displayID(const Screen& screen) {
    return screen.number;
}

}  // namespace gridmoor::ScreenMap
