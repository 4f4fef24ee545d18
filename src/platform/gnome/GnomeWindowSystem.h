// The window-system interface on GNOME Shell (Wayland), through Gridmoor's own shell extension
// and its D-Bus interface; no Wayland protocol is spoken here.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/HeldFrames.h"
#include "platform/WindowSystem.h"
#include "platform/gnome/ShellExtension.h"
#include "platform/gnome/ShellState.h"

namespace gridmoor::gnome {

class ShellSignals;

// Element ids: a window element is the shell's window id; an application element is
// `applicationBit | (uint32_t)pid` (the shell's ids stay far below that bit).
//
// Reads come from one state the extension gives, taken afresh in each turn of the event loop:
// within one action the windows are read once, and every action sees them as they are then.
// Writes are held until the next read or action and then go to the shell as one batch, which
// answers once every written window has landed (its frame is the one written, or its client
// chose a size of its own) or a deadline passed.
//
// Mapped to the nearest honest behaviour: the shell tells no size limits, so `allowedFrame`
// gives the planned frame and the read-back tells the rest; "AXRaise" raises without taking
// the focus, as the shell allows; "AXMain" activates the window only when its application is
// already in front (otherwise it is remembered as the window that application gives next).
class GnomeWindowSystem final : public WindowSystem {
  public:
    static constexpr std::uint64_t applicationBit = 1ull << 62;
    // Status of a hotkey that could not be grabbed for another reason than a clash.
    static constexpr int refused = -1;

    // Nothing, with `error` set, when GNOME Shell does not answer on the session bus. A shell
    // without Gridmoor's extension running still gives a window system, one without access
    // that says why. Create it after the QCoreApplication.
    static std::unique_ptr<GnomeWindowSystem> connect(QString* error);
    ~GnomeWindowSystem() override;

    // Whether GNOME Shell is on the session bus (to choose this backend).
    static bool shellAnswers();

    bool isTrusted() override;
    // Switches the extension on where the shell knows it and has it off.
    void requestTrust() override;
    // Which of the extension's states keeps windows out of reach, and what to do.
    AccessProblem accessProblem() override;
    bool displayLost() override { return lost_; }
    bool managerTiles() override { return false; }

    Element applicationElement(Pid pid) override;
    void setMessagingTimeout(Element, double) override {}
    std::optional<AXValue> attribute(Element element, std::string_view name) override;
    void setAttribute(Element element, std::string_view name, const AXValue& value) override;
    Rect allowedFrame(Element, const Rect& planned) override { return planned; }
    void performAction(Element element, std::string_view name) override;

    Pid ownPid() override;
    std::vector<RunningApp> runningApps() override;
    std::optional<RunningApp> frontmostApp() override;
    std::vector<RunningApp> runningApps(std::string_view bundleId) override;
    std::optional<InstalledApp> installedApp(std::string_view bundleId) override;
    std::vector<std::pair<std::string, InstalledApp>> installedApps() override;
    bool openURL(std::string_view url) override;

    void onAppActivated(AppCallback callback) override { appActivated_ = std::move(callback); }
    void onAppLaunched(AppCallback callback) override { appLaunched_ = std::move(callback); }
    void onScreensChanged(std::function<void()> callback) override {
        screensChanged_ = std::move(callback);
    }
    void onConnectionLost(std::function<void()> callback) override {
        connectionLost_ = std::move(callback);
    }
    // Called when the extension starts or stops answering.
    void onAccessChanged(std::function<void()> callback) { accessChanged_ = std::move(callback); }

    std::vector<Screen> screens() override;

    int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) override;
    void unregisterHotKey(std::uint32_t id) override;
    void onHotKey(std::function<void(std::uint32_t id)> callback) override {
        hotKey_ = std::move(callback);
    }

    void beep() override;

  protected:
    void writeLog(const std::string& line) override;

  private:
    friend class ShellSignals;
    explicit GnomeWindowSystem(QDBusConnection bus);
    // The state of this turn of the event loop, fetched when there is none; null without it.
    const ShellState* state();
    // Fetches the state now and tells what changed since the last notifications.
    void refresh();
    void extensionUp(bool up);
    void accelerator(std::uint32_t action);
    void lost();
    // Sends the held writes and waits for their outcome.
    void flush();
    QDBusMessage call(const QString& method, const QVariantList& args, int timeoutMs = 3000);
    const ShellWindow* windowOf(Element element);
    RunningApp describe(Pid pid, const ShellState& s);
    static bool listed(const ShellWindow& w);

    QDBusConnection bus_;
    ShellExtension extension_;
    std::unique_ptr<ShellSignals> signals_;  // owns the watchers, delivers on the main thread
    bool lost_ = false;
    bool up_ = false;
    std::optional<ShellState> state_;
    bool fresh_ = false;
    bool refreshQueued_ = false;
    // What the shell said changed since the last refresh.
    struct Said {
        bool focus = false;
        bool monitors = false;
    } said_;
    // What the notifications last told.
    bool known_ = false;
    std::set<Pid> knownPids_;
    std::uint64_t knownActive_ = 0;
    std::vector<ShellMonitor> knownMonitors_;
    HeldFrames held_;  // in the compositor's coordinates
    // The window each application gives as its main one when it is not in front.
    std::map<Pid, std::uint64_t> mainOf_;
    // Hotkey ids and the shell's action numbers for their grabs.
    std::map<std::uint32_t, std::uint32_t> grabs_;
    DesktopEntries desktopEntries_;
    AppCallback appActivated_, appLaunched_;
    std::function<void()> screensChanged_, connectionLost_, accessChanged_;
    std::function<void(std::uint32_t)> hotKey_;
};

}  // namespace gridmoor::gnome
