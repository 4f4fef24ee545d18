// The frame writer: held frame writes, coalesced per window and sent together, the wait for the
// window manager's answer, and the judgement of when a frame has landed.
#include "platform/x11/FrameWriter.h"

#include <algorithm>
#include <cmath>

#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto unmaximizeTimeout = std::chrono::milliseconds(100);
// How long a maximized window's manager stays silent before its answer counts as complete.
constexpr auto maximizeQuiet = std::chrono::milliseconds(20);

bool sameRect(const Rect& a, const Rect& b) {
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y) &&
           std::lround(a.width) == std::lround(b.width) &&
           std::lround(a.height) == std::lround(b.height);
}

std::array<std::int32_t, 4> extentsOf(const WindowFrame& frame) {
    return {frame.left, frame.right, frame.top, frame.bottom};
}

}  // namespace

Rect roundEdges(const Rect& f) {
    // Halves round up everywhere, so a frame rounds alike wherever it lies.
    auto pixel = [](double v) { return std::floor(v + 0.5); };
    const double left = pixel(f.x), top = pixel(f.y);
    const double right = pixel(f.x + f.width), bottom = pixel(f.y + f.height);
    return Rect{left, top, right - left, bottom - top};
}

Landing judgeLanding(const FrameAnswer& a) {
    if (sameRect(a.frame.outer, a.target)) return Landing::landed;
    if (extentsOf(a.frame) != a.askedExtents && !a.resent) return Landing::resend;
    if (a.hints == nullptr) return Landing::askHints;
    WindowFrame f = a.frame;
    f.hints = *a.hints;
    if (!sameRect(f.outer, allowedFrame(f, a.target))) return Landing::waiting;
    const Size now = f.outer.size();
    if (a.sizeBefore && (std::lround(now.width) != std::lround(a.sizeBefore->width) ||
                         std::lround(now.height) != std::lround(a.sizeBefore->height)))
        return Landing::landed;
    if (!a.managerFrame) return Landing::askHints;
    return sameRect(*a.managerFrame, f.xFrame()) ? Landing::landed : Landing::waiting;
}

FrameWriter::FrameWriter(X11Connection& conn, WindowCache& cache, std::function<Point()> mainOrigin,
                         std::function<std::chrono::milliseconds()> answerTimeout)
    : conn_(conn),
      cache_(cache),
      mainOrigin_(std::move(mainOrigin)),
      answerTimeout_(std::move(answerTimeout)) {}

void FrameWriter::setPosition(xcb_window_t window, Point position) {
    pending_[window].position = position;
}

void FrameWriter::setSize(xcb_window_t window, Size size) {
    pending_[window].size = size;
}

void FrameWriter::forget(xcb_window_t window) {
    pending_.erase(window);
    inFlight_.erase(window);
}

std::optional<Rect> FrameWriter::frameOf(xcb_window_t window) {
    if (!pending_.empty() || !inFlight_.empty()) settle();
    CachedWindow* entry = cache_.get(window, frameFacts);
    if (entry == nullptr) return std::nullopt;
    return entry->frame->outer;
}

void FrameWriter::configured(const xcb_configure_notify_event_t& event) {
    // Only an event the server made after our request can be the manager's answer to it; a late
    // one about an earlier move is not.
    if (auto f = inFlight_.find(event.window);
        f != inFlight_.end() && madeAfter(event.sequence, f->second.sequence))
        f->second.answered = true;
}

void FrameWriter::unmaximize(const std::vector<xcb_window_t>& windows) {
    xcb_ewmh_connection_t* e = conn_.ewmh();
    for (xcb_window_t w : windows) {
        xcb_ewmh_request_change_wm_state(
            e, conn_.screenNumber(), w, XCB_EWMH_WM_STATE_REMOVE, e->_NET_WM_STATE_MAXIMIZED_VERT,
            e->_NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    // Some managers drop a move that arrives before the state change is done.
    const auto deadline = Clock::now() + unmaximizeTimeout;
    auto stillMaximized = [&] {
        for (xcb_window_t w : windows) {
            const CachedWindow* entry = cache_.find(w);
            if (entry == nullptr) continue;
            if (!entry->props) return true;  // changed, not yet looked at
            const auto& p = *entry->props;
            if (p.hasState(e->_NET_WM_STATE_MAXIMIZED_VERT) ||
                p.hasState(e->_NET_WM_STATE_MAXIMIZED_HORZ))
                return true;
        }
        return false;
    };
    while (conn_.alive()) {
        cache_.ensure(windows, propsFacts);
        if (!stillMaximized() || Clock::now() >= deadline) break;
        conn_.waitForEvents(deadline);
    }
    for (xcb_window_t w : windows)
        cache_.dropFrame(w);
}

void FrameWriter::maximize(xcb_window_t w) {
    settle();
    if (!conn_.alive() || cache_.get(w, frameFacts | propsFacts) == nullptr) return;
    xcb_ewmh_connection_t* e = conn_.ewmh();
    xcb_ewmh_request_change_wm_state(
        e, conn_.screenNumber(), w, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_MAXIMIZED_VERT,
        e->_NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    conn_.flush();
    // The state, the new frame and its decorations come as separate events, in any order: wait
    // for the state and a frame change, then until the manager falls quiet for a moment.
    const auto deadline = Clock::now() + answerTimeout_();
    std::optional<Clock::time_point> quietUntil;
    while (conn_.alive()) {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr) return;
        const bool moved = !entry->frame;
        const bool stated = entry->props &&
                            entry->props->hasState(e->_NET_WM_STATE_MAXIMIZED_VERT) &&
                            entry->props->hasState(e->_NET_WM_STATE_MAXIMIZED_HORZ);
        if (moved && stated && !quietUntil) quietUntil = Clock::now() + maximizeQuiet;
        const auto wakeUp = quietUntil ? std::min(*quietUntil, deadline) : deadline;
        if (Clock::now() >= wakeUp) break;
        if (conn_.waitForEvents(wakeUp) && quietUntil) quietUntil = Clock::now() + maximizeQuiet;
        cache_.ensure({w}, propsFacts);
    }
    cache_.ensure({w}, frameFacts | propsFacts);
}

void FrameWriter::sendPending() {
    if (pending_.empty() || !conn_.alive()) return;
    std::vector<xcb_window_t> windows;
    for (const auto& [w, write] : pending_)
        windows.push_back(w);
    cache_.ensure(windows, frameFacts | propsFacts);

    xcb_ewmh_connection_t* e = conn_.ewmh();
    std::vector<xcb_window_t> maximized;
    for (xcb_window_t w : windows) {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr || !entry->props) continue;
        if (entry->props->hasState(e->_NET_WM_STATE_MAXIMIZED_VERT) ||
            entry->props->hasState(e->_NET_WM_STATE_MAXIMIZED_HORZ))
            maximized.push_back(w);
    }
    if (!maximized.empty()) {
        unmaximize(maximized);
        cache_.ensure(windows, frameFacts | propsFacts);
    }

    const Point origin = mainOrigin_();
    batchTimeout_ = answerTimeout_();
    const auto now = Clock::now();
    auto writes = std::move(pending_);
    pending_.clear();
    for (const auto& [w, write] : writes) {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr || !entry->frame) continue;
        const WindowFrame& frame = *entry->frame;
        Rect planned = frame.outer;
        if (write.position) {
            planned.x = write.position->x + origin.x;
            planned.y = write.position->y + origin.y;
        }
        if (write.size) {
            planned.width = write.size->width;
            planned.height = write.size->height;
        }
        const Rect target = roundEdges(planned);
        // Managers answer a request that changes nothing with no event at all, and a window
        // already on the size its hints allow for the target would not change either. A window
        // still answering an earlier write may be about to leave its present frame, so it always
        // gets the request.
        if ((sameRect(target, frame.outer) || sameRect(allowedFrame(frame, target), frame.outer)) &&
            !inFlight_.contains(w))
            continue;
        const std::uint16_t sequence = sendMoveResize(w, target, frame);
        inFlight_[w] = InFlight{target, now + batchTimeout_, false, sequence, extentsOf(frame),
                                false,  frame.outer.size()};
    }
    conn_.flush();
}

std::uint16_t FrameWriter::sendMoveResize(xcb_window_t w, const Rect& target,
                                          const WindowFrame& frame) {
    // A size the window's own rules allow within the target is sent as it is: managers that
    // honour a width-to-height ratio differ in how they bring a size to it, some past the
    // target, yet all keep a size that already has it.
    const Rect allowed = allowedFrame(frame, target);
    const Rect& sent =
        allowed.width <= target.width && allowed.height <= target.height ? allowed : target;
    const double clientWidth = std::max(1.0, sent.width - frame.left - frame.right);
    const double clientHeight = std::max(1.0, sent.height - frame.top - frame.bottom);
    // NorthWest gravity: x, y place the manager's frame's corner, outside the client's margins;
    // width and height size the client.
    return xcb_ewmh_request_moveresize_window(
               conn_.ewmh(), conn_.screenNumber(), w, XCB_GRAVITY_NORTH_WEST,
               XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
               static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
                   XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
                   XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(target.x) -
                                          static_cast<std::int32_t>(frame.margins[0])),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(target.y) -
                                          static_cast<std::int32_t>(frame.margins[2])),
               static_cast<std::uint32_t>(clientWidth), static_cast<std::uint32_t>(clientHeight))
        .sequence;
}

void FrameWriter::settle() {
    sendPending();
    std::vector<xcb_window_t> batch;
    for (const auto& [w, flight] : inFlight_)
        batch.push_back(w);
    // One wait for all the answers, each window with its own deadline; frames are read when
    // every window still waited for has answered, so one batch covers them all.
    while (!inFlight_.empty() && conn_.alive()) {
        const auto now = Clock::now();
        waitedOut_ += std::erase_if(
            inFlight_, [&](const auto& entry) { return now >= entry.second.deadline; });
        const bool allAnswered =
            std::all_of(inFlight_.begin(), inFlight_.end(),
                        [](const auto& entry) { return entry.second.answered; });
        if (allAnswered) {
            std::vector<xcb_window_t> answered;
            for (const auto& [w, flight] : inFlight_)
                answered.push_back(w);
            if (!answered.empty()) settleAnswered(answered, now);
            continue;
        }
        auto wakeUp = Clock::time_point::max();
        for (const auto& [w, flight] : inFlight_)
            wakeUp = std::min(wakeUp, flight.deadline);
        conn_.waitForEvents(wakeUp);
    }
    // The callers read every frame they wrote next: fetch what later events made stale at once.
    cache_.ensure(batch, frameFacts);
}

void FrameWriter::settleAnswered(const std::vector<xcb_window_t>& answered, Clock::time_point now) {
    for (xcb_window_t w : answered) {
        inFlight_[w].answered = false;
        cache_.dropFrame(w);
    }
    cache_.ensure(answered, frameFacts);
    auto answerOf = [&](xcb_window_t w, const InFlight& f) -> std::optional<FrameAnswer> {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr || !entry->frame) return std::nullopt;
        return FrameAnswer{f.target,     f.extents,   f.resent, *entry->frame, &entry->frame->hints,
                           std::nullopt, f.sizeBefore};
    };
    std::vector<xcb_window_t> asked;
    for (xcb_window_t w : answered) {
        auto f = inFlight_.find(w);
        if (f == inFlight_.end()) continue;
        const auto answer = answerOf(w, f->second);
        // A window that is gone has nothing more to wait for.
        const Landing landing = answer ? judgeLanding(*answer) : Landing::landed;
        if (landing == Landing::landed) {
            inFlight_.erase(f);
        } else if (landing == Landing::resend) {
            f->second.sequence = sendMoveResize(w, f->second.target, answer->frame);
            conn_.flush();
            f->second.extents = extentsOf(answer->frame);
            f->second.resent = true;
            f->second.deadline = now + batchTimeout_;
        } else if (landing == Landing::askHints) {
            asked.push_back(w);
        }
    }
    if (asked.empty()) return;
    const std::vector<xcb_window_t> top = topLevels(conn_, asked);
    const X11Connection::Batch batch(conn_);
    std::vector<unsigned> cookies;  // the manager's frame
    for (std::size_t i = 0; i < asked.size(); ++i)
        cookies.push_back(
            top[i] == XCB_WINDOW_NONE ? 0 : xcb_get_geometry(conn_.xcb(), top[i]).sequence);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t w = asked[i];
        if (cookies[i] == 0) continue;
        auto geometry = conn_.get<xcb_get_geometry_reply_t>(cookies[i]);
        if (!geometry) continue;
        const auto f = inFlight_.find(w);
        if (f == inFlight_.end()) continue;
        auto answer = answerOf(w, f->second);
        if (!answer) continue;
        answer->managerFrame = Rect{double(geometry->x), double(geometry->y),
                                    double(geometry->width + 2 * geometry->border_width),
                                    double(geometry->height + 2 * geometry->border_width)};
        if (judgeLanding(*answer) == Landing::landed) inFlight_.erase(f);
    }
}

}  // namespace gridmoor::x11
