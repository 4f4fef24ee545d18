// Notifications: X events turned into activations, launches, screen changes, hotkey presses and
// the loss of the connection, delivered later from the Qt event loop.
#include "platform/x11/Notifications.h"

#include <xcb/randr.h>

#include <QMetaObject>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/x11/AppIdentity.h"
#include "platform/x11/FocusStack.h"
#include "platform/x11/FrameWriter.h"
#include "platform/x11/HotKeyGrabber.h"
#include "platform/x11/WindowCache.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {

Notifications::Notifications(Parts parts, std::function<void(std::string_view)> log)
    : p_(parts), log_(std::move(log)) {
    // Start from the present state, so that only later changes notify.
    const RootState root = p_.cache.readRoot();
    clientList_ = root.clients;
    p_.cache.ensure(clientList_, identityFacts);
    std::map<Pid, std::vector<xcb_window_t>> windowsOf;
    for (xcb_window_t w : clientList_)
        if (auto pid = p_.identity.pidOfWindow(w)) windowsOf[*pid].push_back(w);
    // Described now, so that each is still listed after it closes its last window.
    for (const auto& [pid, windows] : windowsOf) {
        p_.identity.firstSeen(pid);
        p_.identity.describe(pid, windows);
    }
    lastMonitors_ = p_.monitors.monitors();
}

void Notifications::queue(std::function<void()> notification) {
    queued_.push_back(std::move(notification));
}

void Notifications::post() {
    if (queued_.empty() || deliveryPosted_) return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        &postTarget_, [this] { deliverQueued(); }, Qt::QueuedConnection);
}

void Notifications::afterEventLoopDrain() {
    // Writes that no read followed (animation frames) go out before the loop sleeps.
    if (p_.frames.holding()) p_.frames.sendPending();
    post();
}

void Notifications::deliverQueued() {
    deliveryPosted_ = false;
    while (!queued_.empty()) {
        auto batch = std::move(queued_);
        queued_.clear();
        for (auto& notify : batch)
            notify();
    }
}

void Notifications::lost() {
    if (std::exchange(lost_, true)) return;
    log_("Gridmoor: lost the connection to the X display");
    queue([this] {
        if (connectionLost) connectionLost();
    });
    // The connection no longer drains from the event loop, so nothing else would post it.
    post();
}

void Notifications::afterEvents() {
    // Launches first, so that an application that comes up active is known when it activates.
    if (std::exchange(clientsChanged_, false)) clientListChanged();
    if (std::exchange(activeChanged_, false)) activeWindowChanged();
    if (std::exchange(monitorsChanged_, false)) monitorsMayHaveChanged();
}

void Notifications::activeWindowChanged() {
    const RootState root = p_.cache.readRoot();
    const auto pid = p_.focus.activeChanged(root.active);
    if (!pid) return;
    std::vector<xcb_window_t> windows;
    p_.cache.ensure(root.clients, identityFacts);
    for (xcb_window_t w : root.clients)
        if (p_.identity.pidOfWindow(w) == pid) windows.push_back(w);
    if (windows.empty()) windows.push_back(root.active);
    const RunningApp app = p_.identity.describe(*pid, windows);
    queue([this, app] {
        if (appActivated) appActivated(app);
    });
}

void Notifications::clientListChanged() {
    const RootState root = p_.cache.readRoot();
    std::vector<xcb_window_t> added;
    for (xcb_window_t w : root.clients)
        if (std::find(clientList_.begin(), clientList_.end(), w) == clientList_.end())
            added.push_back(w);
    clientList_ = root.clients;
    p_.cache.ensure(root.clients, identityFacts);
    std::map<Pid, std::vector<xcb_window_t>> windowsOf;
    std::set<Pid> withWindows;
    for (xcb_window_t w : root.clients)
        if (auto pid = p_.identity.pidOfWindow(w)) {
            windowsOf[*pid].push_back(w);
            withWindows.insert(*pid);
        }
    // A process stays known while it runs, so windows it opens later are not launches.
    p_.identity.forgetEnded(withWindows);
    for (xcb_window_t w : added) {
        const auto pid = p_.identity.pidOfWindow(w);
        if (!pid || !p_.identity.firstSeen(*pid)) continue;
        const RunningApp app = p_.identity.describe(*pid, windowsOf[*pid]);
        queue([this, app] {
            if (appLaunched) appLaunched(app);
        });
    }
    // A process seen before that never was described (its first windows came and went between
    // two looks) needs a description before its windows are gone too.
    for (const auto& [pid, windows] : windowsOf)
        if (!p_.identity.remembers(pid)) p_.identity.describe(pid, windows);
}

void Notifications::monitorsMayHaveChanged() {
    p_.monitors.reset();
    const auto& now = p_.monitors.monitors();
    if (now == lastMonitors_) return;
    lastMonitors_ = now;
    queue([this] {
        if (screensChanged) screensChanged();
    });
}

void Notifications::handleEvent(xcb_generic_event_t* event) {
    p_.cache.invalidate(event);
    const std::uint8_t type = event->response_type & 0x7f;
    X11Connection& conn = p_.conn;
    if (conn.hasRandr() && (type == conn.randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == conn.randrEventBase() + XCB_RANDR_NOTIFY)) {
        monitorsChanged_ = true;
        return;
    }
    switch (type) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window != conn.root()) return;
            if (e->atom == conn.ewmh()->_NET_ACTIVE_WINDOW)
                activeChanged_ = true;
            else if (e->atom == conn.ewmh()->_NET_CLIENT_LIST)
                clientsChanged_ = true;
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->window == conn.root())
                monitorsChanged_ = true;  // `xrandr --setmonitor` reports itself only this way
            else
                p_.frames.configured(*e);
            return;
        }
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (auto id = p_.hotKeys.match(*e)) {
                queue([this, id = *id] {
                    if (hotKeyPressed) hotKeyPressed(id);
                });
            }
            return;
        }
        case XCB_MAPPING_NOTIFY:
            p_.hotKeys.mappingChanged(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return;
        default:
            return;
    }
}

}  // namespace gridmoor::x11
