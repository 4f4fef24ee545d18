// The cache of client-window and root facts, and the X events that make its entries stale.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/ScreenReader.h"
#include "platform/x11/WindowFacts.h"

namespace gridmoor::x11 {

class X11Connection;

struct CachedWindow {
    bool selected = false;  // our event mask is on the window, so its changes reach us
    std::optional<WindowProps> props;
    std::optional<WindowIdentity> identity;
    std::optional<WindowFrame> frame;
};

// What the root window says about the clients.
struct RootState {
    std::vector<xcb_window_t> clients;  // _NET_CLIENT_LIST
    std::optional<std::uint32_t> currentDesktop;
    xcb_window_t active = XCB_WINDOW_NONE;
};

// The running window manager: the window it names in _NET_SUPPORTING_WM_CHECK, which names
// itself in turn while the manager lives, and that window's _NET_WM_NAME.
struct ManagerState {
    xcb_window_t window = XCB_WINDOW_NONE;  // none when no live manager says so
    std::string name;
};

// Every window we have read has our PropertyChange and StructureNotify mask, and the events
// they bring drop exactly the facts they change, so an entry is either current or missing.
class WindowCache {
  public:
    explicit WindowCache(X11Connection& conn) : conn_(conn) {}

    // The root's client list, desktop and active window. Kept until the root reports a change of
    // one of them (its PropertyChange mask is selected before the first read), so a burst of
    // calls reads them once; callers take in pending events first, as for every other fact.
    RootState readRoot();
    // The manager, kept until the root changes its check property or the check window changes
    // its own or its name, or is destroyed (its mask is selected before it is read).
    ManagerState readManager();
    // The space that windows outside the client list and the work area reserve, for the root's
    // current client list and desktop. Kept until one of those changes, a window's struts
    // change, or a child of the root is mapped, unmapped, made, destroyed or reparented (the
    // root's SubstructureNotify mask is selected before the first read).
    ReservedSpace readReserved();
    // Reads the `which` facts (a FactSet mask) that the cache lacks for any of `windows`, all in
    // one batch; windows the server no longer knows are forgotten.
    void ensure(const std::vector<xcb_window_t>& windows, unsigned which);
    // The entry with the `which` facts present, read when missing; nullptr for a window that is
    // gone or whose facts could not be read.
    CachedWindow* get(xcb_window_t window, unsigned which);
    // The entry as it is, without reading; nullptr when nothing is cached.
    CachedWindow* find(xcb_window_t window);
    void dropFrame(xcb_window_t window);
    // Drops the window and tells the `onForget` listeners, which hold state about it too.
    void forget(xcb_window_t window);
    void onForget(std::function<void(xcb_window_t)> listener) {
        forgetListeners_.push_back(std::move(listener));
    }
    // Drops what an event makes stale: a client's property changes by property, frame changes,
    // destruction, and the errors of requests about windows that died; the root's changes, the
    // manager's check window, and the root's children coming and going for the reserved space.
    void invalidate(const xcb_generic_event_t* event);

  private:
    X11Connection& conn_;
    std::unordered_map<xcb_window_t, CachedWindow> cache_;
    std::optional<RootState> root_;
    std::optional<ManagerState> manager_;
    std::optional<ReservedSpace> reserved_;
    std::vector<std::function<void(xcb_window_t)>> forgetListeners_;
};

}  // namespace gridmoor::x11
