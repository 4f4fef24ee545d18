// Notifications: X events turned into activations, launches, screen changes, hotkey presses and
// the loss of the connection, delivered later from the Qt event loop.
#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/x11/ScreenReader.h"

namespace gridmoor::x11 {

class AppIdentity;
class FocusStack;
class FrameWriter;
class HotKeyGrabber;
class WindowCache;
class X11Connection;

// Each registration replaces the callback before it. Notifications go out as posted events:
// the loop then runs them even when it was about to sleep, and nothing of ours is on the stack
// when a callback calls back in. Without a QCoreApplication they are not delivered.
class Notifications {
  public:
    struct Parts {
        X11Connection& conn;
        WindowCache& cache;
        AppIdentity& identity;
        FocusStack& focus;
        FrameWriter& frames;
        HotKeyGrabber& hotKeys;
        MonitorCache& monitors;
    };
    Notifications(Parts parts, std::function<void(std::string_view)> log);

    WindowSystem::AppCallback appActivated, appLaunched;
    std::function<void()> screensChanged;
    std::function<void(std::uint32_t)> hotKeyPressed;
    std::function<void()> connectionLost;

    // Every event and asynchronous error of the connection.
    void handleEvent(xcb_generic_event_t* event);
    // After a run of events: the root changes they reported, looked at once.
    void afterEvents();
    // When the Qt event loop has drained the connection and is about to go on.
    void afterEventLoopDrain();
    // Logs the loss once and tells the callback once.
    void lost();

  private:
    void queue(std::function<void()> notification);
    void post();
    void deliverQueued();
    void activeWindowChanged();
    void clientListChanged();
    void monitorsMayHaveChanged();

    Parts p_;
    std::function<void(std::string_view)> log_;
    std::vector<xcb_window_t> clientList_;
    std::vector<Monitor> lastMonitors_;
    // Root changes seen in events, looked at once after the run of events that reported them.
    bool activeChanged_ = false, clientsChanged_ = false, monitorsChanged_ = false;
    bool lost_ = false;
    std::vector<std::function<void()>> queued_;
    QObject postTarget_;
    bool deliveryPosted_ = false;
};

}  // namespace gridmoor::x11
