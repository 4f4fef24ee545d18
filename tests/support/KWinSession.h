// A private headless KWin for tests: its own D-Bus session, Wayland display and Xwayland, with
// real clients started into it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/WaylandSession.h"

namespace gridmoor::testing {

struct KWinSessionOptions {
    int width = 1440;
    int height = 900;
    int outputs = 1;
};

// Starts a D-Bus daemon and `kwin_wayland --virtual` with Xwayland in fresh XDG folders, HOME and
// runtime folder, and waits until KWin answers on the bus and Xwayland's display is up. A test
// program starts one and shares it among its tests. Everything it starts is ended with its
// process group when it is destroyed; KWin's output goes to home()/kwin.log.
class KWinSession : public WaylandSession {
  public:
    explicit KWinSession(KWinSessionOptions options = {});
    ~KWinSession();

    // The Wayland test client with `count` windows titled "<title> 1".., started and waited for
    // until it says its windows are shown.
    std::optional<pid_t> launchWaylandClient(const std::string& title, int count,
                                             const std::vector<std::string>& more = {});
    // Ends KWin alone, as when it crashes or the user logs out.
    void stopKWin();
    // Switches one of KWin's outputs ("Virtual-1") off or on through KWin's output management, as
    // the desktop's display settings do; false when KWin refused. Gridmoor learns of it later.
    bool switchOutput(const std::string& name, bool on);

  private:
    pid_t dbus_ = 0;
    pid_t kwin_ = 0;
};

}  // namespace gridmoor::testing
