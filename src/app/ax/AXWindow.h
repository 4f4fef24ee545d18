// One window of a running application, the readers of its attributes, and window listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "platform/WindowSystem.h"

namespace gridmoor {

struct AXWindow {
    Element element;
    Pid pid = 0;
    // The title when listed, in NFC; empty when it could not be read.
    std::string title;

    // The same window whatever its title was when listed.
    friend bool operator==(const AXWindow& a, const AXWindow& b) { return a.element == b.element; }
};

// Each reader makes one request and gives nothing for every failure.
std::optional<std::string> axString(Element element, std::string_view name);
std::optional<bool> axBool(Element element, std::string_view name);
std::optional<Point> axPoint(Element element);
std::optional<Size> axSize(Element element);
// A window's current frame: its position and size read together; absent when either is.
std::optional<Rect> axFrame(Element element);

// Titles are compared exactly elsewhere, so they are brought to one canonical Unicode form here.
std::string normalizedTitle(std::string_view title);

namespace AppWindows {
// The standard, not minimized windows of one process, in the order the application lists them.
std::vector<AXWindow> all(Pid pid);
// The process's focused window, whatever its kind.
std::optional<AXWindow> focused(Pid pid);
}  // namespace AppWindows

}  // namespace gridmoor

template <>
struct std::hash<gridmoor::AXWindow> {
    std::size_t operator()(const gridmoor::AXWindow& w) const noexcept {
        return std::hash<gridmoor::Element>{}(w.element);
    }
};
