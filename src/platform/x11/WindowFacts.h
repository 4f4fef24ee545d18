// Batched reads of what the window system needs to know about client windows.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {

// The properties that describe a window's kind, state and title.
struct WindowProps {
    std::vector<xcb_atom_t> types;         // _NET_WM_WINDOW_TYPE, most preferred first
    bool transient = false;                // has WM_TRANSIENT_FOR
    std::vector<xcb_atom_t> states;        // _NET_WM_STATE
    std::optional<std::uint32_t> desktop;  // _NET_WM_DESKTOP
    std::string title;                     // UTF-8, NFC; empty when the window has none
    // _NET_WM_STRUT_PARTIAL, or _NET_WM_STRUT widened to full spans; nothing when neither is set.
    std::optional<std::array<std::uint32_t, 12>> strut;

    bool hasState(xcb_atom_t atom) const;
};

// What identifies the program behind a window.
struct WindowIdentity {
    std::optional<std::uint32_t> netPid;    // _NET_WM_PID
    std::string machine;                    // WM_CLIENT_MACHINE
    std::string wmInstance, wmClass;        // WM_CLASS
    xcb_window_t leader = XCB_WINDOW_NONE;  // WM_CLIENT_LEADER
    std::optional<std::uint32_t> resPid;    // the X-Resource extension's local client pid
    // The desktop file the window declares: _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE,
    // BAMF_DESKTOP_FILE_HINT; empty when unset.
    std::string gtkApplicationId, kdeDesktopFile, bamfDesktopFile;
};

// A window's frame in root coordinates as it shows: decorations included, and the margins a
// client draws around itself (_GTK_FRAME_EXTENTS: shadows and resize borders) left out.
struct WindowFrame {
    Rect outer;
    // From each edge of the shown frame (left, right, top, bottom) to the client area: the
    // decorations and the client's own border, less the client's margins, so negative where the
    // client draws its margins and the manager no decorations.
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    // The client's own margins (left, right, top, bottom).
    std::array<std::uint32_t, 4> margins{};
    // WM_NORMAL_HINTS, read with the frame as they decide the sizes it can take; flags 0 when
    // the window sets none.
    xcb_size_hints_t hints{};

    // The frame the manager holds: the shown frame with the client's margins.
    Rect xFrame() const {
        return Rect{outer.x - margins[0], outer.y - margins[2],
                    outer.width + margins[0] + margins[1], outer.height + margins[2] + margins[3]};
    }
};

enum FactSet : unsigned { propsFacts = 1, identityFacts = 2, frameFacts = 4 };

struct WindowFacts {
    bool gone = false;  // the server answered BadWindow: the window no longer exists
    std::optional<WindowProps> props;
    std::optional<WindowIdentity> identity;
    std::optional<WindowFrame> frame;
};

// Reads `which` facts of every window in one pipelined batch (a single round trip). Windows in
// `selectFirst` get our event mask before anything is read, so changes after the read are seen.
std::vector<WindowFacts> readWindowFacts(X11Connection& conn, std::span<const xcb_window_t> windows,
                                         unsigned which,
                                         std::span<const xcb_window_t> selectFirst = {});

// The event mask we keep on every client window we know.
inline constexpr std::uint32_t clientEventMask =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// The client size a window manager that honours WM_NORMAL_HINTS gives for a requested one:
// clamped to the minimum and maximum, made smaller to the width-to-height ratios allowed (the
// minimum still wins), then rounded down to whole resize increments.
Size constrainToHints(const xcb_size_hints_t& hints, Size wanted);
// The same for a whole frame: where a manager that honours the window's hints puts it when asked
// for `wanted` (root coordinates, whole pixels), at the corner asked for.
Rect allowedFrame(const WindowFrame& frame, const Rect& wanted);

// The subrole callers see: "AXStandardWindow" for NORMAL or untyped non-transient windows,
// "AXDialog" for DIALOG or untyped transients, "AXFloatingWindow" for UTILITY, TOOLBAR and MENU,
// "AXSystemFloatingWindow" for DOCK and DESKTOP, "AXUnknown" for the rest.
std::string subroleOf(const WindowProps& props, const xcb_ewmh_connection_t& ewmh);
bool isStandard(const WindowProps& props, const xcb_ewmh_connection_t& ewmh);
// Whether a window shows on the current desktop: sticky, on all desktops, or on that one; a
// window or a manager without desktops counts as shown.
bool onCurrentDesktop(const WindowProps& props, std::optional<std::uint32_t> current,
                      const xcb_ewmh_connection_t& ewmh);

// The children of the root that hold each window (the managers' frames), or None for a window
// that is gone. One batch of QueryTree per level.
std::vector<xcb_window_t> topLevels(X11Connection& conn, const std::vector<xcb_window_t>& windows);

// The 32-bit items of a property, or nothing when it is unset or the wrong format.
std::optional<std::vector<std::uint32_t>> cardinals(const xcb_get_property_reply_t* reply);

}  // namespace gridmoor::x11
