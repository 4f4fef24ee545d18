// A private headless GNOME Shell for tests: its own D-Bus buses, Wayland display and Xwayland,
// Gridmoor's shell extension installed for its user, with real clients started into it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/WaylandSession.h"

namespace gridmoor::testing {

struct GnomeSessionOptions {
    std::vector<std::string> monitors{"1440x900"};
    // Extensions switched on at start, by uuid; Gridmoor's is installed whatever this says.
    std::vector<std::string> enabled{"gridmoor@brackwen.org"};
    // Programs besides Gridmoor's own that the extension answers (test programs, by the file
    // name of their executable).
    std::vector<std::string> callers;
};

// Starts a system bus stand-in, a session bus and `gnome-shell --headless --wayland` with
// Xwayland in fresh XDG folders, HOME and runtime folder, and waits until the shell has
// started (and Gridmoor's extension answers, when it is switched on). A test program starts one
// and shares it among its tests. Everything it starts is ended with its process group when it
// is destroyed; the shell's output goes to home()/shell.log.
class GnomeSession : public WaylandSession {
  public:
    explicit GnomeSession(GnomeSessionOptions options = {});
    ~GnomeSession();

    // The GTK 3 test program with `count` windows titled "<title> 1"..; started and waited for
    // until it says its windows are shown.
    std::optional<pid_t> launchGtkWindows(const std::string& title, int count,
                                          const std::vector<std::string>& more = {});
    // Ends the shell alone, as when it crashes or the user logs out.
    void stopShell();

  private:
    std::string systemBus_;
    pid_t systemDbus_ = 0;
    pid_t dbus_ = 0;
    pid_t shell_ = 0;
};

}  // namespace gridmoor::testing
