// A private X server for tests: Xvfb, a window manager, real clients, and tools run against it.
#include "support/X11Session.h"

#include "support/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

// Brings up an X server and a window manager for one test, starts programs in them and answers
// questions about their windows over a connection of its own. The constructor goes through
// folders, server, connection and manager in that order, each step needing the one before, and a
// failure ends the sequence. Programs and windows are matched by taking the manager's client list
// and asking the server which process owns each window. Waiting goes through waitUntil, which
// sleeps on the connection so that changes on the root window wake it early.
extern char** environ;

namespace gridmoor::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened is passed over without a report.
void writeFile(const std::string& path, const char* text) {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

}  // namespace

const char* nameOf(WindowManager wm) {
    switch (wm) {
        case WindowManager::none:
            return "none";
        case WindowManager::openbox:
            return "openbox";
        case WindowManager::fluxbox:
            return "fluxbox";
        case WindowManager::icewm:
            return "icewm";
        case WindowManager::xfwm4:
            return "xfwm4";
        case WindowManager::metacity:
            return "metacity";
        case WindowManager::mutter:
            return "mutter";
        case WindowManager::i3:
            return "i3";
        case WindowManager::kwin:
            return "kwin";
    }
    // Reached by a value that no case names. With no default in the switch, the compiler can warn
    // about an enumerator that was left out.
    return "unknown";
}

std::string X11Session::testClientPath() {
    return GRIDMOOR_TEST_CLIENT;
}

X11Session::X11Session(SessionOptions options) : width_(options.width), height_(options.height) {
    char dir[] = "/tmp/gridmoor-x11-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    home_ = dir;
    for (const char* sub : {"/data", "/config", "/runtime", "/cache"}) {
        std::filesystem::create_directories(home_ + sub);
    }
    // Replaces the permissions with owner-only access, which the XDG rules ask of a runtime
    // folder.
    std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);
    if (!startServer(options)) return;
    if (options.windowManager != WindowManager::none &&
        !startWindowManager(options.windowManager, options.compositor))
        return;
}

// Clients end newest first, while server and manager still run. The manager is in children_ too,
// so the loop passes over it and leaves it until the server is gone.
X11Session::~X11Session() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (*it != windowManager_) endProcess(*it);
    // c_ is still null when the server never reported a display.
    if (c_ != nullptr) xcb_disconnect(c_);
    endProcess(server_);
    // Some managers take seconds over a polite end (fluxbox waits for an X event that never
    // comes); without their display every one of them ends at once.
    endProcess(windowManager_);
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

std::vector<std::string> X11Session::environment() const {
    std::vector<std::string> env;
    // These are prefixes. Those ending in "=" name one variable, so "LANG=" leaves "LANGUAGE=de"
    // in place, while "XDG_" and "LC_" take out whole families.
    static const char* replaced[] = {"DISPLAY=",
                                     "HOME=",
                                     "XDG_",
                                     "LANG=",
                                     "LC_",
                                     "SESSION_MANAGER=",
                                     "DBUS_SESSION_BUS_ADDRESS=",
                                     "XAUTHORITY=",
                                     "WAYLAND_DISPLAY="};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Searching backwards from position 0 can match only at the start of the entry, which
        // makes this a prefix test.
        const bool drop = std::any_of(std::begin(replaced), std::end(replaced),
                                      [&](const char* p) { return entry.rfind(p, 0) == 0; });
        if (!drop) env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display_);
    env.push_back("HOME=" + home_);
    env.push_back("XDG_DATA_HOME=" + dataHome());
    env.push_back("XDG_CONFIG_HOME=" + configHome());
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir());
    env.push_back("XDG_CACHE_HOME=" + home_ + "/cache");
    // No accessibility bus: the GTK managers would start one on their private D-Bus.
    env.push_back("NO_AT_BRIDGE=1");
    // A fixed locale keeps the programs' messages and number formats the same on each machine,
    // with UTF-8 for titles.
    env.push_back("LANG=C.UTF-8");
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

// Changes the test process itself, and nothing here puts the old values back. Call it before the
// code under test connects to a display, since DISPLAY is read at that moment.
void X11Session::exportEnvironment() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
}

bool X11Session::startServer(const SessionOptions& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    const std::string screen =
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // Xvfb picks a free display number itself and writes it to the descriptor named by -displayfd,
    // so sessions running side by side do not collide. The number on the command line must be an
    // open descriptor in the server, which is why fds[1] is also handed to startProcess. With
    // -noreset the server keeps its state when its last client leaves.
    server_ = startProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                            "-nolisten", "tcp", "-noreset"},
                           environment(), home_ + "/session.log", -1, fds[1]);
    // With our copy closed, a server that dies before reporting gives end of file below; otherwise
    // the loop would sit out its 15 s.
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + 15s;
    // The number can arrive in pieces, so reading goes on to the newline: "9" and then "9\n" make
    // display ":99".
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The deadline may pass between the loop's test and this line. A negative timeout would
        // make poll wait without end, so the least is 1 ms.
        if (poll(&pfd, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) break;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    c_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect gives back an object even when it fails, so the error has to be asked for. The
    // destructor disconnects that object as well.
    if (xcb_connection_has_error(c_)) {
        error_ = "cannot connect to " + display_;
        return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Windows coming and going under the root, and changes to root properties such as
    // _NET_CLIENT_LIST, now send events. waitUntil uses them as a wake-up and looks at nothing in
    // them.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    return true;
}

// Starts the manager, then waits in three steps: until it announces itself, until it manages a
// probe window, and until that probe has left the client list. Only xfwm4 takes notice of the
// compositor option.
bool X11Session::startWindowManager(WindowManager wm, bool compositor) {
    // The GNOME and Xfce managers read their settings over D-Bus and wait for a bus that never
    // comes without one; each gets its own, ended with it (same process group).
    const std::vector<std::string> privateBus{"dbus-run-session", "--"};
    auto onBus = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), privateBus.begin(), privateBus.end());
        return argv;
    };
    switch (wm) {
        case WindowManager::none:
            return true;
        case WindowManager::openbox:
            spawn({"openbox", "--sm-disable"});
            break;
        case WindowManager::fluxbox:
            // Its style's wallpaper starts helpers, and on Xvfb an xmessage window saying that
            // they failed, which would join the client list; no wallpaper is wanted.
            std::filesystem::create_directories(home_ + "/.fluxbox");
            writeFile(home_ + "/.fluxbox/overlay", "background: none\n");
            spawn({"fluxbox", "-log", home_ + "/fluxbox.log"});
            break;
        case WindowManager::icewm:
            spawn({"icewm"});
            break;
        case WindowManager::xfwm4:
            spawn(onBus({"xfwm4", compositor ? "--compositor=on" : "--compositor=off",
                         "--sm-client-disable"}));
            break;
        case WindowManager::metacity:
            spawn(onBus({"metacity", "--sm-disable", "--compositor=none"}));
            break;
        case WindowManager::mutter:
            spawn(onBus({"mutter", "--x11", "--sm-disable"}));
            break;
        case WindowManager::kwin:
            spawn(onBus({"kwin_x11"}));
            break;
        case WindowManager::i3: {
            // The packaged configuration starts a bar and a first-run wizard; neither is wanted.
            const std::string config = home_ + "/i3.config";
            // The first line tells i3 that the file is in the version 4 format, so it need not
            // work that out from the commands.
            writeFile(config, "# i3 config file (v4)\nfont pango:monospace 8\n");
            spawn({"i3", "-c", config});
            break;
        }
    }
    // No client has been started during construction, so the last child is the manager, or
    // dbus-run-session around it. If the start failed the list is empty, and the wait below runs
    // out.
    if (!children_.empty()) windowManager_ = children_.back();
    const bool announced = waitUntil(
        [&] {
            // The root property names a window of the manager, and that window must carry the same
            // property naming itself. A root property left behind by a manager that is gone fails
            // the second test, as its window no longer exists.
            auto check = cardinals(root_, "_NET_SUPPORTING_WM_CHECK");
            if (!check || check->empty()) return false;
            auto self = cardinals((*check)[0], "_NET_SUPPORTING_WM_CHECK");
            return self && !self->empty() && (*self)[0] == (*check)[0];
        },
        20s);
    if (!announced) {
        error_ = "the window manager did not start";
        return false;
    }
    // Managers announce themselves before they are done starting, and one that is still busy
    // may drop a map request; a probe window that gets managed shows that it is ready.
    const xcb_window_t probe = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    bool managed = false;
    // Up to 40 tries of 250 ms, about 10 s. Mapping a window that is already mapped does nothing,
    // so each try unmaps first to make a fresh request the manager can act on.
    for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
        xcb_unmap_window(c_, probe);
        xcb_map_window(c_, probe);
        managed = waitUntil([&] { return std::ranges::count(clientList(), probe) > 0; }, 250ms);
    }
    xcb_destroy_window(c_, probe);
    xcb_flush(c_);
    if (!managed) {
        error_ = "the window manager does not manage windows";
        return false;
    }
    // The manager takes the destroyed probe off its list a little later. Waiting for that keeps
    // the probe out of the clients a test counts.
    return waitUntil([&] { return std::ranges::count(clientList(), probe) == 0; }, 5s);
}

pid_t X11Session::spawn(const std::vector<std::string>& argv) {
    const pid_t pid = startProcess(argv, environment(), home_ + "/session.log");
    // A failed start is not recorded, so children_ holds only processes that were really started.
    if (pid > 0) children_.push_back(pid);
    return pid;
}

void X11Session::end(pid_t pid) {
    endProcess(pid);
    // Once forgotten, the number is not ended again by the destructor, when it might belong to
    // another process.
    std::erase(children_, pid);
}

// Gives the first window in the client list that belongs to the started process itself; a program
// that leaves its windows to a child process needs launchGroup. On a timeout the program keeps
// running until the session ends.
std::optional<Client> X11Session::launch(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout) {
    const pid_t pid = spawn(argv);
    if (pid <= 0) return std::nullopt;
    std::vector<xcb_window_t> windows;
    // The assignment inside the condition keeps the last list found for use after the wait.
    waitUntil([&] { return !(windows = windowsOf(pid)).empty(); }, timeout);
    if (windows.empty()) return std::nullopt;
    return Client{pid, windows.front()};
}

// For programs such as wrapper scripts, whose window belongs to a descendant. It relies on the
// started process leading its own process group, so that its pid is also the group's number. The
// pid returned is the window owner's and can differ from the one kept in children_.
std::optional<Client> X11Session::launchGroup(const std::vector<std::string>& argv,
                                              std::chrono::milliseconds timeout) {
    const pid_t group = spawn(argv);
    if (group <= 0) return std::nullopt;
    std::optional<Client> found;
    waitUntil(
        [&] {
            for (xcb_window_t w : clientList()) {
                const pid_t owner = processOfWindow(w);
                if (owner > 0 && getpgid(owner) == group) {
                    found = Client{owner, w};
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<Client> X11Session::launchXlogo(std::vector<std::string> args) {
    args.insert(args.begin(), "xlogo");
    return launch(args);
}

std::optional<Client> X11Session::launchXterm(std::vector<std::string> args) {
    args.insert(args.begin(), "xterm");
    // xterm takes what follows -e as the command to run, so the caller's options must stand before
    // it. The sleep keeps the window open for an hour.
    for (const char* a : {"-e", "sleep", "3600"})
        args.emplace_back(a);
    return launch(args);
}

std::optional<Client> X11Session::launchTestClient(std::vector<std::string> args) {
    args.insert(args.begin(), testClientPath());
    return launch(args);
}

// One timeout covers both reading the output and waiting for the exit: with 2000 ms allowed and
// output ending after 1950 ms, about 50 ms remain for the exit. Output read before a timeout is
// still returned.
RunResult X11Session::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    RunResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = startProcess(argv, environment(), home_ + "/session.log", fds[1]);
    // While this copy is open the pipe never reaches end of file, and reading would last until the
    // timeout.
    close(fds[1]);
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&pfd, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) break;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // At least 1 ms is allowed, so a program that finished right at the deadline can still be
    // collected. One that overran or died by a signal goes to the other branch, and exitCode keeps
    // its default.
    if (pid > 0 && waitForExit(pid, std::max(left, 1ms), &status) && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        endProcess(pid);
    }
    return result;
}

// Polls a condition, sleeping on the X connection in between. The condition is tested before the
// clock, so it runs at least once even with a zero timeout, and once more after the last sleep.
bool X11Session::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        xcb_flush(c_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd pfd{xcb_get_file_descriptor(c_), POLLIN, 0};
        // The cap of 50 ms is for conditions that change without an event here, and for events xcb
        // already took off the socket while reading a reply. The floor of 1 ms stops a remainder
        // such as 0.4 ms, which counts as 0, from turning into a busy loop.
        poll(&pfd, 1, static_cast<int>(std::clamp<long>(left.count(), 1, 50)));
        // The events have done their work by waking poll; they are taken out and freed so that
        // they do not pile up.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_))
            std::free(e);
        // On a broken connection poll would return at once again and again, so the condition gets
        // one last test and its answer stands.
        if (xcb_connection_has_error(c_)) return condition();
    }
}

xcb_atom_t X11Session::atom(const std::string& name) {
    // The 0 means that an unknown name is created, not refused. Asking for a property nobody has
    // set yet therefore gets a valid atom and simply finds no value.
    auto cookie = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, cookie, nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

std::optional<std::vector<std::uint32_t>> X11Session::cardinals(xcb_window_t window,
                                                                const std::string& name) {
    // Any property type is accepted, so windows and atoms are read this way too. The length is in
    // units of 4 bytes: at most 4096 values come back, and longer lists are cut there.
    auto cookie = xcb_get_property(c_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie, nullptr);
    std::optional<std::vector<std::uint32_t>> out;
    // A missing property, another format or a failed request gives nothing, while a property that
    // exists with no elements gives an empty list. The value length is in bytes, so 12 bytes make
    // 3 values.
    if (r != nullptr && r->format == 32 && r->type != XCB_ATOM_NONE) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        out.emplace(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

std::vector<xcb_window_t> X11Session::clientList() {
    auto list = cardinals(root_, "_NET_CLIENT_LIST");
    if (!list) return {};
    return std::vector<xcb_window_t>(list->begin(), list->end());
}

// Asks the server which process is behind the window's connection, so it also works for clients
// that do not set _NET_WM_PID. 0 means that the process is not known.
pid_t X11Session::processOfWindow(xcb_window_t window) {
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto* reply =
        xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids(c_, 1, &wanted), nullptr);
    pid_t pid = 0;
    if (reply != nullptr) {
        auto it = xcb_res_query_client_ids_ids_iterator(reply);
        if (it.rem > 0 && xcb_res_client_id_value_value_length(it.data) >= 1)
            pid = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        std::free(reply);
    }
    return pid;
}

std::vector<xcb_window_t> X11Session::windowsOf(pid_t pid) {
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : clientList())
        if (processOfWindow(w) == pid) out.push_back(w);
    return out;
}

// A manager may wrap a client in frame windows, so this climbs until the parent is the root: with
// root > A > B > client it returns A, and a client that is not wrapped is returned itself. A
// window that vanishes on the way gives XCB_WINDOW_NONE.
xcb_window_t X11Session::topLevelOf(xcb_window_t client) {
    xcb_window_t w = client;
    for (int i = 0; i < 10; ++i) {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        if (tree == nullptr) return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_) break;
        w = parent;
    }
    return w;
}

std::optional<Rect> X11Session::frameOf(xcb_window_t client) {
    const xcb_window_t w = topLevelOf(client);
    if (w == XCB_WINDOW_NONE) return std::nullopt;
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    if (g == nullptr) return std::nullopt;
    // X leaves the border out of a window's width and height, so it is added for both sides: 200
    // wide with a border of 1 makes 202.
    const Rect r{double(g->x), double(g->y), double(g->width + 2 * g->border_width),
                 double(g->height + 2 * g->border_width)};
    std::free(g);
    return r;
}

// Works out the frame from the client outwards with the extents the manager publishes. It can
// differ from frameOf, as a manager's frame window may include invisible margins for shadows or
// resizing.
std::optional<Rect> X11Session::shownFrameOf(xcb_window_t client) {
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, client), nullptr);
    if (g == nullptr) return std::nullopt;
    const double width = g->width + 2 * g->border_width, height = g->height + 2 * g->border_width;
    std::free(g);
    auto* t = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, client, root_, 0, 0), nullptr);
    if (t == nullptr) return std::nullopt;
    const double x = t->dst_x, y = t->dst_y;
    std::free(t);
    auto e = cardinals(client, "_NET_FRAME_EXTENTS");
    // A manager that publishes no extents, or too few, is taken to draw no decoration.
    if (!e || e->size() < 4) e = std::vector<std::uint32_t>{0, 0, 0, 0};
    const auto& [left, right, top, bottom] = std::tie((*e)[0], (*e)[1], (*e)[2], (*e)[3]);
    // A 400x300 client at 105,130 with extents 5, 5, 30, 5 gives a frame at 100,100 of 410x335.
    return Rect{x - left, y - top, width + left + right, height + top + bottom};
}

// Clients from bottom to top. The server lists the root's children in that order, and each client
// is ranked by the place of its top-level window: with children A, B, C, a client in C comes after
// one in A.
std::vector<xcb_window_t> X11Session::stacking() {
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (tree == nullptr) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const std::vector<xcb_window_t> order(children,
                                          children + xcb_query_tree_children_length(tree));
    std::free(tree);
    std::vector<std::pair<std::ptrdiff_t, xcb_window_t>> ranked;
    for (xcb_window_t client : clientList()) {
        const auto it = std::find(order.begin(), order.end(), topLevelOf(client));
        // A client whose top-level window is not in the tree read above, because it closed or was
        // wrapped meanwhile, is left out.
        if (it != order.end()) ranked.emplace_back(it - order.begin(), client);
    }
    // Clients sharing one frame have the same rank and are then ordered by window number.
    std::sort(ranked.begin(), ranked.end());
    std::vector<xcb_window_t> out;
    for (const auto& [index, client] : ranked)
        out.push_back(client);
    return out;
}

void X11Session::killServer() {
    endProcess(server_);
    // Cleared so that the destructor does not end the old pid again. The connection stays open but
    // broken, and property reads then come back empty.
    server_ = 0;
}

xcb_window_t X11Session::activeWindow() {
    auto v = cardinals(root_, "_NET_ACTIVE_WINDOW");
    return v && !v->empty() ? (*v)[0] : xcb_window_t{XCB_WINDOW_NONE};
}

bool X11Session::splitMonitors(bool rightPrimary) {
    // Each half as wide as half the screen, at 96 dpi. A monitor name starting with "*" is made
    // primary; the one holding the output stays LEFT.
    const int half = width_ / 2;
    auto geometry = [&](int x) {
        // 96 dpi means pixels * 25.4 / 96 millimetres, written as 254 / 960 in whole numbers;
        // adding 480, half the divisor, rounds to nearest. 800 pixels are 211.67 mm and give 212.
        auto mm = [](int pixels) { return std::to_string((pixels * 254 + 480) / 960); };
        return std::to_string(half) + "/" + mm(half) + "x" + std::to_string(height_) + "/" +
               mm(height_) + "+" + std::to_string(x) + "+0";
    };
    // On a 1280x800 screen the right half is "640/169x800/212+640+0". RIGHT is tried only when
    // LEFT was made.
    return run({"xrandr", "--setmonitor", "LEFT", geometry(0), "screen"}).exitCode == 0 &&
           run({"xrandr", "--setmonitor", rightPrimary ? "*RIGHT" : "RIGHT", geometry(half),
                "none"})
                   .exitCode == 0;
}

bool X11Session::joinMonitors() {
    // Both deletions run before the results are joined, so a failure with RIGHT does not leave
    // LEFT in place.
    const bool right = run({"xrandr", "--delmonitor", "RIGHT"}).exitCode == 0;
    const bool left = run({"xrandr", "--delmonitor", "LEFT"}).exitCode == 0;
    return right && left;
}

}  // namespace gridmoor::testing
