// A private headless GNOME Shell for tests: its own D-Bus buses, Wayland display and Xwayland,
// Gridmoor's shell extension installed for its user, with real clients started into it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gridmoor::testing {

using namespace std::chrono_literals;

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
class GnomeSession {
  public:
    explicit GnomeSession(GnomeSessionOptions options = {});
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& home() const { return home_; }
    const std::string& waylandDisplay() const { return wayland_; }
    const std::string& x11Display() const { return x11_; }

    // Points this process at the session: the buses, both displays, HOME and the XDG folders.
    void exportEnvironment() const;
    // Starts a program in the session's environment (GTK and Qt on Wayland); it ends with the
    // session, or earlier with `stop`.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // The GTK 3 test program with `count` windows titled "<title> 1"..; started and waited for
    // until it says its windows are shown.
    std::optional<pid_t> launchGtkWindows(const std::string& title, int count,
                                          const std::vector<std::string>& more = {});
    void stop(pid_t pid);
    // Ends the shell alone, as when it crashes or the user logs out.
    void stopShell();

    // Runs a command with the session's environment and gives its standard output; nothing
    // when it failed or ran past the timeout.
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = 10s);

    // The session's environment ("NAME=value"), with `more` added.
    std::vector<std::string> environment(const std::vector<std::string>& more) const;

  private:
    std::string error_;
    std::string home_;
    std::string wayland_;
    std::string x11_;
    std::string xauthority_;
    std::string bus_;
    std::string systemBus_;
    pid_t systemDbus_ = 0;
    pid_t dbus_ = 0;
    pid_t shell_ = 0;
    std::vector<pid_t> children_;
};

}  // namespace gridmoor::testing
