// The window-system interface over X11: EWMH window managers, ICCCM clients and RandR monitors.
#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/ScreenReader.h"
#include "platform/x11/WindowFacts.h"

namespace gridmoor::x11 {

class X11Connection;
class HotKeyGrabber;

// Element ids: a window element is its X client window id; an application element is
// `applicationBit | (uint32_t)pid`. Applications are the processes behind the windows of
// _NET_CLIENT_LIST: _NET_WM_PID when WM_CLIENT_MACHINE is this host, else the X-Resource
// extension's client pid, else the client leader under the negative pid -(leader & 0x7fffffff).
// An application is regular while it has a listed standard window without SKIP_TASKBAR (a
// minimized one counts, as it does for a dock), else an accessory; none is ever hidden.
//
// Subroles: "AXStandardWindow" for NORMAL or untyped non-transient windows, "AXDialog" for
// DIALOG or untyped transients, "AXFloatingWindow" for UTILITY, TOOLBAR and MENU,
// "AXSystemFloatingWindow" for DOCK and DESKTOP, "AXUnknown" for the rest. The focused window of
// an application is its active window, else the one of its windows active last, else its
// topmost window on the current desktop.
//
// Reads come from a per-window cache of properties and frames that the X events keep coherent:
// every client window we have read has our PropertyChange and StructureNotify mask, and each
// public call first takes in the events that have arrived, after one round trip unless the call
// follows the previous exchange within 250 µs (so a burst of calls costs one). Frame writes are
// held back and sent together (the last position and size per window), at the next frame read,
// before a raise or an activation, when the Qt event loop is about to sleep, or on destruction; a
// frame read waits for the window manager's answer to every write sent (see
// `frameAnswerTimeout`). A maximized window is restored first; a write that would change nothing
// is not sent.
class X11WindowSystem final : public WindowSystem {
  public:
    static constexpr std::uint64_t applicationBit = 1ull << 40;
    // How long a frame read waits for the window manager to answer a write before it reports the
    // frame as it is: every tested manager answers within 15 ms. An answer counts as final when
    // the frame is the one asked for, or the one the window's size hints allow; a manager that
    // ignores the request or places the window elsewhere costs this much once per batch.
    static constexpr std::chrono::milliseconds frameAnswerTimeout{150};

    // Nothing when no X server answers on `display` (nullptr for $DISPLAY). Create it after the
    // QCoreApplication, whose event loop then takes its events; without one, every call takes
    // them in itself and waits with poll() on the connection.
    static std::unique_ptr<X11WindowSystem> connect(const char* display);
    // An unconnected instance answers every call with absent values and empty lists.
    explicit X11WindowSystem(const char* display);
    ~X11WindowSystem() override;

    bool connected();
    // Round trips to the X server since the connection was made, for measurements.
    std::uint64_t roundTrips() const;

    bool isTrusted() override;
    void requestTrust() override;

    Element applicationElement(Pid pid) override;
    // A no-op: the X server, not the application, answers every request made here, so an
    // application that hangs cannot stall a read; frame waits have their own bound.
    void setMessagingTimeout(Element app, double seconds) override;
    std::optional<AXValue> attribute(Element element, std::string_view name) override;
    void setAttribute(Element element, std::string_view name, const AXValue& value) override;
    void performAction(Element element, std::string_view name) override;

    Pid ownPid() override;
    std::vector<RunningApp> runningApps() override;
    std::optional<RunningApp> frontmostApp() override;
    std::vector<RunningApp> runningApps(std::string_view bundleId) override;
    std::optional<InstalledApp> installedApp(std::string_view bundleId) override;
    bool openURL(std::string_view url) override;

    // Notifications are delivered from the Qt event loop (never from inside another call of this
    // interface); without a QCoreApplication they are not delivered.
    void onAppActivated(AppCallback callback) override;
    void onAppLaunched(AppCallback callback) override;
    void onScreensChanged(std::function<void()> callback) override;

    std::vector<Screen> screens() override;

    int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) override;
    void unregisterHotKey(std::uint32_t id) override;
    void onHotKey(std::function<void(std::uint32_t id)> callback) override;

    void beep() override;
    void log(std::string_view line) override;

  private:
    struct CachedWindow {
        bool selected = false;
        std::optional<WindowProps> props;
        std::optional<WindowIdentity> identity;
        std::optional<WindowFrame> frame;
    };
    struct RootState {
        std::vector<xcb_window_t> clients;
        std::optional<std::uint32_t> currentDesktop;
        xcb_window_t active = XCB_WINDOW_NONE;
    };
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
        std::array<std::uint32_t, 4> extents{};  // the decorations the request was sized for
        bool resent = false;
    };

    bool begin();
    RootState readRoot();
    void ensureFacts(const std::vector<xcb_window_t>& windows, unsigned which);
    CachedWindow* cached(xcb_window_t window, unsigned which);
    void forget(xcb_window_t window);

    Pid pidOf(xcb_window_t window, const WindowIdentity& identity);
    std::optional<Pid> pidOfWindow(xcb_window_t window);
    RunningApp describeApp(Pid pid, const std::vector<xcb_window_t>& windows);
    bool processAlive(Pid pid) const;
    bool onCurrentDesktop(const WindowProps& props, std::optional<std::uint32_t> current) const;
    bool isStandard(const WindowProps& props) const;
    std::string subroleOf(const WindowProps& props) const;

    std::optional<std::vector<Element>> appWindows(Pid pid);
    std::optional<Element> focusedWindow(Pid pid);
    std::optional<xcb_window_t> topmost(const std::vector<xcb_window_t>& windows);
    // The children of the root that hold each window (the managers' frames), or None.
    std::vector<xcb_window_t> topLevels(const std::vector<xcb_window_t>& windows);

    const std::vector<Monitor>& monitors();
    Point mainOrigin();
    std::optional<Rect> frameOf(xcb_window_t window);
    void sendPendingWrites();
    // Sends the request and gives its sequence number.
    std::uint16_t sendMoveResize(xcb_window_t window, const Rect& target, const WindowFrame& frame);
    void unmaximize(const std::vector<xcb_window_t>& windows);
    void settleWrites();
    void settleAnswered(const std::vector<xcb_window_t>& answered,
                        std::chrono::steady_clock::time_point now);
    void activate(xcb_window_t window);

    void handleEvent(xcb_generic_event_t* event);
    void afterEventLoopDrain();
    void deliverQueued();
    void afterEvents();
    void activeWindowChanged();
    void clientListChanged();
    void monitorsMayHaveChanged();
    void queue(std::function<void()> notification);

    std::unique_ptr<X11Connection> conn_;
    std::chrono::steady_clock::time_point lastCall_{};
    std::unique_ptr<HotKeyGrabber> hotKeys_;
    DesktopEntries desktopEntries_;
    std::string hostName_;
    bool lossLogged_ = false;

    std::unordered_map<xcb_window_t, CachedWindow> cache_;
    std::optional<std::vector<Monitor>> monitors_;
    std::vector<Monitor> lastMonitors_;
    Size rootSize_;

    // Root changes seen in events, looked at once after the run of events that reported them.
    bool activeChanged_ = false, clientsChanged_ = false, monitorsChanged_ = false;

    std::vector<xcb_window_t> clientList_;
    std::set<Pid> knownApps_;
    std::deque<xcb_window_t> activeHistory_;  // most recent first
    std::optional<Pid> frontPid_;

    std::map<xcb_window_t, PendingWrite> pendingWrites_;
    std::map<xcb_window_t, InFlight> inFlight_;

    AppCallback appActivated_, appLaunched_;
    std::function<void()> screensChanged_;
    std::function<void(std::uint32_t)> hotKeyPressed_;
    std::vector<std::function<void()>> queued_;
    // Notifications go out as posted events: the loop then runs them even when it was about to
    // sleep, and nothing of ours is on the stack when a callback calls back in.
    QObject postTarget_;
    bool deliveryPosted_ = false;
};

}  // namespace gridmoor::x11
