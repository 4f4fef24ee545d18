// A desktop held in memory for exact tests: scripted applications, windows and screens, refusals,
// notifications fired on demand, and a log of every read, write and action.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowSystem.h"

namespace gridmoor {

struct SimWindow {
    Element element;
    Pid pid = 0;
    // Absent values make the attribute unreadable.
    std::optional<std::string> subrole = std::string(Attr::standardWindow);
    std::optional<bool> minimized = false;
    // Maximized; a written frame takes the window out of it, as managers do.
    bool maximized = false;
    std::optional<std::string> title;
    Rect frame;
    bool frameReadable = true;
    // When set, the frame can be read this many more times, then no more (a window that closes
    // part-way through an action).
    std::optional<int> frameReadsLeft;
    // Limits the window puts on writes: sizes are clamped, positions may be refused.
    std::optional<Size> minSize;
    std::optional<Size> maxSize;
    // The window's own size rules, which it announces (a terminal's character cells): the size
    // a write of `wanted` gives, before the limits above, and what `allowedFrame` tells.
    std::function<Size(Size wanted)> sizeRule;
    bool refusesPosition = false;
    bool refusesSize = false;
    // Replaces the default handling of a write when set (for windows with peculiar habits).
    std::function<void(SimWindow&, std::string_view name, const AXValue& value)> onWrite;
    bool closed = false;
};

struct SimApp {
    RunningApp info;
    std::vector<Element> windows;  // in the order the application lists them
    std::optional<Element> focused;
    // Absent: the attribute cannot be read.
    std::optional<bool> enhancedUserInterface;
    // The application does not answer: every read on its application element fails.
    bool timesOut = false;
    bool quit = false;
};

struct SimCall {
    enum class Kind { read, write, action };
    Kind kind;
    Element element;
    std::string name;
    std::optional<AXValue> value;  // what was written
};

class SimDesktop final : public WindowSystem {
  public:
    SimDesktop();

    // --- Scripting ---------------------------------------------------------------------------
    Pid addApp(std::optional<std::string> bundleId, std::optional<std::string> name = std::nullopt,
               ActivationPolicy policy = ActivationPolicy::regular);
    SimApp& app(Pid pid);
    // Adds a standard window at `frame` (window coordinates) to the end of the app's list.
    Element addWindow(Pid pid, const Rect& frame, std::optional<std::string> title = std::nullopt);
    SimWindow& window(Element element);
    // The window disappears: every later request about it fails.
    void closeWindow(Element element);
    // The application quits: it leaves the running list and its windows close.
    void quitApp(Pid pid);
    void setFocused(Pid pid, Element window);
    void setFrontmost(std::optional<Pid> pid);
    void setOwnPid(Pid pid) { ownPid_ = pid; }
    void setTrusted(bool trusted) { trusted_ = trusted; }
    // What `accessProblem` answers; by default what an X display without a manager gives.
    void setAccessProblem(AccessProblem problem) { accessProblem_ = std::move(problem); }
    // A desktop that grants access when asked (a shell that turns Gridmoor's extension on).
    void setTrustedOnRequest(bool grants) { trustedOnRequest_ = grants; }
    // A tiling window manager: `managerTiles()` answers true, and every window keeps its frame
    // whatever is written to it, as the manager puts it back in its tiling.
    void setManagerTiles(bool tiles) { managerTiles_ = tiles; }

    // Screens in window coordinates (origin at the top-left of the first screen added); the
    // first screen added is the main display.
    void addScreen(const std::string& id, const Rect& frame, std::optional<Rect> visible = {},
                   std::uint32_t vendor = 0, std::uint32_t model = 0, std::uint32_t serial = 0);
    void clearScreens();
    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }

    void addInstalledApp(const std::string& bundleId, InstalledApp app);
    // Combinations other clients hold: registering them fails with `hotKeyExists`.
    void holdHotKeyElsewhere(std::uint32_t keyCode, std::uint32_t mods);

    // --- Notifications -----------------------------------------------------------------------
    void fireActivated(Pid pid);
    void fireLaunched(Pid pid);
    void fireScreensChanged();
    // The display server goes away.
    void fireConnectionLost();
    // Presses the combination if registered; false when nothing is registered for it.
    bool pressHotKey(std::uint32_t keyCode, std::uint32_t mods);

    // --- Observation -------------------------------------------------------------------------
    const std::vector<SimCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    int reads(Element element, std::string_view name = {}) const;
    int writes(Element element, std::string_view name = {}) const;
    int actions(Element element, std::string_view name = {}) const;
    int beeps() const { return beeps_; }
    const std::vector<std::string>& logLines() const { return logLines_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    int trustRequests() const { return trustRequests_; }
    struct HotKey {
        std::uint32_t keyCode;
        std::uint32_t mods;
    };
    const std::map<std::uint32_t, HotKey>& hotKeys() const { return hotKeys_; }
    // A window's frame as the desktop holds it, readable or not, closed or not.
    Rect frame(Element element) { return window(element).frame; }

    // --- WindowSystem ------------------------------------------------------------------------
    bool isTrusted() override { return trusted_ && !displayLost_; }
    void requestTrust() override {
        ++trustRequests_;
        if (trustedOnRequest_) trusted_ = true;
    }
    AccessProblem accessProblem() override { return accessProblem_; }
    bool displayLost() override { return displayLost_; }
    bool managerTiles() override { return managerTiles_; }
    Element applicationElement(Pid pid) override;
    void setMessagingTimeout(Element app, double seconds) override;
    std::optional<AXValue> attribute(Element element, std::string_view name) override;
    void setAttribute(Element element, std::string_view name, const AXValue& value) override;
    Rect allowedFrame(Element window, const Rect& planned) override;
    void performAction(Element element, std::string_view name) override;
    Pid ownPid() override { return ownPid_; }
    std::vector<RunningApp> runningApps() override;
    std::optional<RunningApp> frontmostApp() override;
    std::vector<RunningApp> runningApps(std::string_view bundleId) override;
    std::optional<InstalledApp> installedApp(std::string_view bundleId) override;
    std::vector<std::pair<std::string, InstalledApp>> installedApps() override {
        return {installed_.begin(), installed_.end()};
    }
    bool openURL(std::string_view url) override;
    void onAppActivated(AppCallback callback) override;
    void onAppLaunched(AppCallback callback) override;
    void onScreensChanged(std::function<void()> callback) override;
    void onConnectionLost(std::function<void()> callback) override;
    std::vector<Screen> screens() override { return screens_; }
    int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) override;
    void unregisterHotKey(std::uint32_t id) override;
    void onHotKey(std::function<void(std::uint32_t id)> callback) override;
    void beep() override { ++beeps_; }

    // The window most recently raised, for checking raise order.
    const std::vector<Element>& raised() const { return raised_; }

  protected:
    void writeLog(const std::string& line) override { logLines_.push_back(line); }

  private:
    std::optional<AXValue> readWindow(SimWindow& w, std::string_view name);
    std::optional<AXValue> readApp(SimApp& a, std::string_view name);
    void writeWindow(SimWindow& w, std::string_view name, const AXValue& value);
    SimApp* appOfElement(Element element);
    SimWindow* liveWindow(Element element);
    int count(SimCall::Kind kind, Element element, std::string_view name) const;

    std::map<Pid, SimApp> apps_;
    std::vector<Pid> appOrder_;
    std::map<std::uint64_t, SimWindow> windows_;
    std::vector<Screen> screens_;
    std::map<std::string, InstalledApp> installed_;
    std::optional<Pid> frontmost_;
    Pid ownPid_ = 1;
    Pid nextPid_ = 100;
    std::uint64_t nextWindow_ = 1;
    bool trusted_ = true;
    bool trustedOnRequest_ = false;
    AccessProblem accessProblem_ = AccessProblem::noEwmhManager();
    bool managerTiles_ = false;
    std::vector<SimCall> calls_;
    int beeps_ = 0;
    int trustRequests_ = 0;
    std::vector<std::string> logLines_;
    bool displayLost_ = false;
    std::vector<std::string> openedURLs_;
    std::vector<Element> raised_;
    AppCallback activated_;
    AppCallback launched_;
    std::function<void()> screensChanged_;
    std::function<void()> connectionLost_;
    std::function<void(std::uint32_t)> hotKeyCallback_;
    std::map<std::uint32_t, HotKey> hotKeys_;
    std::vector<HotKey> heldElsewhere_;
};

}  // namespace gridmoor
