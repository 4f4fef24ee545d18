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

namespace gridmoor::testing {
namespace {

namespace fs = std::filesystem;

// Serves both as the extension's folder name, which GNOME Shell expects to equal the uuid, and as
// the entry looked for in options.enabled.
constexpr const char* gridmoorUuid = "gridmoor@brackwen.org";

// The display and authority file of the Xwayland the shell started: its child of that name.
std::optional<std::pair<std::string, std::string>> xwaylandOf(pid_t shell) {
    // Scans the numeric folders of /proc, which are the processes. One that ends during the scan
    // leaves `line` empty and is skipped like any other that does not match.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or ')', so the fields
        // are counted from the last ')'. In "812 (Xwayland) S 790 ..." the text from close + 2 is
        // "S 790 ...", giving state S and parent 790.
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(Xwayland)") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        // Other sessions on the machine may run an Xwayland too; only this shell's own child
        // counts.
        if (parent != shell) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::vector<std::string> args;
        // The arguments in cmdline are separated by NUL bytes.
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            args.push_back(arg);
        std::string display, auth;
        // Starts after the program name. "Xwayland :1 -auth /tmp/a" gives display ":1" and
        // authority file "/tmp/a"; without -auth the file stays empty, and the display alone is
        // enough for a result.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i].starts_with(":")) display = args[i];
            if (args[i] == "-auth" && i + 1 < args.size()) auth = args[i + 1];
        }
        if (!display.empty()) return std::make_pair(display, auth);
    }
    return std::nullopt;
}

// Writes a string array as gsettings reads it: a and b become ['a', 'b'], no items become [].
// Items are not escaped, so they must not contain a single quote.
std::string list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", '" : "'") + items[i] + "'";
    return text + "]";
}

}  // namespace

// Each failed step returns early instead of throwing, which leaves a constructed object: its
// destructor still runs and ends whatever had been started by then.
GnomeSession::GnomeSession(GnomeSessionOptions options) : WaylandSession("GNOME") {
    if (!makeHome("gridmoor-gnome-")) return;
    if (!fs::exists("/usr/bin/gnome-shell")) {
        error_ = "gnome-shell is not installed (scripts/setup installs it)";
        return;
    }
    // Gridmoor's extension, installed for this session's user as a package would for everyone.
    std::error_code failed;
    const fs::path extensions = home_ + "/data/gnome-shell/extensions";
    // The folder has to exist before the copy, which then puts the extension's contents straight
    // into it. This also creates data/gnome-shell, where the marker file below goes.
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
    const auto systemBus = startBus(log, &systemDbus_);
    // The session bus is started only once the system bus is up, so the one check on `bus` covers
    // both addresses read below.
    const auto bus = systemBus ? startBus(log, &dbus_) : std::nullopt;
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
    // These have to be written before the shell is started further down, because it reads them as
    // it starts.
    for (const auto& s : settings) {
        if (!run({"gsettings", "set", s[0], s[1], s[2]})) {
            error_ = "gsettings could not set " + s[0] + " " + s[1];
            return;
        }
    }
    // The process id keeps the display names of test programs running at the same time apart.
    wayland_ = "gridmoor-gnome-" + std::to_string(::getpid());
    std::vector<std::string> argv{"gnome-shell", "--headless", "--wayland", "--wayland-display",
                                  wayland_};
    for (const std::string& m : options.monitors) {
        argv.push_back("--virtual-monitor");
        argv.push_back(m);
    }
    // Joined with commas and no spaces: a and b give "a,b", and no callers give an empty value.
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
    // The 125 s for the command are a little more than gdbus's own 120 s, so gdbus gets to give up
    // by itself first.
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

// Clients end before the shell they are connected to, and the shell before the buses it uses.
GnomeSession::~GnomeSession() {
    endPrograms();
    endProcess(shell_);
    endProcess(dbus_);
    endProcess(systemDbus_);
}

std::optional<pid_t> GnomeSession::launchGtkWindows(const std::string& title, int count,
                                                    const std::vector<std::string>& more) {
    int out[2];
    // Close-on-exec keeps the pipe's ends from leaking into other programs started meanwhile.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> argv{"/usr/bin/python3", GRIDMOOR_GTK_WINDOWS, "--title", title,
                                  "--count",          std::to_string(count)};
    argv.insert(argv.end(), more.begin(), more.end());
    // The client gets the write end. This process closes its own copy right after the start, so
    // that the pipe reaches its end if the client exits without reporting.
    const pid_t pid =
        startProcess(argv, environment({"GDK_BACKEND=wayland"}), home_ + "/clients.log", out[1]);
    ::close(out[1]);
    if (pid <= 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    // Adopted before the wait, so a client that never says "shown" is still known to the session,
    // although the caller gets nullopt.
    adopt(pid);
    const auto line = readLine(out[0], std::chrono::steady_clock::now() + 30s);
    ::close(out[0]);
    if (!line || *line != "shown") return std::nullopt;
    return pid;
}

void GnomeSession::stopShell() {
    endProcess(shell_);
    // Cleared so that the destructor does not pass on the id of an ended process, which the system
    // may have given to another by then.
    shell_ = 0;
}

}  // namespace gridmoor::testing
