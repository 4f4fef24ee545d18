// Which window-system backend a session gets, decided from what the session announces.
#pragma once

#include <functional>
#include <string>

namespace gridmoor {

enum class Backend { x11, kwin };

struct SessionFacts {
    std::string forced;          // GRIDMOOR_BACKEND or --backend: "x11", "kwin", "" or "auto"
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string x11Display;      // DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP, colon-separated
};

struct BackendChoice {
    Backend backend = Backend::x11;
    // A Wayland session of a compositor without a backend here: only X11 programs, through
    // Xwayland, can be arranged.
    bool xwaylandOnly = false;
    // Set when the choice cannot be made: an unknown forced name, or no display at all.
    std::string error;
};

// `kwinAnswers` is asked only when the session looks like Plasma on Wayland or KWin is forced;
// it says whether KWin is on the session bus.
BackendChoice chooseBackend(const SessionFacts& facts, const std::function<bool()>& kwinAnswers);

}  // namespace gridmoor
