// Which window-system backend a session gets, decided from what the session announces.
#include "core/BackendChoice.h"

#include <sstream>

namespace gridmoor {
namespace {

// Compares whole colon-separated parts, case included: "ubuntu:GNOME" holds GNOME, "GNOME-Classic"
// does not. An empty list has no parts and matches nothing.
bool names(const std::string& desktops, const std::string& wanted) {
    std::istringstream in(desktops);
    std::string part;
    while (std::getline(in, part, ':'))
        if (part == wanted) return true;
    return false;
}

}  // namespace

BackendChoice chooseBackend(const SessionFacts& facts,
                            const std::function<bool(Backend)>& answers) {
    BackendChoice choice;
    // Backend::x11 is already the default in `choice`, so only a missing display needs reporting.
    // Returning here means `answers` is not called at all.
    if (facts.forced == "x11") {
        if (facts.x11Display.empty())
            choice.error = "the X11 backend was asked for, but DISPLAY is not set";
        return choice;
    }
    struct Compositor {
        Backend backend;
        const char* forcedName;
        const char* desktopName;  // as XDG_CURRENT_DESKTOP names it
        const char* who;
    };
    static constexpr Compositor compositors[] = {
        {Backend::kwin, "kwin", "KDE", "KWin"},
        {Backend::gnome, "gnome", "GNOME", "GNOME Shell"},
    };
    // A forced compositor is final: on failure the error is set beside its backend and no other is
    // tried, so `error` has to be read before `backend` is used. An empty WAYLAND_DISPLAY is
    // tested first, which spares the call to `answers`.
    for (const Compositor& c : compositors) {
        if (facts.forced != c.forcedName) continue;
        choice.backend = c.backend;
        const std::string asked = std::string("the ") + c.who + " backend was asked for, but ";
        if (facts.waylandDisplay.empty())
            choice.error = asked + "WAYLAND_DISPLAY is not set";
        else if (!answers(c.backend))
            choice.error = asked + c.who + " does not answer on the session bus";
        return choice;
    }
    if (!facts.forced.empty() && facts.forced != "auto") {
        choice.error = "unknown backend \"" + facts.forced + "\" (x11, kwin, gnome or auto)";
        return choice;
    }
    // A session that says it is X11 is one, whatever Wayland variables it inherited.
    const bool wayland = !facts.waylandDisplay.empty() && facts.sessionType != "x11";
    if (wayland) {
        for (const Compositor& c : compositors) {
            // The name test stands first, so a compositor the session does not announce is not
            // queried. One that is announced but silent falls through to X11 with `xwaylandOnly`
            // set.
            if (names(facts.currentDesktop, c.desktopName) && answers(c.backend)) {
                choice.backend = c.backend;
                return choice;
            }
        }
        choice.xwaylandOnly = true;
    }
    // Both remaining cases, plain X11 and Xwayland, need DISPLAY.
    if (facts.x11Display.empty())
        choice.error = wayland
                           ? "this Wayland desktop is not supported yet, and it runs no Xwayland"
                           : "no display: neither WAYLAND_DISPLAY nor DISPLAY is set";
    return choice;
}

}  // namespace gridmoor
