// The window-system interface over X11: EWMH window managers, ICCCM clients and RandR monitors.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowSystem.h"

namespace gridmoor::x11 {

class AppIdentity;
class FocusStack;
class FrameWriter;
class HotKeyGrabber;
class MonitorCache;
class Notifications;
class WindowCache;
class X11Connection;

// The translation of the interface onto its parts: the window-fact cache (WindowCache),
// application identity (AppIdentity), focus and stacking (FocusStack), the frame writer
// (FrameWriter) and notifications (Notifications); their headers say how each behaves.
//
// Element ids: a window element is its X client window id; an application element is
// `applicationBit | (uint32_t)pid`.
//
// Reads come from the per-window cache that the X events keep coherent. Each public call first
// takes in the events that have arrived, after one round trip unless the call follows the
// previous exchange within 250 µs (so a burst of calls costs one). What no per-window event
// keeps current (the manager's check window, the screens' work areas) is read once per burst.
class X11WindowSystem final : public WindowSystem {
  public:
    static constexpr std::uint64_t applicationBit = 1ull << 40;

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
    // Frame writes whose answer was waited for until its deadline, for tests and measurements.
    std::uint64_t writesWaitedOut() const;

    bool isTrusted() override;
    void requestTrust() override;
    AccessProblem accessProblem() override;
    bool displayLost() override { return !connected(); }

    // By the name the manager announces (see `traitsOf`).
    bool managerTiles() override;

    Element applicationElement(Pid pid) override;
    // A no-op: the X server, not the application, answers every request made here, so an
    // application that hangs cannot stall a read; frame waits have their own bound.
    void setMessagingTimeout(Element app, double seconds) override;
    std::optional<AXValue> attribute(Element element, std::string_view name) override;
    // "AXMain" makes the window its application's main window (see `FocusStack::makeMain`).
    void setAttribute(Element element, std::string_view name, const AXValue& value) override;
    // From the window's WM_NORMAL_HINTS and decorations, as the frame writer judges a landing.
    Rect allowedFrame(Element window, const Rect& planned) override;
    void performAction(Element element, std::string_view name) override;

    Pid ownPid() override;
    std::vector<RunningApp> runningApps() override;
    std::optional<RunningApp> frontmostApp() override;
    std::vector<RunningApp> runningApps(std::string_view bundleId) override;
    std::optional<InstalledApp> installedApp(std::string_view bundleId) override;
    std::vector<std::pair<std::string, InstalledApp>> installedApps() override;
    bool openURL(std::string_view url) override;

    // Notifications are delivered from the Qt event loop (never from inside another call of this
    // interface); without a QCoreApplication they are not delivered.
    void onAppActivated(AppCallback callback) override;
    void onAppLaunched(AppCallback callback) override;
    void onScreensChanged(std::function<void()> callback) override;
    void onConnectionLost(std::function<void()> callback) override;

    std::vector<Screen> screens() override;

    int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) override;
    void unregisterHotKey(std::uint32_t id) override;
    void onHotKey(std::function<void(std::uint32_t id)> callback) override;

    void beep() override;

  protected:
    void writeLog(const std::string& line) override;

  private:
    bool begin();
    // The live manager's check window, or none.
    xcb_window_t managerWindow();
    // The name the live manager announces on its check window; empty when there is none.
    std::string managerName();
    std::optional<xcb_window_t> windowOf(Element element) const;
    std::optional<std::vector<Element>> appWindows(Pid pid);

    std::unique_ptr<X11Connection> conn_;
    std::chrono::steady_clock::time_point lastCall_{};
    // Counts bursts: begin() starts a new one with each round trip it makes.
    std::uint64_t burst_ = 1;
    template <class T>
    struct PerBurst {
        std::uint64_t burst = 0;
        T value{};
    };
    PerBurst<std::vector<Screen>> screens_;
    std::unique_ptr<WindowCache> cache_;
    std::unique_ptr<AppIdentity> identity_;
    std::unique_ptr<FocusStack> focus_;
    std::unique_ptr<MonitorCache> monitors_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<HotKeyGrabber> hotKeys_;
    std::unique_ptr<Notifications> notifications_;
};

}  // namespace gridmoor::x11
