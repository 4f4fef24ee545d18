// Conversion between the displays' bottom-left-origin frames and window coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "platform/WindowSystem.h"

namespace gridmoor::ScreenMap {

// A display rectangle (origin bottom-left of the main display, y up) in window coordinates
// (origin top-left of the main display, y down).
Rect ax(const Rect& rect);
Rect ax(const Rect& rect, const std::vector<Screen>& screens);
// The first display whose whole frame holds the point; minimum edges in, maximum edges out.
std::optional<Screen> screen(Point atAX);
std::optional<Screen> screen(Point atAX, const std::vector<Screen>& screens);
std::uint32_t displayID(const Screen& screen);

}  // namespace gridmoor::ScreenMap
