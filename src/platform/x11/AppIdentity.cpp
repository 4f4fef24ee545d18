// Application identity: which process a window belongs to, which desktop entry names that
// program, and which applications run, windows or not.
#include "platform/x11/AppIdentity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/DesktopApps.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {
namespace {

// Names the process behind each window and keeps a picture of the applications still running after
// their windows are gone. `pidOf` turns cached window facts into a pid, `runningApps` groups the
// listed windows by that pid, and `describe` builds each application and stores it in
// `remembered_`. Applications without windows are then reported from that store for as long as
// `alive` holds. `seen_` separately records which processes have shown up before, and
// `forgetEnded` prunes both stores.
std::string localHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

AppIdentity::AppIdentity(X11Connection& conn, WindowCache& cache)
    : conn_(conn), cache_(cache), hostName_(localHostName()) {
    // This process runs already, whenever its first window shows.
    seen_.insert(static_cast<Pid>(::getpid()));
}

Pid AppIdentity::pidOf(xcb_window_t window, const WindowIdentity& id) const {
    // A pid set by the client means something only on its own machine, so an unknown local host
    // name (empty when `gethostname` fails) rules this source out.
    if (id.netPid && *id.netPid > 0 && *id.netPid <= INT32_MAX && !hostName_.empty() &&
        id.machine == hostName_)
        return static_cast<Pid>(*id.netPid);
    if (id.resPid && *id.resPid > 0 && *id.resPid <= INT32_MAX) return static_cast<Pid>(*id.resPid);
    // Windows that share a leader get the same pid, and a window without one stands for itself.
    // Leader 0x02400001 gives -37748737, which no real process can have.
    const xcb_window_t leader = id.leader != XCB_WINDOW_NONE ? id.leader : window;
    return -static_cast<Pid>(leader & 0x7fffffff);
}

std::optional<Pid> AppIdentity::pidOfWindow(xcb_window_t window) {
    CachedWindow* entry = cache_.get(window, identityFacts);
    if (entry == nullptr) return std::nullopt;
    return pidOf(window, *entry->identity);
}

bool AppIdentity::alive(Pid pid) {
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, under
    // another user.
    if (pid > 0) return ::kill(pid, 0) == 0 || errno == EPERM;
    if (pid == 0 || !conn_.alive()) return false;
    // X resource ids use at most 29 bits, so the leader comes back whole.
    const auto leader = static_cast<xcb_window_t>(-static_cast<std::int64_t>(pid));
    return conn_.get<xcb_get_window_attributes_reply_t>(
               xcb_get_window_attributes(conn_.xcb(), leader).sequence) != nullptr;
}

RunningApp AppIdentity::describe(Pid pid, const std::vector<xcb_window_t>& windows) {
    RunningApp app;
    app.pid = pid;
    app.policy = ActivationPolicy::accessory;
    cache_.ensure(windows, identityFacts | propsFacts);
    const WindowIdentity* identity = nullptr;
    for (xcb_window_t w : windows) {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr || !entry->identity) continue;
        // The first window with an identity is used until one with a class turns up, so a
        // classless helper window doesn't name the application.
        if (identity == nullptr || (identity->wmClass.empty() && !entry->identity->wmClass.empty()))
            identity = &*entry->identity;
        const auto& props = entry->props;
        // This process stays an accessory whatever windows it shows (its settings window, its
        // prompts), so that nothing that acts on regular applications ever moves them.
        if (props && isStandard(*props, *conn_.ewmh()) &&
            !props->hasState(conn_.ewmh()->_NET_WM_STATE_SKIP_TASKBAR) && pid != ::getpid())
            app.policy = ActivationPolicy::regular;
    }
    // Returning here leaves `remembered_` untouched, so an earlier description survives when no
    // window can be identified.
    if (identity == nullptr) return app;
    const ProgramHints hints{
        identity->wmClass,          identity->wmInstance,     executableOf(pid).filename().string(),
        identity->gtkApplicationId, identity->kdeDesktopFile, identity->bamfDesktopFile};
    if (auto entry = desktopEntries_.match(hints)) {
        app.bundleId = entry->id;
        app.localizedName = entry->name.empty() ? identity->wmClass : entry->name;
    } else {
        const std::string& name =
            identity->wmClass.empty() ? identity->wmInstance : identity->wmClass;
        if (!name.empty()) {
            app.bundleId = name;
            app.localizedName = name;
        }
    }
    remembered_[pid] = app;
    return app;
}

std::vector<RunningApp> AppIdentity::runningApps(const RootState& root) {
    std::vector<RunningApp> apps;
    cache_.ensure(root.clients, identityFacts | propsFacts);
    // The map sorts by pid, so `order` keeps the client-list order: windows of 40, 7, 40 give 40,
    // then 7.
    std::vector<Pid> order;
    std::map<Pid, std::vector<xcb_window_t>> windows;
    for (xcb_window_t w : root.clients) {
        const auto pid = pidOfWindow(w);
        if (!pid) continue;
        if (!windows.contains(*pid)) order.push_back(*pid);
        windows[*pid].push_back(w);
    }
    for (Pid pid : order)
        apps.push_back(describe(pid, windows[pid]));
    // Runs after `describe` has stored the applications with windows; those are already in the
    // result and only skipped here.
    for (auto it = remembered_.begin(); it != remembered_.end();) {
        if (windows.contains(it->first)) {
            ++it;
        } else if (alive(it->first)) {
            apps.push_back(it->second);
            ++it;
        } else {
            it = remembered_.erase(it);
        }
    }
    return apps;
}

std::optional<InstalledApp> AppIdentity::installedApp(std::string_view bundleId,
                                                      const RootState& root) {
    // The running list is built on every call, which also refreshes `remembered_`.
    return gridmoor::installedApp(desktopEntries_, bundleId, runningApps(root));
}

bool AppIdentity::firstSeen(Pid pid) {
    return seen_.insert(pid).second;
}

void AppIdentity::forgetEnded(const std::set<Pid>& withWindows) {
    // A pid dropped here counts as a launch if it is seen again. Processes with windows are kept
    // without asking `alive`.
    std::erase_if(seen_, [&](Pid pid) { return !withWindows.contains(pid) && !alive(pid); });
    std::erase_if(remembered_, [&](const auto& entry) {
        return !withWindows.contains(entry.first) && !alive(entry.first);
    });
}

std::vector<std::pair<std::string, InstalledApp>> AppIdentity::installedApps() {
    return gridmoor::installedApps(desktopEntries_);
}

}  // namespace gridmoor::x11
