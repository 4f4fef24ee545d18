// The monitors of the X screen as RandR describes them, their EDID identities and work areas.
#pragma once

#include <xcb/randr.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/Geometry.h"
#include "platform/WindowSystem.h"
#include "platform/x11/Edid.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {

struct Monitor {
    std::string name;
    Rect root;  // in root coordinates (top-left origin)
    bool primary = false;
    std::optional<EdidIdentity> edid;

    // Equal when a caller would see the same display: name, place, role and identity.
    friend bool operator==(const Monitor& a, const Monitor& b) {
        auto identity = [](const Monitor& m) {
            return m.edid ? std::tuple(m.edid->vendor, m.edid->product, m.edid->serial)
                          : std::tuple(std::uint16_t{0}, std::uint16_t{0}, std::uint32_t{0});
        };
        return a.name == b.name && a.root == b.root && a.primary == b.primary &&
               identity(a) == identity(b);
    }
};

// The active monitors, the primary one first, then in the server's order. Without RandR, or
// with no monitor, the whole root window is one monitor named "screen". Two round trips.
std::vector<Monitor> readMonitors(X11Connection& conn);

// The monitors and the root window's size, read once and kept until a change is reported.
class MonitorCache {
  public:
    explicit MonitorCache(X11Connection& conn) : conn_(conn) {}
    const std::vector<Monitor>& monitors();
    Size rootSize();
    // The main display's corner in root coordinates, where the interface's coordinates start.
    Point mainOrigin();
    void reset() { monitors_.reset(); }

  private:
    X11Connection& conn_;
    std::optional<std::vector<Monitor>> monitors_;
    Size rootSize_;
};

// A _NET_WM_STRUT_PARTIAL value: left, right, top, bottom, then the start and end of each span.
using Strut = std::array<std::uint32_t, 12>;

// What the root says about reserved space, besides the struts of listed clients.
struct ReservedSpace {
    // The struts of the mapped top-level windows that are not listed: panels that the window
    // manager draws itself, or that it does not manage, reserve space this way too.
    std::vector<Strut> unlistedStruts;
    // The window manager's _NET_WORKAREA for the desktop (root coordinates), when it names one
    // that is not empty.
    std::optional<Rect> workArea;
};

// Reads the reserved space outside `listed` for `desktop` in two round trips: the root's children
// and its work area together, then every unlisted child's state and struts. Each unlisted child
// gets the client event mask first, so a later change of its struts is told to us.
ReservedSpace readReservedSpace(X11Connection& conn, const std::vector<xcb_window_t>& listed,
                                std::optional<std::uint32_t> desktop);

// The part of `monitor` that no panel reserves.
//
// Struts are measured from the root window's edges and count only against the monitors their
// spans cross. The manager's work area is one rectangle for the whole root, so on several
// monitors it is the union of what each loses: a panel on one monitor narrows it for all. It
// counts, edge by edge, only where it reaches further in than every strut on that edge: then the
// manager reserves space of its own there (a toolbar it draws itself), which no strut tells. Such
// an edge cuts each monitor it crosses, as a half-plane, so a monitor that does not reach that
// edge of the root keeps its height or width. Nothing ever widens the monitor's own frame.
Rect visibleArea(const Rect& monitor, std::span<const Strut> struts, Size rootSize,
                 std::optional<Rect> workArea = std::nullopt);

// The interface's screens for these monitors, with frames flipped to the bottom-left origin of
// the first monitor. `number` is a 32-bit FNV-1a hash of the monitor name and the EDID vendor,
// product and serial: stable while the same display stays on the same connector, never 0.
std::vector<Screen> describeScreens(const std::vector<Monitor>& monitors,
                                    std::span<const Strut> struts, Size rootSize,
                                    std::optional<Rect> workArea = std::nullopt);

}  // namespace gridmoor::x11
