// Messages of action failures.
#include "app/base/ActionError.h"

namespace gridmoor {
namespace {

std::string describe(ActionError::Kind kind, const std::string& p) {
    using K = ActionError::Kind;
    switch (kind) {
        case K::noFocusedWindow:
            return p + " has no focused standard window (a dialog or nothing is in front)";
        case K::offScreen:
            return "Window \"" + p + "\" is not on any screen";
        case K::noWindows:
            return p + " has no standard windows on this screen";
        case K::settings:
            return "settings.json: " + p;
        case K::noArrangement:
            return "No arrangement " + p;
        case K::invalid:
        case K::hotkey:
            return p;
        case K::notRunning:
            return p + " is not running";
        case K::noPermission:
            // There is no permission panel on these desktops: the window system says what is
            // missing (on X11, a window manager that speaks EWMH).
            return "Window access not granted to Gridmoor (" + p + ")";
        case K::noFrontApp:
            return "No frontmost app found";
        case K::displayLost:
            return "The display went away; Gridmoor is quitting";
    }
    return p;
}

}  // namespace

ActionError::ActionError(Kind kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), message_(describe(kind_, payload_)) {}

}  // namespace gridmoor
