// Which window-system backend a session gets, decided from what the session announces.
#include "core/BackendChoice.h"

#include <sstream>

namespace gridmoor {
namespace {

bool names(const std::string& desktops, const std::string& wanted) {
    std::istringstream in(desktops);
    std::string part;
    while (std::getline(in, part, ':'))
        if (part == wanted) return true;
    return false;
}

}  // namespace

BackendChoice chooseBackend(const SessionFacts& facts, const std::function<bool()>& kwinAnswers) {
    BackendChoice choice;
    if (facts.forced == "x11") {
        if (facts.x11Display.empty())
            choice.error = "the X11 backend was asked for, but DISPLAY is not set";
        return choice;
    }
    if (facts.forced == "kwin") {
        choice.backend = Backend::kwin;
        if (facts.waylandDisplay.empty())
            choice.error = "the KWin backend was asked for, but WAYLAND_DISPLAY is not set";
        else if (!kwinAnswers())
            choice.error =
                "the KWin backend was asked for, but KWin does not answer on the session bus";
        return choice;
    }
    if (!facts.forced.empty() && facts.forced != "auto") {
        choice.error = "unknown backend \"" + facts.forced + "\" (x11, kwin or auto)";
        return choice;
    }
    // A session that says it is X11 is one, whatever Wayland variables it inherited.
    const bool wayland = !facts.waylandDisplay.empty() && facts.sessionType != "x11";
    if (wayland && names(facts.currentDesktop, "KDE") && kwinAnswers()) {
        choice.backend = Backend::kwin;
        return choice;
    }
    if (wayland && !facts.waylandDisplay.empty()) choice.xwaylandOnly = true;
    if (facts.x11Display.empty())
        choice.error = wayland
                           ? "this Wayland desktop is not supported yet, and it runs no Xwayland"
                           : "no display: neither WAYLAND_DISPLAY nor DISPLAY is set";
    return choice;
}

}  // namespace gridmoor
