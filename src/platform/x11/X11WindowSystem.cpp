// The window-system interface over X11: EWMH window managers, ICCCM clients and RandR monitors.
#include "platform/x11/X11WindowSystem.h"

#include <signal.h>
#include <syslog.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/x11/HotKeyGrabber.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t allDesktops = 0xffffffff;
constexpr std::size_t historyLength = 64;
constexpr auto unmaximizeTimeout = std::chrono::milliseconds(100);
constexpr auto burstGap = std::chrono::microseconds(250);

bool sameRect(const Rect& a, const Rect& b) {
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y) &&
           std::lround(a.width) == std::lround(b.width) &&
           std::lround(a.height) == std::lround(b.height);
}

bool contains(const std::vector<xcb_window_t>& v, xcb_window_t w) {
    return std::find(v.begin(), v.end(), w) != v.end();
}

std::string localHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string exeName(Pid pid) {
    if (pid <= 0) return {};
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string{} : target.filename().string();
}

}  // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(const char* display) {
    auto ws = std::make_unique<X11WindowSystem>(display);
    if (!ws->connected()) return nullptr;
    return ws;
}

X11WindowSystem::X11WindowSystem(const char* display) : hostName_(localHostName()) {
    conn_ = X11Connection::open(display);
    if (!conn_) return;
    conn_->onLost([this] {
        if (lossLogged_) return;
        lossLogged_ = true;
        log("Gridmoor: lost the connection to the X server; windows can no longer be read or "
            "moved");
    });
    conn_->setEventHandler([this](xcb_generic_event_t* e) { handleEvent(e); },
                           [this] { afterEvents(); });
    // Root property changes tell of the active window and the client list, its own
    // ConfigureNotify of monitors set with `xrandr --setmonitor`; clients are watched one by one.
    const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_->xcb(), conn_->root(), XCB_CW_EVENT_MASK, &rootMask);
    hotKeys_ = std::make_unique<HotKeyGrabber>(*conn_);

    // Start from the present state, so that only later changes notify.
    const RootState root = readRoot();
    clientList_ = root.clients;
    ensureFacts(clientList_, identityFacts);
    // This process runs already, whenever its first window shows.
    knownApps_.insert(ownPid());
    for (xcb_window_t w : clientList_)
        if (auto pid = pidOfWindow(w)) knownApps_.insert(*pid);
    if (root.active != XCB_WINDOW_NONE) {
        activeHistory_.push_front(root.active);
        frontPid_ = pidOfWindow(root.active);
    }
    lastMonitors_ = monitors();
    conn_->attachToEventLoop([this] { afterEventLoopDrain(); });
}

X11WindowSystem::~X11WindowSystem() {
    if (conn_ && conn_->alive()) {
        // Writes nobody read back still belong on the screen.
        sendPendingWrites();
        conn_->flush();
    }
    hotKeys_.reset();
}

bool X11WindowSystem::connected() {
    return conn_ && conn_->alive();
}

std::uint64_t X11WindowSystem::roundTrips() const {
    return conn_ ? conn_->roundTrips() : 0;
}

bool X11WindowSystem::begin() {
    if (!conn_ || !conn_->alive()) return false;
    // A change another client made just before this call may not have reached us yet; one round
    // trip brings its events. A call that follows our last exchange with the server at once is
    // part of one burst of one caller (listing, then reading every window), with no time for
    // anyone else to act in between; it takes in only what the burst has already read.
    const auto now = Clock::now();
    if (now - std::max(conn_->lastReply(), lastCall_) > burstGap) {
        conn_->sync();
        conn_->drain();
    } else {
        conn_->drainQueued();
    }
    lastCall_ = Clock::now();
    return conn_->alive();
}

// --- Trust ------------------------------------------------------------------------------------

bool X11WindowSystem::isTrusted() {
    if (!begin()) return false;
    const xcb_atom_t check = conn_->ewmh()->_NET_SUPPORTING_WM_CHECK;
    auto windowIn = [&](xcb_window_t w) -> xcb_window_t {
        auto reply = conn_->get<xcb_get_property_reply_t>(
            xcb_get_property(conn_->xcb(), 0, w, check, XCB_ATOM_WINDOW, 0, 1).sequence);
        auto v = cardinals(reply.get());
        return v && !v->empty() ? (*v)[0] : xcb_window_t{XCB_WINDOW_NONE};
    };
    const xcb_window_t manager = windowIn(conn_->root());
    // The check window names itself while its manager lives; a stale root value does not.
    return manager != XCB_WINDOW_NONE && windowIn(manager) == manager;
}

void X11WindowSystem::requestTrust() {
    if (!connected())
        log("Gridmoor: no X server connection; windows cannot be moved");
    else if (!isTrusted())
        log("Gridmoor: no EWMH window manager is running; windows cannot be moved");
}

// --- Reading the window list and window facts ------------------------------------------------

X11WindowSystem::RootState X11WindowSystem::readRoot() {
    RootState state;
    if (!conn_->alive()) return state;
    xcb_ewmh_connection_t* e = conn_->ewmh();
    xcb_connection_t* c = conn_->xcb();
    const X11Connection::Batch batch(*conn_);
    const auto list =
        xcb_get_property(c, 0, conn_->root(), e->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 4096);
    const auto desktop =
        xcb_get_property(c, 0, conn_->root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1);
    const auto active =
        xcb_get_property(c, 0, conn_->root(), e->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    if (auto r = conn_->get<xcb_get_property_reply_t>(list.sequence)) {
        if (auto v = cardinals(r.get())) state.clients.assign(v->begin(), v->end());
    }
    if (auto r = conn_->get<xcb_get_property_reply_t>(desktop.sequence)) {
        if (auto v = cardinals(r.get()); v && !v->empty()) state.currentDesktop = (*v)[0];
    }
    if (auto r = conn_->get<xcb_get_property_reply_t>(active.sequence)) {
        if (auto v = cardinals(r.get()); v && !v->empty()) state.active = (*v)[0];
    }
    return state;
}

void X11WindowSystem::ensureFacts(const std::vector<xcb_window_t>& windows, unsigned which) {
    std::vector<xcb_window_t> needed, select;
    unsigned missing = 0;
    for (xcb_window_t w : windows) {
        if (w == XCB_WINDOW_NONE || contains(needed, w)) continue;
        const auto it = cache_.find(w);
        unsigned lacks = which;
        if (it != cache_.end()) {
            if (it->second.props) lacks &= ~propsFacts;
            if (it->second.identity) lacks &= ~identityFacts;
            if (it->second.frame) lacks &= ~frameFacts;
        }
        if (lacks == 0) continue;
        needed.push_back(w);
        missing |= lacks;
        if (it == cache_.end() || !it->second.selected) select.push_back(w);
    }
    if (needed.empty() || !conn_->alive()) return;
    // One batch for all: reading a fact that is still cached costs nothing extra in time.
    const auto facts = readWindowFacts(*conn_, needed, missing, select);
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (facts[i].gone) {
            forget(needed[i]);
            continue;
        }
        CachedWindow& entry = cache_[needed[i]];
        entry.selected = true;
        if (facts[i].props) entry.props = facts[i].props;
        if (facts[i].identity) entry.identity = facts[i].identity;
        if (facts[i].frame) entry.frame = facts[i].frame;
    }
}

X11WindowSystem::CachedWindow* X11WindowSystem::cached(xcb_window_t window, unsigned which) {
    ensureFacts({window}, which);
    const auto it = cache_.find(window);
    if (it == cache_.end()) return nullptr;
    CachedWindow& entry = it->second;
    if (((which & propsFacts) && !entry.props) || ((which & identityFacts) && !entry.identity) ||
        ((which & frameFacts) && !entry.frame))
        return nullptr;
    return &entry;
}

void X11WindowSystem::forget(xcb_window_t window) {
    cache_.erase(window);
    pendingWrites_.erase(window);
    inFlight_.erase(window);
    std::erase(activeHistory_, window);
}

// --- Applications -----------------------------------------------------------------------------

Pid X11WindowSystem::pidOf(xcb_window_t window, const WindowIdentity& id) {
    if (id.netPid && *id.netPid > 0 && *id.netPid <= INT32_MAX && !hostName_.empty() &&
        id.machine == hostName_)
        return static_cast<Pid>(*id.netPid);
    if (id.resPid && *id.resPid > 0 && *id.resPid <= INT32_MAX) return static_cast<Pid>(*id.resPid);
    const xcb_window_t leader = id.leader != XCB_WINDOW_NONE ? id.leader : window;
    return -static_cast<Pid>(leader & 0x7fffffff);
}

std::optional<Pid> X11WindowSystem::pidOfWindow(xcb_window_t window) {
    CachedWindow* entry = cached(window, identityFacts);
    if (entry == nullptr) return std::nullopt;
    return pidOf(window, *entry->identity);
}

bool X11WindowSystem::processAlive(Pid pid) const {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

RunningApp X11WindowSystem::describeApp(Pid pid, const std::vector<xcb_window_t>& windows) {
    RunningApp app;
    app.pid = pid;
    app.policy = ActivationPolicy::accessory;
    ensureFacts(windows, identityFacts | propsFacts);
    const WindowIdentity* identity = nullptr;
    for (xcb_window_t w : windows) {
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.identity) continue;
        if (identity == nullptr ||
            (identity->wmClass.empty() && !it->second.identity->wmClass.empty()))
            identity = &*it->second.identity;
        const auto& props = it->second.props;
        if (props && isStandard(*props) &&
            !props->hasState(conn_->ewmh()->_NET_WM_STATE_SKIP_TASKBAR))
            app.policy = ActivationPolicy::regular;
    }
    if (identity == nullptr) return app;
    const ProgramHints hints{identity->wmClass, identity->wmInstance, exeName(pid)};
    if (auto entry = desktopEntries_.match(hints)) {
        app.bundleId = entry->id;
        app.localizedName = entry->name.empty() ? identity->wmClass : entry->name;
    } else {
        const std::string& name =
            identity->wmClass.empty() ? identity->wmInstance : identity->wmClass;
        if (!name.empty()) {
            app.bundleId = name;
            app.localizedName = name;
        }
    }
    return app;
}

Pid X11WindowSystem::ownPid() {
    return static_cast<Pid>(::getpid());
}

std::vector<RunningApp> X11WindowSystem::runningApps() {
    std::vector<RunningApp> apps;
    if (!begin()) return apps;
    const RootState root = readRoot();
    ensureFacts(root.clients, identityFacts | propsFacts);
    std::vector<Pid> order;
    std::map<Pid, std::vector<xcb_window_t>> windows;
    for (xcb_window_t w : root.clients) {
        const auto pid = pidOfWindow(w);
        if (!pid) continue;
        if (!windows.contains(*pid)) order.push_back(*pid);
        windows[*pid].push_back(w);
    }
    for (Pid pid : order)
        apps.push_back(describeApp(pid, windows[pid]));
    return apps;
}

std::vector<RunningApp> X11WindowSystem::runningApps(std::string_view bundleId) {
    std::vector<RunningApp> matching;
    for (auto& app : runningApps())
        if (app.bundleId && *app.bundleId == bundleId) matching.push_back(std::move(app));
    return matching;
}

std::optional<RunningApp> X11WindowSystem::frontmostApp() {
    if (!begin()) return std::nullopt;
    const RootState root = readRoot();
    std::optional<Pid> pid;
    if (root.active != XCB_WINDOW_NONE) pid = pidOfWindow(root.active);
    // Managers pass through None while switching; the last owner stays in front meanwhile.
    if (!pid) pid = frontPid_;
    if (!pid) return std::nullopt;
    ensureFacts(root.clients, identityFacts);
    std::vector<xcb_window_t> windows;
    for (xcb_window_t w : root.clients)
        if (pidOfWindow(w) == pid) windows.push_back(w);
    if (windows.empty() && root.active != XCB_WINDOW_NONE && pidOfWindow(root.active) == pid)
        windows.push_back(root.active);
    if (windows.empty()) return std::nullopt;
    return describeApp(*pid, windows);
}

std::optional<InstalledApp> X11WindowSystem::installedApp(std::string_view bundleId) {
    auto entry = desktopEntries_.byId(bundleId);
    if (!entry) return std::nullopt;
    return InstalledApp{entry->path, entry->name.empty() ? entry->id : entry->name};
}

bool X11WindowSystem::openURL(std::string_view url) {
    return QProcess::startDetached(
        QStringLiteral("xdg-open"),
        {QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))});
}

Element X11WindowSystem::applicationElement(Pid pid) {
    return Element{applicationBit | static_cast<std::uint32_t>(pid)};
}

void X11WindowSystem::setMessagingTimeout(Element, double) {}

// --- Windows ----------------------------------------------------------------------------------

bool X11WindowSystem::onCurrentDesktop(const WindowProps& p,
                                       std::optional<std::uint32_t> current) const {
    if (!p.desktop || !current || *p.desktop == allDesktops) return true;
    if (p.hasState(conn_->ewmh()->_NET_WM_STATE_STICKY)) return true;
    return *p.desktop == *current;
}

std::string X11WindowSystem::subroleOf(const WindowProps& p) const {
    const xcb_ewmh_connection_t* e = conn_->ewmh();
    // The first type we know wins, as EWMH orders them by preference.
    for (xcb_atom_t type : p.types) {
        if (type == e->_NET_WM_WINDOW_TYPE_NORMAL) return "AXStandardWindow";
        if (type == e->_NET_WM_WINDOW_TYPE_DIALOG) return "AXDialog";
        if (type == e->_NET_WM_WINDOW_TYPE_UTILITY || type == e->_NET_WM_WINDOW_TYPE_TOOLBAR ||
            type == e->_NET_WM_WINDOW_TYPE_MENU)
            return "AXFloatingWindow";
        if (type == e->_NET_WM_WINDOW_TYPE_DOCK || type == e->_NET_WM_WINDOW_TYPE_DESKTOP)
            return "AXSystemFloatingWindow";
        if (type == e->_NET_WM_WINDOW_TYPE_SPLASH || type == e->_NET_WM_WINDOW_TYPE_NOTIFICATION ||
            type == e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
            type == e->_NET_WM_WINDOW_TYPE_POPUP_MENU || type == e->_NET_WM_WINDOW_TYPE_TOOLTIP ||
            type == e->_NET_WM_WINDOW_TYPE_COMBO || type == e->_NET_WM_WINDOW_TYPE_DND)
            return "AXUnknown";
    }
    return p.transient ? "AXDialog" : "AXStandardWindow";
}

bool X11WindowSystem::isStandard(const WindowProps& p) const {
    return subroleOf(p) == "AXStandardWindow";
}

std::optional<std::vector<Element>> X11WindowSystem::appWindows(Pid pid) {
    const RootState root = readRoot();
    ensureFacts(root.clients, identityFacts | propsFacts);
    std::vector<Element> listed;
    std::vector<xcb_window_t> windows;
    bool any = false;
    for (xcb_window_t w : root.clients) {
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.identity || !it->second.props) continue;
        if (pidOf(w, *it->second.identity) != pid) continue;
        any = true;
        if (!onCurrentDesktop(*it->second.props, root.currentDesktop)) continue;
        listed.push_back(Element{w});
        windows.push_back(w);
    }
    if (!any && !processAlive(pid)) return std::nullopt;
    // Callers read the frames of what they list; fetch them in the same breath.
    if (pendingWrites_.empty() && inFlight_.empty()) ensureFacts(windows, frameFacts);
    return listed;
}

std::vector<xcb_window_t> X11WindowSystem::topLevels(const std::vector<xcb_window_t>& windows) {
    // One batch of QueryTree per level: managers nest clients one or two windows deep.
    std::vector<xcb_window_t> top = windows;
    for (int level = 0; level < 8; ++level) {
        const X11Connection::Batch batch(*conn_);
        std::vector<std::pair<std::size_t, unsigned>> asked;
        for (std::size_t i = 0; i < top.size(); ++i)
            if (top[i] != XCB_WINDOW_NONE)
                asked.emplace_back(i, xcb_query_tree(conn_->xcb(), top[i]).sequence);
        bool climbed = false;
        for (const auto& [i, sequence] : asked) {
            auto tree = conn_->get<xcb_query_tree_reply_t>(sequence);
            if (!tree || tree->parent == XCB_WINDOW_NONE) {
                top[i] = XCB_WINDOW_NONE;
            } else if (tree->parent != conn_->root()) {
                top[i] = tree->parent;
                climbed = true;
            }
        }
        if (!climbed) break;
    }
    return top;
}

std::optional<xcb_window_t> X11WindowSystem::topmost(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return std::nullopt;
    auto tree =
        conn_->get<xcb_query_tree_reply_t>(xcb_query_tree(conn_->xcb(), conn_->root()).sequence);
    if (!tree) return windows.front();
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(children,
                                          children + xcb_query_tree_children_length(tree.get()));
    const std::vector<xcb_window_t> ancestor = topLevels(windows);
    std::optional<xcb_window_t> best;
    std::ptrdiff_t bestIndex = -1;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto it = std::find(stack.begin(), stack.end(), ancestor[i]);
        const std::ptrdiff_t index = it == stack.end() ? -1 : it - stack.begin();
        if (!best || index > bestIndex) {
            best = windows[i];
            bestIndex = index;
        }
    }
    return best;
}

std::optional<Element> X11WindowSystem::focusedWindow(Pid pid) {
    const RootState root = readRoot();
    ensureFacts(root.clients, identityFacts | propsFacts);
    std::vector<xcb_window_t> mine, visible;
    for (xcb_window_t w : root.clients) {
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.identity) continue;
        if (pidOf(w, *it->second.identity) != pid) continue;
        mine.push_back(w);
        if (it->second.props && onCurrentDesktop(*it->second.props, root.currentDesktop))
            visible.push_back(w);
    }
    if (mine.empty()) return std::nullopt;
    if (contains(mine, root.active)) return Element{root.active};
    for (xcb_window_t w : activeHistory_)
        if (contains(mine, w)) return Element{w};
    auto top = topmost(visible.empty() ? mine : visible);
    if (!top) return std::nullopt;
    return Element{*top};
}

std::optional<AXValue> X11WindowSystem::attribute(Element element, std::string_view name) {
    if (!begin() || !element) return std::nullopt;
    if (element.id & applicationBit) {
        const auto pid = static_cast<Pid>(static_cast<std::uint32_t>(element.id));
        if (name == Attr::windows) {
            if (auto list = appWindows(pid)) return AXValue{std::move(*list)};
            return std::nullopt;
        }
        if (name == Attr::focusedWindow) {
            if (auto w = focusedWindow(pid)) return AXValue{*w};
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (element.id > 0xffffffffull) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(element.id);
    if (name == Attr::position || name == Attr::size) {
        const auto frame = frameOf(window);
        if (!frame) return std::nullopt;
        if (name == Attr::size) return AXValue{Size{frame->width, frame->height}};
        const Point origin = mainOrigin();
        return AXValue{Point{frame->x - origin.x, frame->y - origin.y}};
    }
    if (name == Attr::subrole || name == Attr::minimized || name == Attr::title) {
        CachedWindow* entry = cached(window, propsFacts);
        if (entry == nullptr) return std::nullopt;
        if (name == Attr::subrole) return AXValue{subroleOf(*entry->props)};
        if (name == Attr::minimized)
            return AXValue{entry->props->hasState(conn_->ewmh()->_NET_WM_STATE_HIDDEN)};
        return AXValue{entry->props->title};
    }
    if (name == Attr::main) {
        if (cached(window, propsFacts) == nullptr) return std::nullopt;
        return AXValue{readRoot().active == window};
    }
    return std::nullopt;
}

// --- Frames -----------------------------------------------------------------------------------

const std::vector<Monitor>& X11WindowSystem::monitors() {
    if (!monitors_) {
        monitors_ = readMonitors(*conn_);
        Size root{double(conn_->screen()->width_in_pixels),
                  double(conn_->screen()->height_in_pixels)};
        if (auto g = conn_->get<xcb_get_geometry_reply_t>(
                xcb_get_geometry(conn_->xcb(), conn_->root()).sequence))
            root = Size{double(g->width), double(g->height)};
        rootSize_ = root;
    }
    return *monitors_;
}

Point X11WindowSystem::mainOrigin() {
    const auto& all = monitors();
    if (all.empty()) return {};
    return Point{all.front().root.x, all.front().root.y};
}

std::optional<Rect> X11WindowSystem::frameOf(xcb_window_t window) {
    if (!pendingWrites_.empty() || !inFlight_.empty()) settleWrites();
    CachedWindow* entry = cached(window, frameFacts);
    if (entry == nullptr) return std::nullopt;
    return entry->frame->outer;
}

void X11WindowSystem::setAttribute(Element element, std::string_view name, const AXValue& value) {
    if (!begin() || !element || (element.id & applicationBit) || element.id > 0xffffffffull) return;
    const auto window = static_cast<xcb_window_t>(element.id);
    if (name == Attr::position) {
        if (const auto* p = std::get_if<Point>(&value)) pendingWrites_[window].position = *p;
    } else if (name == Attr::size) {
        if (const auto* s = std::get_if<Size>(&value)) pendingWrites_[window].size = *s;
    } else if (name == Attr::main) {
        if (const auto* b = std::get_if<bool>(&value); b && *b) activate(window);
    }
}

void X11WindowSystem::performAction(Element element, std::string_view name) {
    if (!begin() || !element || (element.id & applicationBit) || element.id > 0xffffffffull) return;
    if (name != Attr::raise) return;
    sendPendingWrites();
    // A pager's restack request; fluxbox ignores every raise-only request, activation works.
    xcb_ewmh_request_restack_window(conn_->ewmh(), conn_->screenNumber(),
                                    static_cast<xcb_window_t>(element.id), XCB_WINDOW_NONE,
                                    XCB_STACK_MODE_ABOVE);
    conn_->flush();
}

void X11WindowSystem::activate(xcb_window_t window) {
    sendPendingWrites();
    CachedWindow* entry = cached(window, propsFacts);
    if (entry == nullptr) return;
    xcb_ewmh_connection_t* e = conn_->ewmh();
    const RootState root = readRoot();
    const WindowProps& props = *entry->props;
    // Some managers ignore activation of a window on another desktop: go there first.
    if (props.desktop && root.currentDesktop && !onCurrentDesktop(props, root.currentDesktop))
        xcb_ewmh_request_change_current_desktop(e, conn_->screenNumber(), *props.desktop,
                                                XCB_CURRENT_TIME);
    xcb_ewmh_request_change_active_window(e, conn_->screenNumber(), window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          root.active);
    conn_->flush();
}

void X11WindowSystem::unmaximize(const std::vector<xcb_window_t>& windows) {
    xcb_ewmh_connection_t* e = conn_->ewmh();
    for (xcb_window_t w : windows) {
        xcb_ewmh_request_change_wm_state(
            e, conn_->screenNumber(), w, XCB_EWMH_WM_STATE_REMOVE, e->_NET_WM_STATE_MAXIMIZED_VERT,
            e->_NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    // Some managers drop a move that arrives before the state change is done.
    const auto deadline = Clock::now() + unmaximizeTimeout;
    auto stillMaximized = [&] {
        for (xcb_window_t w : windows) {
            const auto it = cache_.find(w);
            if (it == cache_.end()) continue;
            if (!it->second.props) return true;  // changed, not yet looked at
            const auto& p = *it->second.props;
            if (p.hasState(e->_NET_WM_STATE_MAXIMIZED_VERT) ||
                p.hasState(e->_NET_WM_STATE_MAXIMIZED_HORZ))
                return true;
        }
        return false;
    };
    while (conn_->alive()) {
        ensureFacts(windows, propsFacts);
        if (!stillMaximized() || Clock::now() >= deadline) break;
        conn_->waitForEvents(deadline);
    }
    for (xcb_window_t w : windows)
        if (auto it = cache_.find(w); it != cache_.end()) it->second.frame.reset();
}

void X11WindowSystem::sendPendingWrites() {
    if (pendingWrites_.empty() || !conn_->alive()) return;
    std::vector<xcb_window_t> windows;
    for (const auto& [w, write] : pendingWrites_)
        windows.push_back(w);
    ensureFacts(windows, frameFacts | propsFacts);

    xcb_ewmh_connection_t* e = conn_->ewmh();
    std::vector<xcb_window_t> maximized;
    for (xcb_window_t w : windows) {
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.props) continue;
        if (it->second.props->hasState(e->_NET_WM_STATE_MAXIMIZED_VERT) ||
            it->second.props->hasState(e->_NET_WM_STATE_MAXIMIZED_HORZ))
            maximized.push_back(w);
    }
    if (!maximized.empty()) {
        unmaximize(maximized);
        ensureFacts(windows, frameFacts | propsFacts);
    }

    const Point origin = mainOrigin();
    const auto now = Clock::now();
    auto writes = std::move(pendingWrites_);
    pendingWrites_.clear();
    for (const auto& [w, write] : writes) {
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.frame) continue;
        const WindowFrame& frame = *it->second.frame;
        Rect target = frame.outer;
        if (write.position) {
            target.x = std::round(write.position->x + origin.x);
            target.y = std::round(write.position->y + origin.y);
        }
        if (write.size) {
            target.width = std::round(write.size->width);
            target.height = std::round(write.size->height);
        }
        // Managers answer a request that changes nothing with no event at all. A window still
        // answering an earlier write may be about to leave its present frame, so it always gets
        // the request.
        if (sameRect(target, frame.outer) && !inFlight_.contains(w)) continue;
        const std::uint16_t sequence = sendMoveResize(w, target, frame);
        inFlight_[w] = InFlight{target,
                                now + frameAnswerTimeout,
                                false,
                                sequence,
                                {frame.left, frame.right, frame.top, frame.bottom},
                                false};
    }
    conn_->flush();
}

std::uint16_t X11WindowSystem::sendMoveResize(xcb_window_t w, const Rect& target,
                                              const WindowFrame& frame) {
    const double clientWidth = std::max(1.0, target.width - frame.left - frame.right);
    const double clientHeight = std::max(1.0, target.height - frame.top - frame.bottom);
    // NorthWest gravity: x, y place the frame's corner, width and height size the client.
    return xcb_ewmh_request_moveresize_window(
               conn_->ewmh(), conn_->screenNumber(), w, XCB_GRAVITY_NORTH_WEST,
               XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
               static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
                   XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
                   XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(target.x)),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(target.y)),
               static_cast<std::uint32_t>(clientWidth), static_cast<std::uint32_t>(clientHeight))
        .sequence;
}

void X11WindowSystem::settleWrites() {
    sendPendingWrites();
    std::vector<xcb_window_t> batch;
    for (const auto& [w, flight] : inFlight_)
        batch.push_back(w);
    // One wait for all the answers, each window with its own deadline; frames are read when
    // every window still waited for has answered, so one batch covers them all.
    while (!inFlight_.empty() && conn_->alive()) {
        const auto now = Clock::now();
        std::erase_if(inFlight_, [&](const auto& entry) { return now >= entry.second.deadline; });
        const bool allAnswered =
            std::all_of(inFlight_.begin(), inFlight_.end(),
                        [](const auto& entry) { return entry.second.answered; });
        if (allAnswered) {
            std::vector<xcb_window_t> answered;
            for (const auto& [w, flight] : inFlight_)
                answered.push_back(w);
            if (!answered.empty()) settleAnswered(answered, now);
            continue;
        }
        auto wakeUp = Clock::time_point::max();
        for (const auto& [w, flight] : inFlight_)
            wakeUp = std::min(wakeUp, flight.deadline);
        conn_->waitForEvents(wakeUp);
    }
    // The callers read every frame they wrote next: fetch what later events made stale at once.
    ensureFacts(batch, frameFacts);
}

void X11WindowSystem::settleAnswered(const std::vector<xcb_window_t>& answered,
                                     Clock::time_point now) {
    for (xcb_window_t w : answered) {
        inFlight_[w].answered = false;
        if (auto it = cache_.find(w); it != cache_.end()) it->second.frame.reset();
    }
    ensureFacts(answered, frameFacts);
    std::vector<std::pair<xcb_window_t, unsigned>> hintsAsked;
    for (xcb_window_t w : answered) {
        auto f = inFlight_.find(w);
        if (f == inFlight_.end()) continue;
        const auto it = cache_.find(w);
        if (it == cache_.end() || !it->second.frame ||
            sameRect(it->second.frame->outer, f->second.target)) {
            inFlight_.erase(f);
            continue;
        }
        const WindowFrame& frame = *it->second.frame;
        const std::array<std::uint32_t, 4> extents{frame.left, frame.right, frame.top,
                                                   frame.bottom};
        if (extents != f->second.extents && !f->second.resent) {
            // The decorations changed under the request (a window leaving the maximized
            // state): ask again with the client size they now need.
            f->second.sequence = sendMoveResize(w, f->second.target, frame);
            conn_->flush();
            f->second.extents = extents;
            f->second.resent = true;
            f->second.deadline = now + frameAnswerTimeout;
            continue;
        }
        hintsAsked.emplace_back(w, xcb_icccm_get_wm_normal_hints(conn_->xcb(), w).sequence);
    }
    // Not the frame asked for: final if it is what the size hints allow and the manager's own
    // frame agrees with the client inside it. Managers that ignore the hints move and resize in
    // steps, with the frame already at its new size while the client is not yet.
    std::vector<xcb_window_t> asked;
    for (const auto& [w, sequence] : hintsAsked)
        asked.push_back(w);
    const std::vector<xcb_window_t> top = topLevels(asked);
    const X11Connection::Batch batch(*conn_);
    std::vector<unsigned> topGeometry;
    for (xcb_window_t t : top)
        topGeometry.push_back(t == XCB_WINDOW_NONE ? 0
                                                   : xcb_get_geometry(conn_->xcb(), t).sequence);
    for (std::size_t i = 0; i < hintsAsked.size(); ++i) {
        const auto [w, sequence] = hintsAsked[i];
        auto reply = conn_->get<xcb_get_property_reply_t>(sequence);
        auto geometry = topGeometry[i] != 0 ? conn_->get<xcb_get_geometry_reply_t>(topGeometry[i])
                                            : Reply<xcb_get_geometry_reply_t>{};
        xcb_size_hints_t hints{};
        if (!reply || !geometry || !xcb_icccm_get_wm_size_hints_from_reply(&hints, reply.get()))
            continue;
        const auto f = inFlight_.find(w);
        const auto it = cache_.find(w);
        if (f == inFlight_.end() || it == cache_.end() || !it->second.frame) continue;
        const WindowFrame& frame = *it->second.frame;
        const Rect managerFrame{double(geometry->x), double(geometry->y),
                                double(geometry->width + 2 * geometry->border_width),
                                double(geometry->height + 2 * geometry->border_width)};
        const Rect& target = f->second.target;
        const Size allowed =
            constrainToHints(hints, Size{target.width - frame.left - frame.right,
                                         target.height - frame.top - frame.bottom});
        const Rect expected{target.x, target.y, allowed.width + frame.left + frame.right,
                            allowed.height + frame.top + frame.bottom};
        if (sameRect(frame.outer, expected) && sameRect(managerFrame, frame.outer))
            inFlight_.erase(f);
    }
}

// --- Screens ----------------------------------------------------------------------------------

std::vector<Screen> X11WindowSystem::screens() {
    if (!begin()) return {};
    const auto& all = monitors();
    const RootState root = readRoot();
    ensureFacts(root.clients, propsFacts);
    std::vector<Strut> struts;
    for (xcb_window_t w : root.clients) {
        const auto it = cache_.find(w);
        if (it != cache_.end() && it->second.props && it->second.props->strut)
            struts.push_back(*it->second.props->strut);
    }
    return describeScreens(all, struts, rootSize_);
}

void X11WindowSystem::monitorsMayHaveChanged() {
    monitors_.reset();
    const auto& now = monitors();
    if (now == lastMonitors_) return;
    lastMonitors_ = now;
    queue([this] {
        if (screensChanged_) screensChanged_();
    });
}

// --- Events and notifications -----------------------------------------------------------------

void X11WindowSystem::queue(std::function<void()> notification) {
    queued_.push_back(std::move(notification));
}

void X11WindowSystem::afterEventLoopDrain() {
    // Writes that no read followed (animation frames) go out before the loop sleeps.
    if (!pendingWrites_.empty()) sendPendingWrites();
    if (queued_.empty() || deliveryPosted_) return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        &postTarget_, [this] { deliverQueued(); }, Qt::QueuedConnection);
}

void X11WindowSystem::deliverQueued() {
    deliveryPosted_ = false;
    while (!queued_.empty()) {
        auto batch = std::move(queued_);
        queued_.clear();
        for (auto& notify : batch)
            notify();
    }
}

void X11WindowSystem::afterEvents() {
    // Launches first, so that an application that comes up active is known when it activates.
    if (std::exchange(clientsChanged_, false)) clientListChanged();
    if (std::exchange(activeChanged_, false)) activeWindowChanged();
    if (std::exchange(monitorsChanged_, false)) monitorsMayHaveChanged();
}

void X11WindowSystem::activeWindowChanged() {
    const RootState root = readRoot();
    if (root.active == XCB_WINDOW_NONE) return;
    std::erase(activeHistory_, root.active);
    activeHistory_.push_front(root.active);
    if (activeHistory_.size() > historyLength) activeHistory_.pop_back();
    const auto pid = pidOfWindow(root.active);
    if (!pid || pid == frontPid_) return;
    frontPid_ = pid;
    std::vector<xcb_window_t> windows;
    ensureFacts(root.clients, identityFacts);
    for (xcb_window_t w : root.clients)
        if (pidOfWindow(w) == pid) windows.push_back(w);
    if (windows.empty()) windows.push_back(root.active);
    const RunningApp app = describeApp(*pid, windows);
    queue([this, app] {
        if (appActivated_) appActivated_(app);
    });
}

void X11WindowSystem::clientListChanged() {
    const RootState root = readRoot();
    std::vector<xcb_window_t> added;
    for (xcb_window_t w : root.clients)
        if (!contains(clientList_, w)) added.push_back(w);
    clientList_ = root.clients;
    ensureFacts(root.clients, identityFacts);
    std::map<Pid, std::vector<xcb_window_t>> windowsOf;
    for (xcb_window_t w : root.clients)
        if (auto pid = pidOfWindow(w)) windowsOf[*pid].push_back(w);
    // A process stays known while it runs, so windows it opens later are not launches.
    std::erase_if(knownApps_,
                  [&](Pid pid) { return !windowsOf.contains(pid) && !processAlive(pid); });
    for (xcb_window_t w : added) {
        const auto pid = pidOfWindow(w);
        if (!pid || !knownApps_.insert(*pid).second) continue;
        const RunningApp app = describeApp(*pid, windowsOf[*pid]);
        queue([this, app] {
            if (appLaunched_) appLaunched_(app);
        });
    }
}

void X11WindowSystem::handleEvent(xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
        // An asynchronous error of an unchecked request: expected when windows die under us.
        const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
        if (error->error_code == 3 || error->error_code == 9) forget(error->resource_id);
        return;
    }
    if (conn_->hasRandr() && (type == conn_->randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                              type == conn_->randrEventBase() + XCB_RANDR_NOTIFY)) {
        monitorsChanged_ = true;
        return;
    }
    switch (type) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            xcb_ewmh_connection_t* ewmh = conn_->ewmh();
            if (e->window == conn_->root()) {
                if (e->atom == ewmh->_NET_ACTIVE_WINDOW)
                    activeChanged_ = true;
                else if (e->atom == ewmh->_NET_CLIENT_LIST)
                    clientsChanged_ = true;
                return;
            }
            const auto it = cache_.find(e->window);
            if (it == cache_.end()) return;
            const xcb_atom_t a = e->atom;
            if (a == ewmh->_NET_WM_PID || a == XCB_ATOM_WM_CLIENT_MACHINE ||
                a == XCB_ATOM_WM_CLASS || a == conn_->atoms().wmClientLeader)
                it->second.identity.reset();
            else if (a == ewmh->_NET_FRAME_EXTENTS)
                it->second.frame.reset();
            else if (a == ewmh->_NET_WM_WINDOW_TYPE || a == XCB_ATOM_WM_TRANSIENT_FOR ||
                     a == ewmh->_NET_WM_STATE || a == ewmh->_NET_WM_DESKTOP ||
                     a == ewmh->_NET_WM_NAME || a == XCB_ATOM_WM_NAME ||
                     a == ewmh->_NET_WM_STRUT_PARTIAL || a == ewmh->_NET_WM_STRUT)
                it->second.props.reset();
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->window == conn_->root()) {
                // `xrandr --setmonitor` reports itself only this way.
                monitorsChanged_ = true;
                return;
            }
            // A client's own: ICCCM has the manager send one, synthetic when only the frame
            // moved, for every change of the client's place or size.
            if (auto it = cache_.find(e->window); it != cache_.end()) it->second.frame.reset();
            // Only an event the server made after our request can be the manager's answer to it;
            // a late one about an earlier move is not.
            if (auto f = inFlight_.find(e->window);
                f != inFlight_.end() &&
                static_cast<std::uint16_t>(e->sequence - f->second.sequence) < 0x8000)
                f->second.answered = true;
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (auto it = cache_.find(e->window); it != cache_.end()) it->second.frame.reset();
            return;
        }
        case XCB_GRAVITY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_gravity_notify_event_t*>(event);
            if (auto it = cache_.find(e->window); it != cache_.end()) it->second.frame.reset();
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            forget(e->window);
            return;
        }
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (auto id = hotKeys_->match(*e)) {
                queue([this, id = *id] {
                    if (hotKeyPressed_) hotKeyPressed_(id);
                });
            }
            return;
        }
        case XCB_MAPPING_NOTIFY:
            hotKeys_->mappingChanged(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return;
        default:
            return;
    }
}

void X11WindowSystem::onAppActivated(AppCallback callback) {
    appActivated_ = std::move(callback);
}
void X11WindowSystem::onAppLaunched(AppCallback callback) {
    appLaunched_ = std::move(callback);
}
void X11WindowSystem::onScreensChanged(std::function<void()> callback) {
    screensChanged_ = std::move(callback);
}
void X11WindowSystem::onHotKey(std::function<void(std::uint32_t)> callback) {
    hotKeyPressed_ = std::move(callback);
}

// --- Hotkeys, bell, log -----------------------------------------------------------------------

int X11WindowSystem::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    if (!begin()) return HotKeyGrabber::grabFailed;
    return hotKeys_->grab(id, keyCode, mods);
}

void X11WindowSystem::unregisterHotKey(std::uint32_t id) {
    if (begin()) hotKeys_->release(id);
}

void X11WindowSystem::beep() {
    if (!begin()) return;
    xcb_bell(conn_->xcb(), 0);
    conn_->flush();
}

void X11WindowSystem::log(std::string_view line) {
    static const bool opened = [] {
        openlog("Gridmoor", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    const std::string text(line);
    syslog(LOG_NOTICE, "%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace gridmoor::x11
