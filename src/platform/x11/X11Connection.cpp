// The xcb connection of the window-system layer: atoms, replies, errors, waits and event dispatch.
#include "platform/x11/X11Connection.h"

#include <poll.h>
#include <signal.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstring>

namespace gridmoor::x11 {
namespace {

// Blocks for the reply when it has not been read in yet. A failed request gives XCB_ATOM_NONE, so
// one missing extra atom does not make open() fail.
xcb_atom_t intern(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Only sends the request; intern() collects the answer later. The 0 for only_if_exists makes the
// server create the atom when nobody has yet, so a valid id comes back either way.
xcb_intern_atom_cookie_t internRequest(xcb_connection_t* c, const char* name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const char* display) {
    // Writing to a server that died raises SIGPIPE, which would end the whole process; the loss
    // is handled through xcb's error state instead.
    struct sigaction current {};
    // Only the default action is replaced: a handler that the host program installed itself stays
    // in place.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // xcb_connect() reports failure through an error state on a connection object, not through
    // null, and that object has to be released with xcb_disconnect() as well.
    if (c == nullptr || xcb_connection_has_error(c)) {
        if (c != nullptr) xcb_disconnect(c);
        return nullptr;
    }
    // From here the object owns the connection, so each early return below disconnects through the
    // destructor.
    std::unique_ptr<X11Connection> conn(new X11Connection());
    conn->c_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display string names: for screen 1 the iterator moves once. When the
    // number is beyond the screens of the server, rem reaches 0 and the open fails.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0) return nullptr;
    conn->screen_ = it.data;
    conn->screenNumber_ = screenNumber;

    // Everything the start needs goes out in one batch.
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &conn->ewmh_);
    auto compound = internRequest(c, "COMPOUND_TEXT");
    auto leader = internRequest(c, "WM_CLIENT_LEADER");
    auto edid = internRequest(c, "EDID");
    auto gtkApplicationId = internRequest(c, "_GTK_APPLICATION_ID");
    auto kdeDesktopFile = internRequest(c, "_KDE_NET_WM_DESKTOP_FILE");
    auto bamfDesktopFile = internRequest(c, "BAMF_DESKTOP_FILE_HINT");
    auto gtkFrameExtents = internRequest(c, "_GTK_FRAME_EXTENTS");
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    auto randrVersion = xcb_randr_query_version(c, 1, 5);
    auto resVersion = xcb_res_query_version(c, 1, 2);
    // Counted by hand, as the replies below are collected straight from xcb and pass by the
    // counting in waitReply().
    conn->roundTrips_ = 1;

    // The destructor reads this flag to decide whether ewmh_ holds anything to wipe.
    conn->ewmhReady_ = xcb_ewmh_init_atoms_replies(&conn->ewmh_, ewmhCookies, nullptr) != 0;
    conn->atoms_.compoundText = intern(c, compound);
    conn->atoms_.wmClientLeader = intern(c, leader);
    conn->atoms_.edid = intern(c, edid);
    conn->atoms_.gtkApplicationId = intern(c, gtkApplicationId);
    conn->atoms_.kdeDesktopFile = intern(c, kdeDesktopFile);
    conn->atoms_.bamfDesktopFile = intern(c, bamfDesktopFile);
    conn->atoms_.gtkFrameExtents = intern(c, gtkFrameExtents);
    if (!conn->ewmhReady_) return nullptr;

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    Reply<xcb_randr_query_version_reply_t> rv(
        xcb_randr_query_version_reply(c, randrVersion, nullptr));
    // Version 1.5 or 2.0 passes, 1.4 does not; randrEventBase_ then stays -1 and hasRandr()
    // answers false. RandR event codes are offsets from first_event, which the server assigns, so
    // it has to be kept.
    if (randr != nullptr && randr->present && rv &&
        (rv->major_version > 1 || rv->minor_version >= 5)) {
        conn->randrEventBase_ = randr->first_event;
        xcb_randr_select_input(
            c, conn->root(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    Reply<xcb_res_query_version_reply_t> resv(xcb_res_query_version_reply(c, resVersion, nullptr));
    // Version 1.2 is the first that can name the process behind a client.
    conn->hasRes_ = res != nullptr && res->present && resv &&
                    (resv->server_major > 1 || resv->server_minor >= 2);
    // A connection that broke halfway shows up above only as null replies, which are tolerated
    // there, so it is caught here.
    if (xcb_connection_has_error(c)) return nullptr;
    return conn;
}

// Both Qt hooks go first: the lambdas they call use this object, and the notifier watches the
// descriptor that xcb_disconnect() closes.
X11Connection::~X11Connection() {
    QObject::disconnect(aboutToBlock_);
    notifier_.reset();
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (c_ != nullptr) xcb_disconnect(c_);
}

// Sets lost_ before anything else runs, so a nested call from the loss callback returns false at
// once and the callback cannot run a second time.
bool X11Connection::alive() {
    if (lost_) return false;
    if (xcb_connection_has_error(c_) == 0) return true;
    lost_ = true;
    // A dead socket stays readable for ever; the notifier would spin the event loop.
    detachFromEventLoop();
    if (onLost_) onLost_();
    return false;
}

// Returns memory the caller must free, which get() does by wrapping it in a Reply. Null means an X
// error or a lost connection; errorCode stays 0 for the latter.
void* X11Connection::waitReply(unsigned int sequence, std::uint8_t* errorCode) {
    if (errorCode != nullptr) *errorCode = 0;
    if (!alive()) return nullptr;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Zero means the answer is still outstanding. Otherwise it is already here, as a reply or as
    // an error, and taking it costs no round trip.
    if (xcb_poll_for_reply(c_, sequence, &reply, &error) == 0) {
        // Inside a Batch only the first wait counts: three waits there add 1 to roundTrips_, while
        // three waits outside one add 3.
        if (!inBatch_ || !batchCounted_) ++roundTrips_;
        batchCounted_ = inBatch_;
        reply = xcb_wait_for_reply(c_, sequence, &error);
        lastReply_ = std::chrono::steady_clock::now();
    }
    if (error != nullptr) {
        if (errorCode != nullptr) *errorCode = error->error_code;
        std::free(error);
    }
    // A null reply can also come from a broken connection, so this notices the loss and reports
    // it.
    if (reply == nullptr) alive();
    return reply;
}

// Meant for cookies of the `_checked` request variants, whose errors xcb holds back for this call
// instead of queueing them as events. A lost connection also gives 0, so a caller that must tell
// it from success asks alive().
std::uint8_t X11Connection::check(xcb_void_cookie_t cookie) {
    if (!alive()) return 0;
    if (!inBatch_ || !batchCounted_) ++roundTrips_;
    batchCounted_ = inBatch_;
    Reply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
    lastReply_ = std::chrono::steady_clock::now();
    return error ? error->error_code : 0;
}

void X11Connection::sync() {
    if (!alive()) return;
    // The server handles the requests of one client in order, so the answer to this cheap request
    // proves that the earlier ones are done.
    get<xcb_get_input_focus_reply_t>(xcb_get_input_focus(c_).sequence);
}

void X11Connection::flush() {
    if (alive()) xcb_flush(c_);
}

void X11Connection::drain() {
    if (!alive()) return;
    bool handled = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // The event is freed right after the handler returns, so a handler must copy what it wants
        // to keep.
        if (handler_) handler_(event);
        std::free(event);
        handled = true;
    }
    if (handled && drained_ && alive()) drained_();
    // The poll returns null for an empty queue and for a broken connection alike; this tells them
    // apart.
    alive();
}

void X11Connection::drainQueued() {
    if (!alive()) return;
    bool handled = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
        if (handler_) handler_(event);
        std::free(event);
        handled = true;
    }
    if (handled && drained_ && alive()) drained_();
}

bool X11Connection::waitForEvents(SteadyTime deadline) {
    if (!alive()) return false;
    // Without this, the request whose effect is awaited could sit in the output buffer while
    // poll() sleeps.
    xcb_flush(c_);
    // Events read into libxcb's queue by an earlier reply wait would never wake poll().
    if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(c_)) {
        if (handler_) handler_(queued);
        std::free(queued);
        drain();
        // drain() calls drained_ only for events it found itself, so the one handled above needs
        // this call. When drain() found more, drained_ runs twice.
        if (drained_ && alive()) drained_();
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast cuts towards zero: with 0.4 ms left the count is 0 and poll() waits 1 ms, while 3
    // ms past the deadline gives -3 and ends here.
    if (left.count() < 0) return false;
    pollfd pfd{xcb_get_file_descriptor(c_), POLLIN, 0};
    // Round up so a sub-millisecond remainder still waits instead of spinning.
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
    // An interrupted poll() returns -1 and is reported like a timeout, possibly before the
    // deadline.
    if (ready <= 0) return false;
    drain();
    return alive();
}

void X11Connection::attachToEventLoop(std::function<void()> afterDrain) {
    afterDrain_ = std::move(afterDrain);
    if (QCoreApplication::instance() == nullptr || lost_) return;
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { eventLoopDrain(); });
    // The notifier misses events that a reply wait already pulled into libxcb's queue.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // The notifier is the context object, so this connection also ends when the notifier is
        // destroyed.
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                         notifier_.get(), [this] { eventLoopDrain(); });
    }
}

void X11Connection::detachFromEventLoop() {
    QObject::disconnect(aboutToBlock_);
    if (!notifier_) return;
    notifier_->setEnabled(false);
    // The loss may be noticed inside the notifier's own slot, so let the event loop delete it.
    notifier_.release()->deleteLater();
}

// The flag keeps a handler that runs a nested event loop from entering again through aboutToBlock.
// afterDrain_ runs even when no event was found, hence each time the loop is about to sleep, so it
// has to be cheap.
void X11Connection::eventLoopDrain() {
    if (inEventLoopDrain_) return;
    inEventLoopDrain_ = true;
    drain();
    if (afterDrain_) afterDrain_();
    inEventLoopDrain_ = false;
}

}  // namespace gridmoor::x11
