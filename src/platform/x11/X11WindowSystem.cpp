// The window-system interface over X11: EWMH window managers, ICCCM clients and RandR monitors.
#include "platform/x11/X11WindowSystem.h"
#include "platform/DesktopApps.h"
#include "platform/SystemLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/x11/AppIdentity.h"
#include "platform/x11/FocusStack.h"
#include "platform/x11/FrameWriter.h"
#include "platform/x11/HotKeyGrabber.h"
#include "platform/x11/ManagerTraits.h"
#include "platform/x11/Notifications.h"
#include "platform/x11/ScreenReader.h"
#include "platform/x11/WindowCache.h"
#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The longest pause between two calls that begin() still takes for one burst.
constexpr auto burstGap = std::chrono::microseconds(250);

}  // namespace

// The constructor cannot report failure, so a failed connection is found by asking the finished
// object.
std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(const char* display) {
    auto ws = std::make_unique<X11WindowSystem>(display);
    if (!ws->connected()) return nullptr;
    return ws;
}

// Without a connection the constructor stops early and leaves all the parts null, which is why
// connected(), begin() and the callback setters test for that. Otherwise the parts are built in
// order of dependence, each from those made before it.
X11WindowSystem::X11WindowSystem(const char* display) {
    conn_ = X11Connection::open(display);
    if (!conn_) return;
    // Root property changes tell of the active window and the client list, its own
    // ConfigureNotify of monitors set with `xrandr --setmonitor`, and its children coming and
    // going of panels that reserve space; clients are watched one by one.
    const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Sent unchecked and not waited for. It goes out before any part reads the root, so a change
    // that follows such a read still arrives as an event.
    xcb_change_window_attributes(conn_->xcb(), conn_->root(), XCB_CW_EVENT_MASK, &rootMask);

    cache_ = std::make_unique<WindowCache>(*conn_);
    identity_ = std::make_unique<AppIdentity>(*conn_, *cache_);
    focus_ = std::make_unique<FocusStack>(*conn_, *cache_, *identity_);
    monitors_ = std::make_unique<MonitorCache>(*conn_);
    // The origin and the timeout are passed as functions, asked at the time of use, so a changed
    // monitor layout or another window manager is taken into account without rebuilding the
    // writer.
    frames_ = std::make_unique<FrameWriter>(
        *conn_, *cache_, [this] { return monitors_->mainOrigin(); },
        [this] { return traitsOf(managerName()).answerTimeout; });
    hotKeys_ = std::make_unique<HotKeyGrabber>(*conn_);
    // Passes each window the cache drops on to the other two parts that are told by id. The server
    // may give the id of a destroyed window to a new one, so nothing remembered under it may
    // outlive the window.
    cache_->onForget([this](xcb_window_t w) {
        frames_->forget(w);
        focus_->forget(w);
    });
    // Made last because it is handed every other part.
    notifications_ = std::make_unique<Notifications>(
        Notifications::Parts{*conn_, *cache_, *identity_, *focus_, *frames_, *hotKeys_, *monitors_},
        [this](std::string_view line) { log(line); });

    // These callbacks use notifications_ without a test, so they are installed only once it
    // exists. The event loop is attached after the handler, since a drain without one would throw
    // events away.
    conn_->onLost([this] { notifications_->lost(); });
    conn_->setEventHandler([this](xcb_generic_event_t* e) { notifications_->handleEvent(e); },
                           [this] { notifications_->afterEvents(); });
    conn_->attachToEventLoop([this] { notifications_->afterEventLoopDrain(); });
}

X11WindowSystem::~X11WindowSystem() {
    // Asked through alive() so that nothing is written to a connection already lost.
    if (conn_ && conn_->alive()) {
        // Writes nobody read back still belong on the screen.
        frames_->sendPending();
        conn_->flush();
    }
    if (conn_) {
        // The callbacks lead into notifications_. Cleared here, they cannot be called while the
        // members are being destroyed one after another.
        conn_->onLost({});
        conn_->setEventHandler({});
    }
    // Released explicitly while conn_ still exists, whatever the order in which the members are
    // destroyed.
    hotKeys_.reset();
}

bool X11WindowSystem::connected() {
    return conn_ && conn_->alive();
}

std::uint64_t X11WindowSystem::roundTrips() const {
    return conn_ ? conn_->roundTrips() : 0;
}

std::uint64_t X11WindowSystem::writesWaitedOut() const {
    return frames_ ? frames_->waitedOut() : 0;
}

// The first step of the public calls that ask the server. It brings the cached state up to date
// and decides whether a new burst starts; false means there is no usable connection and the caller
// returns its empty answer.
bool X11WindowSystem::begin() {
    if (!conn_ || !conn_->alive()) return false;
    // A change another client made just before this call may not have reached us yet; one round
    // trip brings its events. A call that follows our last exchange with the server at once is
    // part of one burst of one caller (listing, then reading every window), with no time for
    // anyone else to act in between; it takes in only what the burst has already read.
    const auto now = Clock::now();
    // Measured from the later of the last awaited reply and the last call. A call 100 µs after the
    // previous one joins its burst; one 400 µs after it starts a new one. Calls answered wholly
    // from the cache also move lastCall_, so a long quick series stays one burst.
    if (now - std::max(conn_->lastReply(), lastCall_) > burstGap) {
        ++burst_;
        // The order matters: the server sends its events and replies in one stream, so once this
        // reply is in, the events sent before it have been read and drain() finds them.
        conn_->sync();
        conn_->drain();
    } else {
        conn_->drainQueued();
    }
    // Taken after the drain, so the time the event handlers needed does not count towards the gap.
    lastCall_ = Clock::now();
    // Asked again because the sync or a handler may have found the connection lost.
    return conn_->alive();
}

// X window ids have 32 bits. An empty element, an application element or a larger id gives
// nothing, so callers can pass on whatever element they were given.
std::optional<xcb_window_t> X11WindowSystem::windowOf(Element element) const {
    if (!element || (element.id & applicationBit) || element.id > 0xffffffffull)
        return std::nullopt;
    return static_cast<xcb_window_t>(element.id);
}

// --- Trust ------------------------------------------------------------------------------------

bool X11WindowSystem::isTrusted() {
    if (!begin()) return false;
    // Trust means here that an EWMH window manager is running.
    return managerWindow() != XCB_WINDOW_NONE;
}

// Neither this nor managerName() calls begin(). The writer's timeout callback can therefore ask
// for the name in the middle of another call without starting a new burst or handling events
// there.
xcb_window_t X11WindowSystem::managerWindow() {
    return cache_->readManager().window;
}

std::string X11WindowSystem::managerName() {
    return cache_->readManager().name;
}

bool X11WindowSystem::managerTiles() {
    if (!begin()) return false;
    return traitsOf(managerName()).tiles;
}

void X11WindowSystem::requestTrust() {
    // The connection is tested first, as isTrusted() is false without one too and the message
    // would then name the wrong cause.
    if (!connected())
        log("Gridmoor: no X server connection; windows cannot be moved");
    else if (!isTrusted())
        log("Gridmoor: no EWMH window manager is running; windows cannot be moved");
}

AccessProblem X11WindowSystem::accessProblem() {
    // Without a connection nothing is asked: the instance is about to end.
    return AccessProblem::noEwmhManager();
}

// --- Applications -----------------------------------------------------------------------------

Element X11WindowSystem::applicationElement(Pid pid) {
    // The pid sits in the low 32 bits beside applicationBit, and attribute() gets it back by
    // cutting the id to 32 bits. The cast to an unsigned type keeps a negative pid from filling
    // the upper bits.
    return Element{applicationBit | static_cast<std::uint32_t>(pid)};
}

void X11WindowSystem::setMessagingTimeout(Element, double) {}

Pid X11WindowSystem::ownPid() {
    return static_cast<Pid>(::getpid());
}

std::vector<RunningApp> X11WindowSystem::runningApps() {
    if (!begin()) return {};
    return identity_->runningApps(cache_->readRoot());
}

std::vector<RunningApp> X11WindowSystem::runningApps(std::string_view bundleId) {
    return appsWithBundle(runningApps(), bundleId);
}

std::optional<RunningApp> X11WindowSystem::frontmostApp() {
    if (!begin()) return std::nullopt;
    const RootState root = cache_->readRoot();
    std::optional<Pid> pid;
    // The active window decides. The focus history is asked only when no window is active or its
    // process is unknown.
    if (root.active != XCB_WINDOW_NONE) pid = identity_->pidOfWindow(root.active);
    if (!pid) pid = focus_->frontPid();
    if (!pid) return std::nullopt;
    // Identities are asked for in one call before the loop that compares the pid of each client.
    cache_->ensure(root.clients, identityFacts);
    std::vector<xcb_window_t> windows;
    // A client without a known pid yields an empty optional, which never equals pid, as that holds
    // a value here.
    for (xcb_window_t w : root.clients)
        if (identity_->pidOfWindow(w) == pid) windows.push_back(w);
    // The active window may be missing from the manager's client list; it then stands in as the
    // only window of the application.
    if (windows.empty() && root.active != XCB_WINDOW_NONE &&
        identity_->pidOfWindow(root.active) == pid)
        windows.push_back(root.active);
    // Reached with no windows when the pid came from the focus history and its windows have closed
    // since.
    if (windows.empty()) return std::nullopt;
    return identity_->describe(*pid, windows);
}

std::optional<InstalledApp> X11WindowSystem::installedApp(std::string_view bundleId) {
    if (!begin()) return std::nullopt;
    return identity_->installedApp(bundleId, cache_->readRoot());
}

std::vector<std::pair<std::string, InstalledApp>> X11WindowSystem::installedApps() {
    return identity_->installedApps();
}

bool X11WindowSystem::openURL(std::string_view url) {
    return openWithDesktop(url);
}

// --- Windows ----------------------------------------------------------------------------------

std::optional<std::vector<Element>> X11WindowSystem::appWindows(Pid pid) {
    // Expects begin() to have run, as it has in attribute(). Nothing is returned only for a
    // process that has no window and is not alive; a living one without windows on this desktop
    // gives an empty list.
    const RootState root = cache_->readRoot();
    cache_->ensure(root.clients, identityFacts | propsFacts);
    std::vector<Element> listed;
    std::vector<xcb_window_t> visible;
    bool any = false;
    for (xcb_window_t w : root.clients) {
        const CachedWindow* entry = cache_->find(w);
        // A window that closed since the client list was read can lack these facts; it is passed
        // over.
        if (entry == nullptr || !entry->identity || !entry->props) continue;
        const bool own = identity_->pidOf(w, *entry->identity) == pid;
        // Noted before the desktop test: a process whose only window is on desktop 2 while desktop
        // 0 shows still counts as existing, and gets an empty list.
        any = any || own;
        if (!onCurrentDesktop(*entry->props, root.currentDesktop, *conn_->ewmh())) continue;
        visible.push_back(w);
        if (own) listed.push_back(Element{w});
    }
    if (!any && !identity_->alive(pid)) return std::nullopt;
    // Callers read the frames of what they list, and often list application after application
    // (every instance of a bundle, every application of a group): every visible window's frame
    // that is not current comes in the same breath, one batch instead of one per application,
    // unless writes still to be answered would make them stale at once.
    if (frames_->idle()) cache_->ensure(visible, frameFacts);
    return listed;
}

// Application elements answer only for their windows and their focused window, window elements for
// the rest. Nothing is returned for a name the kind of element does not know, a closed window or a
// lost connection.
std::optional<AXValue> X11WindowSystem::attribute(Element element, std::string_view name) {
    if (!begin() || !element) return std::nullopt;
    if (element.id & applicationBit) {
        const auto pid = static_cast<Pid>(static_cast<std::uint32_t>(element.id));
        if (name == Attr::windows) {
            if (auto list = appWindows(pid)) return AXValue{std::move(*list)};
            return std::nullopt;
        }
        if (name == Attr::focusedWindow) {
            if (auto w = focus_->focusedWindow(pid)) return AXValue{*w};
            return std::nullopt;
        }
        return std::nullopt;
    }
    const auto window = windowOf(element);
    if (!window) return std::nullopt;
    if (name == Attr::position || name == Attr::size) {
        const auto frame = frames_->frameOf(*window);
        if (!frame) return std::nullopt;
        if (name == Attr::size) return AXValue{Size{frame->width, frame->height}};
        // Frames are kept in root coordinates, while callers count from the main monitor's corner.
        // With that corner at (1920, 0), a frame at x 2000 is reported at x 80.
        const Point origin = monitors_->mainOrigin();
        return AXValue{Point{frame->x - origin.x, frame->y - origin.y}};
    }
    if (name == Attr::maximized) {
        CachedWindow* entry = cache_->get(*window, propsFacts);
        if (entry == nullptr) return std::nullopt;
        // EWMH keeps the two directions as separate states; a window maximized only vertically is
        // not reported as maximized.
        return AXValue{entry->props->hasState(conn_->ewmh()->_NET_WM_STATE_MAXIMIZED_VERT) &&
                       entry->props->hasState(conn_->ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ)};
    }
    if (name == Attr::subrole || name == Attr::minimized || name == Attr::title) {
        CachedWindow* entry = cache_->get(*window, propsFacts);
        if (entry == nullptr) return std::nullopt;
        if (name == Attr::subrole) return AXValue{subroleOf(*entry->props, *conn_->ewmh())};
        // EWMH has no state called minimized; managers set HIDDEN on windows that are minimized.
        if (name == Attr::minimized)
            return AXValue{entry->props->hasState(conn_->ewmh()->_NET_WM_STATE_HIDDEN)};
        return AXValue{entry->props->title};
    }
    if (name == Attr::main) {
        // The inner value may be false; nothing at all means that the focus part could not tell.
        if (auto main = focus_->isMain(*window)) return AXValue{*main};
        return std::nullopt;
    }
    return std::nullopt;
}

// Reports no failure: application elements, unknown names and values of the wrong type are
// ignored. A caller learns the outcome by reading the attribute back.
void X11WindowSystem::setAttribute(Element element, std::string_view name, const AXValue& value) {
    if (!begin()) return;
    const auto window = windowOf(element);
    if (!window) return;
    if (name == Attr::position) {
        // The point is passed on in the caller's coordinates; the writer was given mainOrigin() to
        // convert it.
        if (const auto* p = std::get_if<Point>(&value)) frames_->setPosition(*window, *p);
    } else if (name == Attr::size) {
        if (const auto* s = std::get_if<Size>(&value)) frames_->setSize(*window, *s);
    } else if (name == Attr::maximized) {
        // Only true does something; false does not restore the window.
        if (const auto* b = std::get_if<bool>(&value); b && *b) frames_->maximize(*window);
    } else if (name == Attr::main) {
        if (const auto* b = std::get_if<bool>(&value); b && *b) {
            // Held-back frame writes go out first, so that the server receives them ahead of the
            // focus change.
            frames_->sendPending();
            focus_->makeMain(*window);
        }
    }
}

// Predicts the frame the window would take for a planned one, without moving it. The plan comes
// back unchanged when the window cannot be read, so callers can use the result without a test.
Rect X11WindowSystem::allowedFrame(Element element, const Rect& planned) {
    if (!begin()) return planned;
    const auto window = windowOf(element);
    if (!window || !frames_->frameOf(*window)) return planned;
    const CachedWindow* entry = cache_->get(*window, frameFacts);
    if (entry == nullptr) return planned;
    // Judged on the whole pixels the writer sends, then put back on the planned corner.
    const Point origin = monitors_->mainOrigin();
    // The plan counts from the main monitor's corner and the size rules work in root coordinates,
    // so the origin is added before rounding. It need not be taken off again, as only the width
    // and height of the result are used.
    const Rect target =
        roundEdges(Rect{planned.x + origin.x, planned.y + origin.y, planned.width, planned.height});
    const Rect allowed = x11::allowedFrame(*entry->frame, target);
    // When the rounded size is allowed as it is, the exact plan is returned, so the rounding does
    // not leak into the caller's numbers.
    if (allowed.width == target.width && allowed.height == target.height) return planned;
    return Rect{planned.x, planned.y, allowed.width, allowed.height};
}

void X11WindowSystem::performAction(Element element, std::string_view name) {
    if (!begin() || name != Attr::raise) return;
    const auto window = windowOf(element);
    if (!window) return;
    // As in setAttribute(), pending frame writes go out before the stacking changes.
    frames_->sendPending();
    focus_->raise(*window);
}

// --- Screens ----------------------------------------------------------------------------------

std::vector<Screen> X11WindowSystem::screens() {
    if (!begin()) return {};
    // Within one burst the description is worked out once. If it was stored under burst 7, it is
    // returned until begin() moves on to 8, so begin() has to come before this test.
    if (screens_.burst == burst_) return screens_.value;
    const auto& all = monitors_->monitors();
    const RootState root = cache_->readRoot();
    cache_->ensure(root.clients, propsFacts);
    std::vector<Strut> struts;
    for (xcb_window_t w : root.clients) {
        const CachedWindow* entry = cache_->find(w);
        // Many windows reserve nothing, and one that has just closed may have no properties;
        // neither adds a strut.
        if (entry != nullptr && entry->props && entry->props->strut)
            struts.push_back(*entry->props->strut);
    }
    // Panels need not appear in the manager's client list, so the struts of unlisted windows are
    // added to those found above.
    const ReservedSpace reserved = cache_->readReserved();
    struts.insert(struts.end(), reserved.unlistedStruts.begin(), reserved.unlistedStruts.end());
    std::vector<Screen> described =
        describeScreens(all, struts, monitors_->rootSize(), reserved.workArea);
    // Not kept when the connection broke on the way, as the reads above may then have come back
    // incomplete.
    if (conn_->alive()) screens_ = {burst_, described};
    return described;
}

// --- Notifications ----------------------------------------------------------------------------

void X11WindowSystem::onAppActivated(AppCallback callback) {
    // notifications_ is null when the constructor found no server; the callback is then dropped,
    // here and in the setters below.
    if (notifications_) notifications_->appActivated = std::move(callback);
}
void X11WindowSystem::onAppLaunched(AppCallback callback) {
    if (notifications_) notifications_->appLaunched = std::move(callback);
}
void X11WindowSystem::onScreensChanged(std::function<void()> callback) {
    if (notifications_) notifications_->screensChanged = std::move(callback);
}
void X11WindowSystem::onHotKey(std::function<void(std::uint32_t)> callback) {
    if (notifications_) notifications_->hotKeyPressed = std::move(callback);
}
void X11WindowSystem::onConnectionLost(std::function<void()> callback) {
    if (notifications_) notifications_->connectionLost = std::move(callback);
}

// --- Hotkeys, bell, log -----------------------------------------------------------------------

int X11WindowSystem::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    // A lost connection is reported with the same code as a grab that failed.
    if (!begin()) return HotKeyGrabber::grabFailed;
    return hotKeys_->grab(id, keyCode, mods);
}

void X11WindowSystem::unregisterHotKey(std::uint32_t id) {
    if (begin()) hotKeys_->release(id);
}

void X11WindowSystem::beep() {
    if (!begin()) return;
    // Zero rings at the user's configured base volume. No reply is awaited, so without the flush
    // the request could stay in the buffer.
    xcb_bell(conn_->xcb(), 0);
    conn_->flush();
}

void X11WindowSystem::writeLog(const std::string& text) {
    writeSystemLog(text);
}

}  // namespace gridmoor::x11
