// A private headless KWin for tests: its own D-Bus session, Wayland display and Xwayland, with
// real clients started into it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gridmoor::testing {

using namespace std::chrono_literals;

struct KWinSessionOptions {
    int width = 1440;
    int height = 900;
    int outputs = 1;
};

// Starts a D-Bus daemon and `kwin_wayland --virtual` with Xwayland in fresh XDG folders, HOME and
// runtime folder, and waits until KWin answers on the bus and Xwayland's display is up. A test
// program starts one and shares it among its tests. Everything it starts is ended with its
// process group when it is destroyed; KWin's output goes to home()/kwin.log.
class KWinSession {
  public:
    explicit KWinSession(KWinSessionOptions options = {});
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& home() const { return home_; }
    const std::string& waylandDisplay() const { return wayland_; }
    const std::string& x11Display() const { return x11_; }
    const std::string& busAddress() const { return bus_; }

    // Points this process at the session: the bus, both displays, HOME and the XDG folders.
    void exportEnvironment() const;
    // Starts a program in the session's environment (Qt and GTK on Wayland); it ends with the
    // session, or earlier with `stop`.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // The Wayland test client with `count` windows titled "<title> 1".., started and waited for
    // until it says its windows are shown.
    std::optional<pid_t> launchWaylandClient(const std::string& title, int count,
                                             const std::vector<std::string>& more = {});
    void stop(pid_t pid);
    // Ends KWin alone, as when it crashes or the user logs out.
    void stopKWin();

    // Runs a command with the session's environment, `env` added, and gives its standard output;
    // nothing when it failed or overran.
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = 10s,
                                   const std::vector<std::string>& env = {});
    // Switches one of KWin's outputs ("Virtual-1") off or on through KWin's output management, as
    // the desktop's display settings do; false when KWin refused. Gridmoor learns of it later.
    bool switchOutput(const std::string& name, bool on);

    // The session's environment ("NAME=value"), with `more` added.
    std::vector<std::string> environment(const std::vector<std::string>& more) const;

  private:
    std::string error_;
    std::string home_;
    std::string wayland_;
    std::string x11_;
    std::string bus_;
    pid_t dbus_ = 0;
    pid_t kwin_ = 0;
    std::vector<pid_t> children_;
};

}  // namespace gridmoor::testing
