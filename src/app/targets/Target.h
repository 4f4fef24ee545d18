// The resolved subject of one action: application, scope, screen, and windows with frames.
#pragma once

#include <optional>
#include <vector>

#include "app/ax/AXWindow.h"
#include "app/targets/Scope.h"
#include "core/Geometry.h"
#include "platform/WindowSystem.h"

namespace gridmoor {

struct Target {
    RunningApp app;
    Scope scope;
    Screen screen;
    // The scope's standard windows on that screen, in listing order, with their frames.
    std::vector<AXWindow> windows;
    std::vector<Rect> frames;

    // Resolves the target of an action for `app`, or for the front application when absent.
    // Throws ActionError in a fixed order: no permission, no front app, settings, no focused
    // window, off screen, no windows.
    static Target resolve(const std::optional<RunningApp>& app = std::nullopt);
};

}  // namespace gridmoor
