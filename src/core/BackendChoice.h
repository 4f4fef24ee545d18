// Which window-system backend a session gets, decided from what the session announces.
#pragma once

#include <functional>
#include <string>

namespace gridmoor {

enum class Backend { x11, kwin, gnome };

struct SessionFacts {
    std::string forced;  // GRIDMOOR_BACKEND or --backend: "x11", "kwin", "gnome", "" or "auto"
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

// `answers` is asked only for the compositor a Wayland session announces (Plasma's KWin,
// GNOME's Shell) or a forced backend's; it says whether that compositor is on the session bus.
BackendChoice chooseBackend(const SessionFacts& facts, const std::function<bool(Backend)>& answers);

}  // namespace gridmoor
