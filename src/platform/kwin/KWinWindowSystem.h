// The window-system interface on KDE Plasma's Wayland compositor, through Gridmoor's KWin script
// and the desktop's D-Bus services; no Wayland protocol is spoken here.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/HeldFrames.h"
#include "platform/WindowSystem.h"
#include "platform/kwin/KWinModel.h"

class QDBusServiceWatcher;

namespace gridmoor::kwin {

class GlobalShortcuts;
class KWinBridge;
class ScriptLoader;

// Element ids: a window element is the number the model gave its KWin window (never reused); an
// application element is `applicationBit | (uint32_t)pid`.
//
// Reads come from what the script last reported. Writes are held until the next read or action
// and then go to KWin as one batch; the read waits until every written window has answered
// (its frame is the one written, or the one its size limits allow, or the client chose another
// size) or a deadline passed.
//
// What KWin cannot do is mapped to the nearest honest behaviour: there is no raise without
// focus, so "AXRaise" activates the window, and "AXMain" activates it only when its application
// is already in front (otherwise it is remembered as the window that application gives next).
class KWinWindowSystem final : public WindowSystem {
  public:
    static constexpr std::uint64_t applicationBit = 1ull << 40;

    // Nothing, with `error` set, when KWin does not answer on the session bus or will not run
    // the script. Create it after the QCoreApplication.
    static std::unique_ptr<KWinWindowSystem> connect(QString* error);
    ~KWinWindowSystem() override;

    // Whether KWin is on the session bus (to choose this backend).
    static bool kwinAnswers();

    bool isTrusted() override;
    void requestTrust() override;
    AccessProblem accessProblem() override;
    bool displayLost() override;
    bool managerTiles() override { return false; }

    Element applicationElement(Pid pid) override;
    void setMessagingTimeout(Element, double) override {}
    std::optional<AXValue> attribute(Element element, std::string_view name) override;
    void setAttribute(Element element, std::string_view name, const AXValue& value) override;
    // From the minimum and maximum sizes the window declares.
    Rect allowedFrame(Element window, const Rect& planned) override;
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

    std::vector<Screen> screens() override;

    int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) override;
    void unregisterHotKey(std::uint32_t id) override;
    void onHotKey(std::function<void(std::uint32_t id)> callback) override;

    void beep() override;

  protected:
    void writeLog(const std::string& line) override;

  private:
    explicit KWinWindowSystem(QDBusConnection bus);
    void changed(const ModelChange& change);
    void lost();
    // Sends the held writes and waits for their outcome.
    void flush();
    void send(const QString& command);
    std::optional<KWinWindow> windowOf(Element element);
    RunningApp describe(Pid pid, const KWinModel::Snapshot& s);
    static bool listed(const KWinWindow& w);

    QDBusConnection bus_;
    KWinModel model_;
    std::unique_ptr<ScriptLoader> script_;
    std::unique_ptr<KWinBridge> bridge_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    std::unique_ptr<QObject> context_;  // owns the watchers, delivers on the main thread
    bool lost_ = false;
    std::uint64_t batch_ = 0;
    HeldFrames held_;  // in the compositor's coordinates
    // The window each application gives as its main one when it is not in front.
    std::map<Pid, std::string> mainOf_;
    DesktopEntries desktopEntries_;
    AppCallback appActivated_, appLaunched_;
    std::function<void()> screensChanged_, connectionLost_;
};

}  // namespace gridmoor::kwin
