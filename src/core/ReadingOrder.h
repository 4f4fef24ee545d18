// Reading order of frames: horizontal strips top to bottom, left to right within a strip.
#pragma once

#include <vector>

#include "core/Geometry.h"

namespace gridmoor {

// The indices 0 … count-1 of `frames`, sorted by the strip that holds each frame's vertical
// centre (strips of height `band` counted from y = 0, so nearby windows on either side of a strip
// boundary land in different rows), then by horizontal centre; stable for equal keys. A band that
// is not a positive finite number puts every frame in one strip.
std::vector<int> readingOrder(const std::vector<Rect>& frames, double band);

}  // namespace gridmoor
