// A private headless GNOME Shell for tests.
#include "support/GnomeSession.h"

#include "support/Processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace gridmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* gridmoorUuid = "gridmoor@brackwen.org";

// Starts a bus daemon and gives its address, or nothing.
std::optional<std::string> startBus(const std::vector<std::string>& env, const std::string& log,
                                    pid_t* pid) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    *pid = startProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, log,
                        out[1]);
    ::close(out[1]);
    auto address =
        *pid > 0 ? readLine(out[0], std::chrono::steady_clock::now() + 10s) : std::nullopt;
    ::close(out[0]);
    return address;
}

// The display and authority file of the Xwayland the shell started: its child of that name.
std::optional<std::pair<std::string, std::string>> xwaylandOf(pid_t shell) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(Xwayland)") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != shell) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            args.push_back(arg);
        std::string display, auth;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i].starts_with(":")) display = args[i];
            if (args[i] == "-auth" && i + 1 < args.size()) auth = args[i + 1];
        }
        if (!display.empty()) return std::make_pair(display, auth);
    }
    return std::nullopt;
}

std::string list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", '" : "'") + items[i] + "'";
    return text + "]";
}

}  // namespace

GnomeSession::GnomeSession(GnomeSessionOptions options) {
    char pattern[] = "/tmp/gridmoor-gnome-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a session folder";
        return;
    }
    home_ = pattern;
    for (const char* sub : {"runtime", "config", "data", "cache"})
        fs::create_directories(home_ + "/" + sub);
    ::chmod((home_ + "/runtime").c_str(), 0700);
    if (!fs::exists("/usr/bin/gnome-shell")) {
        error_ = "gnome-shell is not installed (scripts/setup installs it)";
        return;
    }
    // Gridmoor's extension, installed for this session's user as a package would for everyone.
    std::error_code failed;
    const fs::path extensions = home_ + "/data/gnome-shell/extensions";
    fs::create_directories(extensions / gridmoorUuid);
    fs::copy(GRIDMOOR_SHELL_EXTENSION, extensions / gridmoorUuid, fs::copy_options::recursive,
             failed);
    if (failed) {
        error_ = "cannot install the extension: " + failed.message();
        return;
    }
    // The warning the shell shows once to a user of an unlocked session.
    std::ofstream(home_ + "/data/gnome-shell/lock-warning-shown");
    // Xwayland puts its socket there; mutter aborts where the folder is not world-writable.
    if (!fs::exists("/tmp/.X11-unix")) ::mkdir("/tmp/.X11-unix", 01777);
    ::chmod("/tmp/.X11-unix", 01777);
    const std::string log = home_ + "/shell.log";

    // Where /run/systemd/seats exists the shell wants a system bus; an empty one will do.
    const auto systemBus = startBus(environment({}), log, &systemDbus_);
    const auto bus = systemBus ? startBus(environment({}), log, &dbus_) : std::nullopt;
    if (!bus) {
        error_ = "the D-Bus daemons did not start";
        return;
    }
    systemBus_ = *systemBus;
    bus_ = *bus;
    // Settings the shell reads at start: the extensions to run, no animations, no locking.
    const std::vector<std::vector<std::string>> settings{
        {"org.gnome.shell", "enabled-extensions", list(options.enabled)},
        {"org.gnome.desktop.interface", "enable-animations", "false"},
        {"org.gnome.desktop.session", "idle-delay", "uint32 0"},
        {"org.gnome.desktop.screensaver", "lock-enabled", "false"},
    };
    for (const auto& s : settings) {
        if (!run({"gsettings", "set", s[0], s[1], s[2]})) {
            error_ = "gsettings could not set " + s[0] + " " + s[1];
            return;
        }
    }
    wayland_ = "gridmoor-gnome-" + std::to_string(::getpid());
    std::vector<std::string> argv{"gnome-shell", "--headless", "--wayland", "--wayland-display",
                                  wayland_};
    for (const std::string& m : options.monitors) {
        argv.push_back("--virtual-monitor");
        argv.push_back(m);
    }
    std::string callers;
    for (const std::string& c : options.callers)
        callers += (callers.empty() ? "" : ",") + c;
    shell_ =
        startProcess(argv,
                     environment({"GRIDMOOR_SHELL_TEST=1", "GRIDMOOR_SHELL_TEST_CALLERS=" + callers,
                                  "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_}),
                     log);
    if (shell_ <= 0) {
        error_ = "gnome-shell did not start";
        return;
    }
    // Ready once the shell owns its name and has run its extensions (Gridmoor's takes its name
    // when it is switched on); under load that takes seconds.
    const bool gridmoorOn = std::find(options.enabled.begin(), options.enabled.end(),
                                      gridmoorUuid) != options.enabled.end();
    const auto ready = run({"gdbus", "wait", "--session", "--timeout", "120",
                            gridmoorOn ? "org.gridmoor.Shell" : "org.gnome.Shell"},
                           125s);
    if (!ready) {
        error_ = "GNOME Shell did not start (see " + log + ")";
        return;
    }
    const auto xwayland = xwaylandOf(shell_);
    if (!xwayland) {
        error_ = "GNOME Shell started no Xwayland (see " + log + ")";
        return;
    }
    x11_ = xwayland->first;
    xauthority_ = xwayland->second;
}

GnomeSession::~GnomeSession() {
    for (pid_t pid : children_)
        endProcess(pid);
    endProcess(shell_);
    endProcess(dbus_);
    endProcess(systemDbus_);
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
}

std::vector<std::string> GnomeSession::environment(const std::vector<std::string>& more) const {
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
    if (!x11_.empty()) {
        env.push_back("WAYLAND_DISPLAY=" + wayland_);
        env.push_back("DISPLAY=" + x11_);
        env.push_back("XAUTHORITY=" + xauthority_);
        env.push_back("XDG_SESSION_TYPE=wayland");
        env.push_back("XDG_CURRENT_DESKTOP=GNOME");
    }
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

void GnomeSession::exportEnvironment() const {
    for (const std::string& entry : environment({})) {
        const auto eq = entry.find('=');
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

pid_t GnomeSession::spawn(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
    const pid_t pid = startProcess(argv, environment(env), home_ + "/clients.log");
    if (pid > 0) children_.push_back(pid);
    return pid;
}

std::optional<pid_t> GnomeSession::launchGtkWindows(const std::string& title, int count,
                                                    const std::vector<std::string>& more) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> argv{"/usr/bin/python3", GRIDMOOR_GTK_WINDOWS, "--title", title,
                                  "--count",          std::to_string(count)};
    argv.insert(argv.end(), more.begin(), more.end());
    const pid_t pid =
        startProcess(argv, environment({"GDK_BACKEND=wayland"}), home_ + "/clients.log", out[1]);
    ::close(out[1]);
    if (pid <= 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    children_.push_back(pid);
    const auto line = readLine(out[0], std::chrono::steady_clock::now() + 30s);
    ::close(out[0]);
    if (!line || *line != "shown") return std::nullopt;
    return pid;
}

void GnomeSession::stop(pid_t pid) {
    std::erase(children_, pid);
    endProcess(pid);
}

void GnomeSession::stopShell() {
    endProcess(shell_);
    shell_ = 0;
}

std::optional<std::string> GnomeSession::run(const std::vector<std::string>& argv,
                                             std::chrono::milliseconds timeout) {
    return runForOutput(argv, environment({}), home_ + "/clients.log", timeout);
}

}  // namespace gridmoor::testing
