// The frame writer: held frame writes, coalesced per window and sent together, the wait for the
// window manager's answer, and the judgement of when a frame has landed.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "platform/x11/WindowCache.h"

namespace gridmoor::x11 {

// Whether an event with sequence number `event` was made after the request numbered `request`.
// X carries the low 16 bits only, so the comparison wraps: an event up to 32767 requests later
// counts as later.
constexpr bool madeAfter(std::uint16_t event, std::uint16_t request) {
    return static_cast<std::uint16_t>(event - request) < 0x8000;
}

// The whole-pixel frame of a planned one, rounded by its edges (left, top, right, bottom) and
// not by origin and size, so neighbours that share an edge still share it, equal gaps stay equal
// and nothing leaves the area it was planned in.
Rect roundEdges(const Rect& frame);

// What the manager's answer to a frame request tells, judged from what is known so far.
enum class Landing {
    landed,    // final: the frame asked for, or what the size hints allow
    resend,    // the decorations changed under the request: ask again sized for the new ones
    askHints,  // what the size hints allow, but unchanged in size: the manager's frame decides
    waiting,   // not final yet: the manager may still be moving it
};
struct FrameAnswer {
    Rect target;                                 // root coordinates
    std::array<std::int32_t, 4> askedExtents{};  // left, right, top, bottom the request assumed
    bool resent = false;
    WindowFrame frame;                        // the frame now
    const xcb_size_hints_t* hints = nullptr;  // once read
    std::optional<Rect> managerFrame{};       // the manager's own frame window, once read
    std::optional<Size> sizeBefore{};         // the frame's size when the request was sent
};
// A frame other than the one asked for is final only when it is what the size hints allow and
// the client has taken that size: it was resized since the request, or the manager's frame
// agrees with the client inside it. Managers that ignore the hints move and resize in steps, with
// the frame already at its new size while the client is not yet; the manager's frame alone
// cannot tell, as some (mutter) make it wider than the frame shown, for grabbing its edges.
Landing judgeLanding(const FrameAnswer& answer);

// Frame writes are held back and sent together (the last position and size per window), at the
// next frame read, before a raise, when the Qt event loop is about to sleep, or on destruction;
// a frame read waits for the window manager's answer to every write sent. A maximized window is
// restored first; a write that would change nothing is not sent.
class FrameWriter {
  public:
    // `mainOrigin` gives the main display's corner in root coordinates: positions are written in
    // the interface's coordinates, which start there. `answerTimeout` gives how long a frame read
    // waits for the running manager to answer a write before it reports the frame as it is
    // (`ManagerTraits::answerTimeout`); it is asked once per batch of writes.
    FrameWriter(X11Connection& conn, WindowCache& cache, std::function<Point()> mainOrigin,
                std::function<std::chrono::milliseconds()> answerTimeout);

    void setPosition(xcb_window_t window, Point position);
    void setSize(xcb_window_t window, Size size);
    bool holding() const { return !pending_.empty(); }
    // Nothing held back and no answer awaited: frames read now stay current.
    bool idle() const { return pending_.empty() && inFlight_.empty(); }
    // The outer frame in root coordinates, after every write sent has been answered.
    std::optional<Rect> frameOf(xcb_window_t window);
    void sendPending();
    // Sends the writes held back and waits for them, then maximizes the window both ways and
    // waits until the manager says so and has moved it (or its answer time has passed).
    void maximize(xcb_window_t window);
    // Writes whose answer was waited for until its deadline, since the writer was made: each
    // one an action that waited out the manager.
    std::uint64_t waitedOut() const { return waitedOut_; }
    // Notes a ConfigureNotify of a client: the answer to a write when made after it.
    void configured(const xcb_configure_notify_event_t& event);
    void forget(xcb_window_t window);

  private:
    struct PendingWrite {
        std::optional<Point> position;  // interface coordinates
        std::optional<Size> size;
    };
    struct InFlight {
        Rect target;  // root coordinates
        std::chrono::steady_clock::time_point deadline;
        bool answered = false;  // a ConfigureNotify arrived since the last look
        // The request's sequence number: events the server made before it are no answer.
        std::uint16_t sequence = 0;
        std::array<std::int32_t, 4> extents{};  // the decorations the request was sized for
        bool resent = false;
        Size sizeBefore;  // the frame's size when the request was sent
    };

    // Sends the request and gives its sequence number.
    std::uint16_t sendMoveResize(xcb_window_t window, const Rect& target, const WindowFrame& frame);
    void unmaximize(const std::vector<xcb_window_t>& windows);
    void settle();
    void settleAnswered(const std::vector<xcb_window_t>& answered,
                        std::chrono::steady_clock::time_point now);

    X11Connection& conn_;
    WindowCache& cache_;
    std::function<Point()> mainOrigin_;
    std::function<std::chrono::milliseconds()> answerTimeout_;
    std::chrono::milliseconds batchTimeout_{};
    std::map<xcb_window_t, PendingWrite> pending_;
    std::map<xcb_window_t, InFlight> inFlight_;
    std::uint64_t waitedOut_ = 0;
};

}  // namespace gridmoor::x11
