// What the tests' private Wayland desktop sessions share.
#include "support/WaylandSession.h"

#include "support/Processes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

// Holds what a desktop session needs around its compositor: a folder tree under /tmp, the
// environment that points programs into it, and the list of programs to end. makeHome has to
// succeed first, because the environment, the client log and the final removal build on home_. The
// environment is worked out anew from the current members at each call, so a program learns of the
// bus and displays only if they were set before it started.
extern char** environ;

namespace gridmoor::testing {

namespace fs = std::filesystem;

WaylandSession::~WaylandSession() {
    endPrograms();
    std::error_code ignored;
    // home_ stays empty when makeHome failed. The error code overload keeps a failed removal from
    // throwing out of the destructor.
    if (!home_.empty()) fs::remove_all(home_, ignored);
}

bool WaylandSession::makeHome(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp replaces the X's in place, so pattern is the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a session folder";
        return false;
    }
    home_ = pattern;
    for (const char* sub : {"runtime", "config", "data", "cache"})
        fs::create_directories(home_ + "/" + sub);
    ::chmod((home_ + "/runtime").c_str(), 0700);
    return true;
}

std::optional<std::string> WaylandSession::startBus(const std::string& log, pid_t* pid) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    *pid = startProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                        environment({}), log, out[1]);
    ::close(out[1]);
    // Our write end is closed by now, so a daemon that dies early brings end of file rather than a
    // wait of 10 s. It is not put in children_; the caller has to see to *pid.
    auto address =
        *pid > 0 ? readLine(out[0], std::chrono::steady_clock::now() + 10s) : std::nullopt;
    ::close(out[0]);
    return address;
}

void WaylandSession::endPrograms() {
    for (pid_t pid : children_)
        endProcess(pid);
    children_.clear();
}

std::vector<std::string> WaylandSession::environment(const std::vector<std::string>& more) const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" ||
            name == "DBUS_SYSTEM_BUS_ADDRESS" || name == "XAUTHORITY" || name == "HOME" ||
            name.starts_with("XDG_") || name == "QT_QPA_PLATFORM" || name == "GDK_BACKEND" ||
            name.starts_with("GRIDMOOR_SHELL_"))
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home_);
    env.push_back("XDG_RUNTIME_DIR=" + home_ + "/runtime");
    env.push_back("XDG_CONFIG_HOME=" + home_ + "/config");
    env.push_back("XDG_DATA_HOME=" + home_ + "/data");
    env.push_back("XDG_CACHE_HOME=" + home_ + "/cache");
    env.push_back("NO_AT_BRIDGE=1");
    env.push_back("QT_ACCESSIBILITY=0");
    if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    // Until x11_ is set, programs get no display variables at all.
    if (!x11_.empty()) {
        env.push_back("WAYLAND_DISPLAY=" + wayland_);
        env.push_back("DISPLAY=" + x11_);
        if (!xauthority_.empty()) env.push_back("XAUTHORITY=" + xauthority_);
        env.push_back("XDG_SESSION_TYPE=wayland");
        env.push_back("XDG_CURRENT_DESKTOP=" + desktop_);
    }
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

void WaylandSession::exportEnvironment() const {
    for (const std::string& entry : environment({})) {
        // Cuts at the first "=" only: "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/x" keeps the value
        // "unix:path=/tmp/x".
        const auto eq = entry.find('=');
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

pid_t WaylandSession::spawn(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env) {
    const pid_t pid = startProcess(argv, environment(env), home_ + "/clients.log");
    if (pid > 0) children_.push_back(pid);
    return pid;
}

void WaylandSession::stop(pid_t pid) {
    // Forgotten here so that endPrograms does not end the same number again, which the system may
    // have reused.
    std::erase(children_, pid);
    endProcess(pid);
}

std::optional<std::string> WaylandSession::run(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<std::string>& env) {
    return runForOutput(argv, environment(env), home_ + "/clients.log", timeout);
}

}  // namespace gridmoor::testing
