// Frame writes held until the next read or action, so that a compositor that takes frames
// through a script or an extension gets every write of one action as one batch.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Geometry.h"
#include "platform/WindowSystem.h"

namespace gridmoor {

class HeldFrames {
  public:
    using Frames = std::vector<std::pair<std::uint64_t, Rect>>;

    // Holds a write of "AXPosition" (a point, counted from `origin` in the compositor's space)
    // or "AXSize" (a size) to window `id`, whose frame is `current` until written; whole pixels.
    void hold(std::uint64_t id, const Rect& current, std::string_view name, const AXValue& value,
              Point origin);
    bool empty() const { return frames_.empty(); }
    // The held frames in the order first written, and nothing held any more.
    Frames take() { return std::exchange(frames_, {}); }

  private:
    Frames frames_;
};

}  // namespace gridmoor
