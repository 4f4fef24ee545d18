// The cache of client-window and root facts, and the X events that make its entries stale.
#include "platform/x11/WindowCache.h"

#include <algorithm>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Errors.h"

namespace gridmoor::x11 {

// Keeps answers from the X server and drops them as events arrive, so repeated questions cost no
// round trip. The root, manager and reserved-space reads share one shape: return the kept value
// while the connection lives, else ask, and keep the answer only if the connection survived.
// Per-window facts go through ensure, which get calls first, while find only looks. The reserved
// space is worked out from the root state, so a changed client list or desktop drops both. Pending
// events must reach invalidate before a read, or the read may answer with an older state.
RootState WindowCache::readRoot() {
    if (root_ && conn_.alive()) return *root_;
    RootState state;
    if (!conn_.alive()) return state;
    xcb_ewmh_connection_t* e = conn_.ewmh();
    xcb_connection_t* c = conn_.xcb();
    const X11Connection::Batch batch(conn_);
    // Lengths count 32-bit units, so this takes up to 4096 window ids. All three requests go out
    // before the first reply is awaited, so they share one round trip.
    const auto list =
        xcb_get_property(c, 0, conn_.root(), e->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 4096);
    const auto desktop =
        xcb_get_property(c, 0, conn_.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1);
    const auto active =
        xcb_get_property(c, 0, conn_.root(), e->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    bool complete = true;
    if (auto r = conn_.get<xcb_get_property_reply_t>(list.sequence)) {
        // A root without the property still gives a reply, from which cardinals returns nothing:
        // the list is then empty yet counts as read. Only a missing reply clears `complete`.
        if (auto v = cardinals(r.get())) state.clients.assign(v->begin(), v->end());
    } else {
        complete = false;
    }
    if (auto r = conn_.get<xcb_get_property_reply_t>(desktop.sequence)) {
        if (auto v = cardinals(r.get()); v && !v->empty()) state.currentDesktop = (*v)[0];
    }
    if (auto r = conn_.get<xcb_get_property_reply_t>(active.sequence)) {
        if (auto v = cardinals(r.get()); v && !v->empty()) state.active = (*v)[0];
    }
    // A read that failed is not remembered: the next call tries again.
    if (complete && conn_.alive()) root_ = state;
    return state;
}

// Asks in two steps, since the second window is known only from the root's reply: first the root's
// check property, then that window's own copy of it together with its name. An answer of no
// manager is kept as well, so it is not asked for again until an event drops it.
ManagerState WindowCache::readManager() {
    if (manager_ && conn_.alive()) return *manager_;
    ManagerState state;
    if (!conn_.alive()) return state;
    xcb_ewmh_connection_t* e = conn_.ewmh();
    xcb_connection_t* c = conn_.xcb();
    const xcb_atom_t check = e->_NET_SUPPORTING_WM_CHECK;
    auto checkIn = [&](xcb_window_t w) {
        return xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1).sequence;
    };
    auto windowIn = [](const xcb_get_property_reply_t* reply) {
        auto v = cardinals(reply);
        return v && !v->empty() ? (*v)[0] : xcb_window_t{XCB_WINDOW_NONE};
    };
    auto fromRoot = conn_.get<xcb_get_property_reply_t>(checkIn(conn_.root()));
    if (!fromRoot) return state;
    const xcb_window_t named = windowIn(fromRoot.get());
    if (named != XCB_WINDOW_NONE) {
        // Selected before the reads, so a change or death after them reaches us. A client's
        // mask, in case the manager checks with a window the cache also watches; never the root's.
        if (named != conn_.root()) {
            const std::uint32_t mask = clientEventMask;
            xcb_change_window_attributes(c, named, XCB_CW_EVENT_MASK, &mask);
        }
        const X11Connection::Batch batch(conn_);
        const unsigned itself = checkIn(named);
        const unsigned name =
            xcb_get_property(c, 0, named, e->_NET_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256)
                .sequence;
        auto itselfReply = conn_.get<xcb_get_property_reply_t>(itself);
        auto nameReply = conn_.get<xcb_get_property_reply_t>(name);
        // A stale root value from a manager that died does not name itself.
        if (windowIn(itselfReply.get()) == named) {
            state.window = named;
            if (nameReply && nameReply->format == 8)
                state.name.assign(
                    static_cast<const char*>(xcb_get_property_value(nameReply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(nameReply.get())));
        }
    }
    if (conn_.alive()) manager_ = state;
    return state;
}

ReservedSpace WindowCache::readReserved() {
    if (reserved_ && conn_.alive()) return *reserved_;
    const RootState root = readRoot();
    ReservedSpace space = readReservedSpace(conn_, root.clients, root.currentDesktop);
    if (conn_.alive()) reserved_ = space;
    return space;
}

// Works out what each window lacks, then reads the union for every window that lacks something.
// With A holding props and B holding the frame, a call for both facts finds A without a frame and
// B without props; `missing` becomes both, and both are read for A and B.
void WindowCache::ensure(const std::vector<xcb_window_t>& windows, unsigned which) {
    std::vector<xcb_window_t> needed, select;
    unsigned missing = 0;
    for (xcb_window_t w : windows) {
        if (w == XCB_WINDOW_NONE || std::find(needed.begin(), needed.end(), w) != needed.end())
            continue;
        const auto it = cache_.find(w);
        unsigned lacks = which;
        if (it != cache_.end()) {
            if (it->second.props) lacks &= ~propsFacts;
            if (it->second.identity) lacks &= ~identityFacts;
            if (it->second.frame) lacks &= ~frameFacts;
        }
        if (lacks == 0) continue;
        needed.push_back(w);
        missing |= lacks;
        if (it == cache_.end() || !it->second.selected) select.push_back(w);
    }
    if (needed.empty() || !conn_.alive()) return;
    // One batch for all: reading a fact that is still cached costs nothing extra in time.
    const auto facts = readWindowFacts(conn_, needed, missing, select);
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (facts[i].gone) {
            forget(needed[i]);
            continue;
        }
        CachedWindow& entry = cache_[needed[i]];
        entry.selected = true;
        // A fact that was not asked for or could not be read comes back empty, and must not wipe
        // out one already held.
        if (facts[i].props) entry.props = facts[i].props;
        if (facts[i].identity) entry.identity = facts[i].identity;
        if (facts[i].frame) entry.frame = facts[i].frame;
    }
}

// The pointer leads into the map. It stays good while other entries are added, but not once this
// window is forgotten, which a later ensure, get or invalidate can do.
CachedWindow* WindowCache::get(xcb_window_t window, unsigned which) {
    ensure({window}, which);
    const auto it = cache_.find(window);
    if (it == cache_.end()) return nullptr;
    CachedWindow& entry = it->second;
    // ensure may have left a gap, for instance a frame whose geometry read failed while the window
    // lives; the caller then gets no entry rather than one without the facts it asked for.
    if (((which & propsFacts) && !entry.props) || ((which & identityFacts) && !entry.identity) ||
        ((which & frameFacts) && !entry.frame))
        return nullptr;
    return &entry;
}

CachedWindow* WindowCache::find(xcb_window_t window) {
    const auto it = cache_.find(window);
    return it == cache_.end() ? nullptr : &it->second;
}

void WindowCache::dropFrame(xcb_window_t window) {
    if (auto it = cache_.find(window); it != cache_.end()) it->second.frame.reset();
}

// The entry is erased first, so a listener that calls find gets nullptr. Listeners are told even
// when nothing was cached, since they may hold state of their own.
void WindowCache::forget(xcb_window_t window) {
    cache_.erase(window);
    for (const auto& listener : forgetListeners_)
        listener(window);
}

void WindowCache::invalidate(const xcb_generic_event_t* event) {
    // The top bit marks an event that a client sent with SendEvent. Without the mask, the
    // synthetic ConfigureNotify handled below would match no case.
    const std::uint8_t type = event->response_type & 0x7f;
    switch (type) {
        case 0: {
            // An asynchronous error of an unchecked request: expected when windows die under us.
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            if (!xerror::meansGone(error->error_code)) return;
            if (manager_ && error->resource_id == manager_->window) manager_.reset();
            forget(error->resource_id);
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const xcb_ewmh_connection_t* ewmh = conn_.ewmh();
            if (e->window == conn_.root()) {
                // The client list and the desktop outdate both the root state and the reserved
                // space, the active window only the first, the work area only the second.
                if (e->atom == ewmh->_NET_CLIENT_LIST || e->atom == ewmh->_NET_CURRENT_DESKTOP ||
                    e->atom == ewmh->_NET_ACTIVE_WINDOW)
                    root_.reset();
                if (e->atom == ewmh->_NET_SUPPORTING_WM_CHECK) manager_.reset();
                if (e->atom == ewmh->_NET_CLIENT_LIST || e->atom == ewmh->_NET_CURRENT_DESKTOP ||
                    e->atom == ewmh->_NET_WORKAREA)
                    reserved_.reset();
                return;
            }
            // Tested before the lookup in cache_, as a panel outside the client list can reserve
            // space without having an entry there.
            if (e->atom == ewmh->_NET_WM_STRUT_PARTIAL || e->atom == ewmh->_NET_WM_STRUT)
                reserved_.reset();
            // No return follows: the check window may also be a cached client, whose title has to
            // be dropped below.
            if (manager_ && e->window == manager_->window &&
                (e->atom == ewmh->_NET_SUPPORTING_WM_CHECK || e->atom == ewmh->_NET_WM_NAME))
                manager_.reset();
            const auto it = cache_.find(e->window);
            if (it == cache_.end()) return;
            const ExtraAtoms& extra = conn_.atoms();
            const xcb_atom_t a = e->atom;
            // Each atom must sit in the branch of the fact that readWindowFacts builds from it. A
            // property read there but absent here could stay stale until the window is forgotten.
            if (a == ewmh->_NET_WM_PID || a == XCB_ATOM_WM_CLIENT_MACHINE ||
                a == XCB_ATOM_WM_CLASS || a == extra.wmClientLeader ||
                a == extra.gtkApplicationId || a == extra.kdeDesktopFile ||
                a == extra.bamfDesktopFile)
                it->second.identity.reset();
            else if (a == ewmh->_NET_FRAME_EXTENTS || a == XCB_ATOM_WM_NORMAL_HINTS ||
                     a == extra.gtkFrameExtents)
                it->second.frame.reset();
            else if (a == ewmh->_NET_WM_WINDOW_TYPE || a == XCB_ATOM_WM_TRANSIENT_FOR ||
                     a == ewmh->_NET_WM_STATE || a == ewmh->_NET_WM_DESKTOP ||
                     a == ewmh->_NET_WM_NAME || a == XCB_ATOM_WM_NAME ||
                     a == ewmh->_NET_WM_STRUT_PARTIAL || a == ewmh->_NET_WM_STRUT)
                it->second.props.reset();
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CREATE_NOTIFY:
            // A child of the root appearing or going may be a panel that reserves space.
            reserved_.reset();
            return;
        case XCB_CONFIGURE_NOTIFY:
            // A client's own: ICCCM has the manager send one, synthetic when only the frame
            // moved, for every change of the client's place or size.
            dropFrame(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
            return;
        // A new parent can change the window's place on the root, and can move it into or out of
        // the root's children.
        case XCB_REPARENT_NOTIFY:
            reserved_.reset();
            dropFrame(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
            return;
        case XCB_GRAVITY_NOTIFY:
            dropFrame(reinterpret_cast<const xcb_gravity_notify_event_t*>(event)->window);
            return;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone =
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            if (manager_ && gone == manager_->window) manager_.reset();
            reserved_.reset();
            forget(gone);
            return;
        }
        default:
            return;
    }
}

}  // namespace gridmoor::x11
