// Application identity: which process a window belongs to, which desktop entry names that
// program, and which applications run, windows or not.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/WindowSystem.h"
#include "platform/x11/WindowCache.h"

namespace gridmoor::x11 {

// Applications are the processes behind the windows of _NET_CLIENT_LIST: _NET_WM_PID when
// WM_CLIENT_MACHINE is this host, else the X-Resource extension's client pid, else the client
// leader under the negative pid -(leader & 0x7fffffff). An application is regular while it has
// a listed standard window without SKIP_TASKBAR (a minimized one counts, as it does for a dock),
// else an accessory; this process itself is always an accessory. None is ever hidden. Its bundle
// identifier is the id of the desktop entry that names it (see `matchEntry`), else its WM_CLASS
// class, else its instance.
//
// A process that had windows stays a running application after it closed them all, for as long
// as it lives: a local process while its pid does, a process without one while its client
// leader window exists (the toolkits keep that window for the life of the connection).
class AppIdentity {
  public:
    AppIdentity(X11Connection& conn, WindowCache& cache);

    Pid pidOf(xcb_window_t window, const WindowIdentity& identity) const;
    std::optional<Pid> pidOfWindow(xcb_window_t window);
    // The application of a process from its windows, remembered for when it has none.
    RunningApp describe(Pid pid, const std::vector<xcb_window_t>& windows);
    bool alive(Pid pid);

    // Every running application: those with listed windows in client-list order, then the
    // ones that closed all their windows but still run.
    std::vector<RunningApp> runningApps(const RootState& root);
    // A desktop entry by id; else, for as long as it runs, an application named by its class.
    std::optional<InstalledApp> installedApp(std::string_view bundleId, const RootState& root);
    // The applications of the desktop entries, by entry id.
    std::vector<std::pair<std::string, InstalledApp>> installedApps();

    // Whether the process has a description to list it by once its windows are gone.
    bool remembers(Pid pid) const { return remembered_.contains(pid); }
    // Marks a process as seen; true the first time, which makes it a launch.
    bool firstSeen(Pid pid);
    // Forgets the processes that have no window in `withWindows` and no longer run.
    void forgetEnded(const std::set<Pid>& withWindows);

  private:
    X11Connection& conn_;
    WindowCache& cache_;
    DesktopEntries desktopEntries_;
    std::string hostName_;
    // Processes seen with windows, for telling launches; this process counts from the start.
    std::set<Pid> seen_;
    // The last description of every application described, for when it has no windows.
    std::map<Pid, RunningApp> remembered_;
};

}  // namespace gridmoor::x11
