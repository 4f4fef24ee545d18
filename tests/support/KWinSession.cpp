// A private headless KWin for tests.
#include "support/KWinSession.h"

#include "support/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace gridmoor::testing {
namespace {

namespace fs = std::filesystem;

}  // namespace

KWinSession::KWinSession(KWinSessionOptions options) : WaylandSession("KDE") {
    if (!makeHome("gridmoor-kwin-")) return;
    if (!fs::exists("/usr/bin/kwin_wayland")) {
        error_ = "kwin_wayland is not installed (scripts/setup installs it)";
        return;
    }
    // The installed binary carries a file capability that a container may not grant; a copy,
    // which has none, runs everywhere.
    std::error_code copied;
    fs::copy_file("/usr/bin/kwin_wayland", home_ + "/kwin_wayland", copied);
    if (copied) {
        error_ = "cannot copy kwin_wayland: " + copied.message();
        return;
    }
    // Xwayland puts its socket there and will not start without the folder.
    if (!fs::exists("/tmp/.X11-unix")) {
        ::mkdir("/tmp/.X11-unix", 01777);
        ::chmod("/tmp/.X11-unix", 01777);
    }
    const std::string log = home_ + "/kwin.log";

    auto address = startBus(log, &dbus_);
    if (!address) {
        error_ = "the D-Bus daemon did not start";
        return;
    }
    bus_ = *address;

    const std::string fifo = home_ + "/ready";
    ::mkfifo(fifo.c_str(), 0600);
    // Read and write, so that the pipe never reads as closed before KWin's child writes.
    const int ready = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string script = home_ + "/ready.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "echo \"$DISPLAY\" > '"
            << fifo
            << "'\n"
               "exec sleep 1000000\n";
    }
    ::chmod(script.c_str(), 0700);
    wayland_ = "gridmoor-test";
    std::vector<std::string> env = environment(
        {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"});
    // KWin's standard output carries what scripts print: into the log with the rest.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    kwin_ = startProcess(
        {home_ + "/kwin_wayland", "--virtual", "--width", std::to_string(options.width), "--height",
         std::to_string(options.height), "--output-count", std::to_string(options.outputs),
         "--socket", wayland_, "--no-lockscreen", "--xwayland", "--exit-with-session", script},
        env, log, logFd);
    ::close(logFd);
    const auto display =
        kwin_ > 0 ? readLine(ready, std::chrono::steady_clock::now() + 60s) : std::nullopt;
    ::close(ready);
    if (!display || display->empty()) {
        error_ = "KWin did not start (see " + log + ")";
        return;
    }
    x11_ = *display;
    // KWin is on the bus before it runs the session's command; its scripting too.
    const auto pong = run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                           "/Scripting", "org.freedesktop.DBus.Peer.Ping"});
    if (!pong) error_ = "KWin does not answer on its bus";
}

KWinSession::~KWinSession() {
    endPrograms();
    endProcess(kwin_);
    endProcess(dbus_);
}

std::optional<pid_t> KWinSession::launchWaylandClient(const std::string& title, int count,
                                                      const std::vector<std::string>& more) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    std::vector<std::string> argv{GRIDMOOR_WAYLAND_CLIENT, "--title", title, "--count",
                                  std::to_string(count)};
    argv.insert(argv.end(), more.begin(), more.end());
    const pid_t pid = startProcess(argv, environment({"QT_QPA_PLATFORM=wayland"}),
                                   home_ + "/clients.log", out[1]);
    ::close(out[1]);
    if (pid <= 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    adopt(pid);
    const auto line = readLine(out[0], std::chrono::steady_clock::now() + 20s);
    ::close(out[0]);
    if (!line || *line != "shown") return std::nullopt;
    return pid;
}

void KWinSession::stopKWin() {
    endProcess(kwin_);
    kwin_ = 0;
}

bool KWinSession::switchOutput(const std::string& name, bool on) {
    // The display settings' command-line tool, a Qt 5 program on Wayland.
    return run({"kscreen-doctor", "output." + name + (on ? ".enable" : ".disable")}, 10s,
               {"QT_QPA_PLATFORM=wayland"})
        .has_value();
}

}  // namespace gridmoor::testing
