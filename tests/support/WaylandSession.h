// What the tests' private Wayland desktop sessions share: fresh folders and runtime folder,
// the session's environment, a bus of their own, and the programs started into them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gridmoor::testing {

using namespace std::chrono_literals;

class WaylandSession {
  public:
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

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
    void stop(pid_t pid);
    // Runs a command with the session's environment, `env` added, and gives its standard output;
    // nothing when it failed or overran.
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = 10s,
                                   const std::vector<std::string>& env = {});
    // The session's environment ("NAME=value"), with `more` added.
    std::vector<std::string> environment(const std::vector<std::string>& more) const;

  protected:
    // `desktop` is what the session announces in XDG_CURRENT_DESKTOP once its displays are up.
    explicit WaylandSession(std::string desktop) : desktop_(std::move(desktop)) {}
    // Removes the session's folders; the derived session ends its compositor first, after
    // `endPrograms`.
    ~WaylandSession();
    // Makes the session's folders under a fresh /tmp/<prefix>XXXXXX; false, with the error set,
    // when it cannot.
    bool makeHome(const std::string& prefix);
    // Starts a bus daemon whose output goes to `log`: its address, or nothing.
    std::optional<std::string> startBus(const std::string& log, pid_t* pid);
    // Ends everything `spawn` started that is still running.
    void endPrograms();
    // A program started otherwise, ended with the others.
    void adopt(pid_t pid) { children_.push_back(pid); }

    std::string error_;
    std::string home_;
    std::string wayland_;
    std::string x11_;
    std::string xauthority_;  // empty where the X display needs none
    std::string bus_;

  private:
    std::string desktop_;
    std::vector<pid_t> children_;
};

}  // namespace gridmoor::testing
