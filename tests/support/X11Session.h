// A private X server for tests: Xvfb, a window manager, real clients, and tools run against it.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace gridmoor::testing {

using namespace std::chrono_literals;

// The managers the tests run under. xfwm4, metacity and mutter each get a private D-Bus session;
// i3 tiles every window and runs with a minimal configuration (no bar, no wizard).
enum class WindowManager { none, openbox, fluxbox, icewm, xfwm4, metacity, mutter, i3, kwin };

// The manager's name, as tests name their cases.
const char* nameOf(WindowManager wm);

struct SessionOptions {
    WindowManager windowManager = WindowManager::openbox;
    int width = 1920;
    int height = 1080;
    // xfwm4 with its compositor, as its desktop runs it; then toolkits draw their own shadows.
    bool compositor = false;
};

// A client started by the session and its first managed window.
struct Client {
    pid_t pid = 0;
    xcb_window_t window = XCB_WINDOW_NONE;
};

struct RunResult {
    int exitCode = -1;   // -1 when it did not finish in time or could not start
    std::string output;  // standard output
};

// Starts Xvfb on a display it picks itself (-displayfd), with fresh XDG folders and HOME in a
// temporary folder, then the window manager, and waits until the manager has announced itself
// and manages a probe window. Everything it starts is ended by pid (with its process group) when
// it is destroyed; the children's standard error goes to home()/session.log. Check `ok()`.
//
//     X11Session session;                       // or SessionOptions{WindowManager::fluxbox}
//     auto term = session.launchXterm({"-T", "title"});
//     session.xdotool({"windowactivate", "--sync", std::to_string(term->window)});
//     session.waitUntil([&] { return session.activeWindow() == term->window; });
class X11Session {
  public:
    explicit X11Session(SessionOptions options = {});
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& home() const { return home_; }
    std::string dataHome() const { return home_ + "/data"; }
    std::string configHome() const { return home_ + "/config"; }
    std::string runtimeDir() const { return home_ + "/runtime"; }

    // Points this process at the session too: DISPLAY, HOME and the XDG folders.
    void exportEnvironment() const;

    // Starts a program in the session's environment; it is ended with the session.
    pid_t spawn(const std::vector<std::string>& argv);
    // Starts a program and waits until a window of its process is in _NET_CLIENT_LIST.
    std::optional<Client> launch(const std::vector<std::string>& argv,
                                 std::chrono::milliseconds timeout = 15s);
    // The same for a program that hands its windows to another process it starts (a launcher
    // script, a splash program): any process of its group counts, and the client is the first
    // such window with the process that made it.
    std::optional<Client> launchGroup(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout);
    std::optional<Client> launchXlogo(std::vector<std::string> args = {});
    // xterm running `sleep`, so no shell is involved.
    std::optional<Client> launchXterm(std::vector<std::string> args = {});
    // The test client; see TestClient.cpp for its options.
    std::optional<Client> launchTestClient(std::vector<std::string> args = {});
    static std::string testClientPath();
    // Ends one started program (its process group) and waits for it.
    void end(pid_t pid);

    // Runs a tool (xdotool, xrandr, …) to its end; output is its standard output.
    RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 15s);
    RunResult xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    // Splits the screen into two side-by-side monitors of half its width each, LEFT (which holds
    // the output) and RIGHT;
    // with `rightPrimary` RIGHT is made the primary monitor. False when xrandr refuses.
    bool splitMonitors(bool rightPrimary = false);
    // Removes both again.
    bool joinMonitors();

    // Waits until `condition` holds, re-checking whenever the session's own connection sees an
    // X event (root substructure and property changes) and at least every 50 ms. It discards the
    // events of that connection: watch events on a connection of your own.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

    // The session's own connection, independent of the code under test.
    xcb_connection_t* xcb() const { return c_; }
    xcb_window_t root() const { return root_; }
    std::vector<xcb_window_t> clientList();
    std::vector<xcb_window_t> windowsOf(pid_t pid);
    // The process that made a window (the X-Resource extension's answer), 0 when unknown.
    pid_t processOfWindow(xcb_window_t window);
    // The top-level frame around a client in root coordinates, measured from the manager's own
    // frame window rather than from the client's properties.
    std::optional<Rect> frameOf(xcb_window_t client);
    // The frame as it shows: the client's place on the root, widened by the decorations the
    // manager announces (_NET_FRAME_EXTENTS). It differs from `frameOf` under managers whose
    // frame window has invisible borders to grab for resizing (mutter).
    std::optional<Rect> shownFrameOf(xcb_window_t client);
    xcb_window_t activeWindow();
    // The listed clients from bottom to top, by the real stacking of their frames.
    std::vector<xcb_window_t> stacking();
    // Kills the X server, to see how clients cope with losing it.
    void killServer();
    xcb_atom_t atom(const std::string& name);
    std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window,
                                                        const std::string& name);

  private:
    bool startServer(const SessionOptions& options);
    bool startWindowManager(WindowManager wm, bool compositor);
    std::vector<std::string> environment() const;
    xcb_window_t topLevelOf(xcb_window_t client);

    std::string error_;
    std::string home_;
    std::string display_;
    pid_t server_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<pid_t> children_;  // in start order, server excluded
    pid_t windowManager_ = 0;      // one of the children
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace gridmoor::testing
