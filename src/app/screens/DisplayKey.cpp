// Naming of displays and display sets.
#include "app/screens/DisplayKey.h"

#include <algorithm>
#include <vector>

#include "platform/Platform.h"

namespace gridmoor::DisplayKey {
namespace {
// Truncation toward zero, as an integer conversion does.
std::string integer(double v) {
    return std::to_string(static_cast<long long>(v));
}
}  // namespace

std::string describe(const Screen& screen) {
    const Rect& f = screen.frame;
    // A 1920 by 1080 display at the origin with vendor 1, model 2 and serial 3 gives
    // "1-2-3@0,0,1920x1080". A display that is moved or resized gets a different text.
    return std::to_string(screen.vendor) + "-" + std::to_string(screen.model) + "-" +
           std::to_string(screen.serial) + "@" + integer(f.minX()) + "," + integer(f.minY()) + "," +
           integer(f.width) + "x" + integer(f.height);
}

std::string current() {
    std::vector<std::string> parts;
    for (const Screen& s : Platform::ws().screens())
        parts.push_back(describe(s));
    // The comparison is by text, so a vendor 10 sorts before a vendor 9.
    std::sort(parts.begin(), parts.end());
    std::string key;
    // With no displays connected the key is empty.
    for (std::size_t i = 0; i < parts.size(); ++i)
        key += (i > 0 ? " ; " : "") + parts[i];
    return key;
}

// Names are not sorted here, so the same displays listed in another order give another label.
std::string label() {
    std::string text;
    bool first = true;
    for (const Screen& s : Platform::ws().screens()) {
        text += (first ? "" : " + ") + s.localizedName;
        first = false;
    }
    return text;
}

}  // namespace gridmoor::DisplayKey
