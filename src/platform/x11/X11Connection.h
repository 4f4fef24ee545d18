// The xcb connection of the window-system layer: atoms, replies, errors, waits and event dispatch.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QMetaObject>

class QSocketNotifier;

namespace gridmoor::x11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using SteadyTime = std::chrono::steady_clock::time_point;

// Atoms that EWMH does not define.
struct ExtraAtoms {
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    xcb_atom_t wmClientLeader = XCB_ATOM_NONE;
    xcb_atom_t edid = XCB_ATOM_NONE;
    // The desktop file a window declares for itself.
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
    xcb_atom_t bamfDesktopFile = XCB_ATOM_NONE;
    // The shadow and resize border a client draws inside its own window, around what shows.
    xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
};

class X11Connection {
  public:
    // Connects to `display` (nullptr for $DISPLAY); nullptr when no server answers.
    static std::unique_ptr<X11Connection> open(const char* display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    const ExtraAtoms& atoms() const { return atoms_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    int screenNumber() const { return screenNumber_; }
    int randrEventBase() const { return randrEventBase_; }
    bool hasRandr() const { return randrEventBase_ >= 0; }
    bool hasRes() const { return hasRes_; }

    // False once the server is gone; `onLost` runs once, the first time that is noticed.
    bool alive();
    void onLost(std::function<void()> fn) { onLost_ = std::move(fn); }

    // The reply of a request, or nullptr when it failed; errors are consumed here. A wait for a
    // reply that has not arrived yet counts as one round trip.
    template <typename T>
    Reply<T> get(unsigned int sequence) {
        return Reply<T>(static_cast<T*>(waitReply(sequence)));
    }
    // Like `get`, but reports the X error code (0 when there was none).
    template <typename T>
    Reply<T> get(unsigned int sequence, std::uint8_t& errorCode) {
        return Reply<T>(static_cast<T*>(waitReply(sequence, &errorCode)));
    }
    // The error of a checked void request: 0 for success, else the X error code.
    std::uint8_t check(xcb_void_cookie_t cookie);
    // Waits for the server to have handled every request sent so far.
    void sync();
    void flush();
    std::uint64_t roundTrips() const { return roundTrips_; }
    // Marks the replies of one pipelined batch of requests, sent before the first reply is
    // awaited: waiting for them counts as one round trip, however libxcb reads them in.
    class Batch {
      public:
        explicit Batch(X11Connection& conn) : conn_(conn), outer_(conn.inBatch_) {
            conn_.inBatch_ = true;
            conn_.batchCounted_ = outer_ && conn_.batchCounted_;
        }
        ~Batch() { conn_.inBatch_ = outer_; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        X11Connection& conn_;
        bool outer_;
    };
    // When the last reply arrived that had to be waited for.
    SteadyTime lastReply() const { return lastReply_; }

    // Every event and every asynchronous error goes to this handler; `drained` runs after each
    // drain that handled at least one, so work that a run of events asks for is done once.
    void setEventHandler(std::function<void(xcb_generic_event_t*)> fn,
                         std::function<void()> drained = {}) {
        handler_ = std::move(fn);
        drained_ = std::move(drained);
    }
    // Hands every event already received to the handler, without blocking.
    void drain();
    // Like `drain`, but only what libxcb has already read, without a look at the socket.
    void drainQueued();
    // Blocks until the server sends something or `deadline` passes, then drains. False on timeout
    // or a lost connection.
    bool waitForEvents(SteadyTime deadline);

    // Drains from the Qt event loop of the calling thread, then calls `afterDrain`. Does nothing
    // when no QCoreApplication exists: synchronous callers then drain through their own calls.
    void attachToEventLoop(std::function<void()> afterDrain);

  private:
    X11Connection() = default;
    void* waitReply(unsigned int sequence, std::uint8_t* errorCode = nullptr);
    void eventLoopDrain();
    void detachFromEventLoop();

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    ExtraAtoms atoms_;
    int randrEventBase_ = -1;
    bool hasRes_ = false;
    bool lost_ = false;
    std::uint64_t roundTrips_ = 0;
    bool inBatch_ = false;
    bool batchCounted_ = false;
    SteadyTime lastReply_{};
    std::function<void()> onLost_;
    std::function<void(xcb_generic_event_t*)> handler_;
    std::function<void()> drained_;
    std::function<void()> afterDrain_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection aboutToBlock_;
    bool inEventLoopDrain_ = false;
};

}  // namespace gridmoor::x11
