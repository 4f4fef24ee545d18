// Focus and stacking: the history of active windows, each application's focused window, the
// front application, raising and main windows.
#pragma once

#include <xcb/xcb.h>

#include <deque>
#include <optional>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/x11/AppIdentity.h"
#include "platform/x11/WindowCache.h"

namespace gridmoor::x11 {

// The focused window of an application is its active window, else the one of its windows that
// was active or made main last, else its topmost window on the current desktop.
class FocusStack {
  public:
    FocusStack(X11Connection& conn, WindowCache& cache, AppIdentity& identity);

    // Takes in the active window; gives its process when another application came to the front.
    std::optional<Pid> activeChanged(xcb_window_t active);
    // The process of the last active window: managers pass through None while switching, and
    // the last owner stays in front meanwhile.
    std::optional<Pid> frontPid() const { return frontPid_; }

    std::optional<Element> focusedWindow(Pid pid);
    // Whether `window` is the focused window of its application.
    std::optional<bool> isMain(xcb_window_t window);
    // A pager's restack request to put the window above all others.
    void raise(xcb_window_t window);
    // Makes the window its application's main one: raised, and the window its application's
    // focus returns to. Only when its application is already active does it take the focus,
    // so another application's focus is never taken.
    void makeMain(xcb_window_t window);
    void forget(xcb_window_t window);

  private:
    void remember(xcb_window_t window);
    std::optional<xcb_window_t> topmost(const std::vector<xcb_window_t>& windows);
    void activate(xcb_window_t window, const RootState& root);

    X11Connection& conn_;
    WindowCache& cache_;
    AppIdentity& identity_;
    std::deque<xcb_window_t> history_;  // most recent first
    std::optional<Pid> frontPid_;
};

}  // namespace gridmoor::x11
