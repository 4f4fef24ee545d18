// The in-memory desktop used by tests.
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <stdexcept>

namespace gridmoor {
namespace {
// Holds applications, windows, screens and hot keys in memory and serves the window-system calls
// from them. Tests build the state with the add and set methods and deliver events with the fire
// methods and pressHotKey, which call the stored callbacks directly. Attribute reads, writes and
// actions are logged in calls_ before their target is looked up, and the count methods search that
// log. An element is just a number: the bit here marks an application, and without it the number
// is looked up in windows_.
constexpr std::uint64_t appTag = 1ull << 40;

bool isAppElement(Element e) {
    return (e.id & appTag) != 0;
}
}  // namespace

SimDesktop::SimDesktop() = default;

Pid SimDesktop::addApp(std::optional<std::string> bundleId, std::optional<std::string> name,
                       ActivationPolicy policy) {
    const Pid pid = nextPid_++;
    SimApp app;
    app.info = RunningApp{pid, std::move(bundleId), std::move(name), policy, false};
    apps_[pid] = std::move(app);
    // Keeps the order of adding for runningApps; an application that quits stays in the list and
    // is filtered out there.
    appOrder_.push_back(pid);
    return pid;
}

// Throws for an unknown pid but still returns an application that has quit, unlike appOfElement.
SimApp& SimDesktop::app(Pid pid) {
    auto it = apps_.find(pid);
    if (it == apps_.end()) throw std::out_of_range("no simulated app " + std::to_string(pid));
    return it->second;
}

Element SimDesktop::addWindow(Pid pid, const Rect& frame, std::optional<std::string> title) {
    SimApp& owner = app(pid);
    SimWindow w;
    w.element = Element{nextWindow_++};
    w.pid = pid;
    w.frame = frame;
    w.title = std::move(title);
    owner.windows.push_back(w.element);
    // The first window of an application takes the focus; later ones leave it where it is.
    if (!owner.focused) owner.focused = w.element;
    windows_[w.element.id] = std::move(w);
    // w has been moved into windows_, so the element is returned from the owner's list, where it
    // was just appended.
    return owner.windows.back();
}

// Also finds closed windows, so a test can inspect one afterwards; calls that arrive through an
// element use liveWindow instead.
SimWindow& SimDesktop::window(Element element) {
    auto it = windows_.find(element.id);
    if (it == windows_.end()) throw std::out_of_range("no simulated window");
    return it->second;
}

// The entry stays in windows_ with closed set. If the window had the focus, the application is
// left with none; no other window is chosen.
void SimDesktop::closeWindow(Element element) {
    SimWindow& w = window(element);
    w.closed = true;
    SimApp& owner = app(w.pid);
    std::erase(owner.windows, element);
    if (owner.focused == element) owner.focused.reset();
}

void SimDesktop::quitApp(Pid pid) {
    SimApp& a = app(pid);
    // Walks a copy, because closeWindow erases from a.windows.
    for (Element e : std::vector<Element>(a.windows))
        closeWindow(e);
    a.quit = true;
    if (frontmost_ == pid) frontmost_.reset();
}

void SimDesktop::setFocused(Pid pid, Element window) {
    app(pid).focused = window;
}

// Changes the state silently; fireActivated also runs the callback.
void SimDesktop::setFrontmost(std::optional<Pid> pid) {
    frontmost_ = pid;
}

void SimDesktop::addScreen(const std::string& id, const Rect& frame, std::optional<Rect> visible,
                           std::uint32_t vendor, std::uint32_t model, std::uint32_t serial) {
    // Stored bottom-left-origin, the way displays are presented by the window system.
    const double mainHeight = screens_.empty() ? frame.height : screens_.front().frame.height;
    // Turns a top-left-origin rectangle into a bottom-left-origin one, measured against the first
    // screen's height. With a first screen 1080 high, a second one at y 0 and 720 high gets y =
    // 1080 - (0 + 720) = 360.
    const auto flip = [&](const Rect& r) {
        return Rect{r.x, mainHeight - (r.y + r.height), r.width, r.height};
    };
    Screen s;
    s.id = id;
    s.frame = flip(frame);
    s.visibleFrame = flip(visible.value_or(frame));
    // Numbers start at 1, and start there again after clearScreens.
    s.number = static_cast<std::uint32_t>(screens_.size() + 1);
    s.vendor = vendor;
    s.model = model;
    s.serial = serial;
    s.localizedName = id;
    screens_.push_back(s);
}

void SimDesktop::clearScreens() {
    screens_.clear();
}

void SimDesktop::addInstalledApp(const std::string& bundleId, InstalledApp app) {
    installed_[bundleId] = std::move(app);
}

// Makes later registerHotKey calls for this combination fail; a registration already made stays.
void SimDesktop::holdHotKeyElsewhere(std::uint32_t keyCode, std::uint32_t mods) {
    heldElsewhere_.push_back({keyCode, mods});
}

void SimDesktop::fireActivated(Pid pid) {
    // Set before the callback runs, so a callback that asks frontmostApp gets the new application.
    frontmost_ = pid;
    const RunningApp info = app(pid).info;
    // A copy: the callback may register another while it runs.
    if (auto callback = activated_) callback(info);
}

void SimDesktop::fireLaunched(Pid pid) {
    const RunningApp info = app(pid).info;
    if (auto callback = launched_) callback(info);
}

void SimDesktop::fireScreensChanged() {
    if (auto callback = screensChanged_) callback();
}

void SimDesktop::fireConnectionLost() {
    // Set before the callback, so code reached from it already finds the display lost.
    displayLost_ = true;
    if (auto callback = connectionLost_) callback();
}

bool SimDesktop::pressHotKey(std::uint32_t keyCode, std::uint32_t mods) {
    for (const auto& [id, key] : hotKeys_) {
        if (key.keyCode == keyCode && key.mods == mods) {
            // Copied, and the loop is left right after the call, because the callback may change
            // hotKeys_ and invalidate the entry being visited.
            const std::uint32_t pressed = id;
            if (auto callback = hotKeyCallback_) callback(pressed);
            return true;
        }
    }
    return false;
}

// An empty name counts every call of that kind on the element.
int SimDesktop::count(SimCall::Kind kind, Element element, std::string_view name) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const SimCall& c) {
        return c.kind == kind && c.element == element && (name.empty() || c.name == name);
    }));
}

int SimDesktop::reads(Element element, std::string_view name) const {
    return count(SimCall::Kind::read, element, name);
}

int SimDesktop::writes(Element element, std::string_view name) const {
    return count(SimCall::Kind::write, element, name);
}

int SimDesktop::actions(Element element, std::string_view name) const {
    return count(SimCall::Kind::action, element, name);
}

Element SimDesktop::applicationElement(Pid pid) {
    // The pid passes through 32 bits first, so a negative one cannot spread into the tag bit or
    // above it. Pid 5 gives 2^40 + 5, and appOfElement gets 5 back from the low 32 bits.
    return Element{appTag | static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid))};
}

void SimDesktop::setMessagingTimeout(Element, double) {}

// Gives null for a window element, an unknown pid or an application that has quit, so callers
// treat all three alike.
SimApp* SimDesktop::appOfElement(Element element) {
    if (!isAppElement(element)) return nullptr;
    auto it = apps_.find(static_cast<Pid>(element.id & 0xffffffffu));
    if (it == apps_.end() || it->second.quit) return nullptr;
    return &it->second;
}

SimWindow* SimDesktop::liveWindow(Element element) {
    auto it = windows_.find(element.id);
    if (it == windows_.end() || it->second.closed) return nullptr;
    return &it->second;
}

std::optional<AXValue> SimDesktop::attribute(Element element, std::string_view name) {
    // Logged before the lookup, so a read of a closed window or an application that has quit still
    // counts.
    calls_.push_back({SimCall::Kind::read, element, std::string(name), std::nullopt});
    if (SimApp* a = appOfElement(element)) return readApp(*a, name);
    if (SimWindow* w = liveWindow(element)) return readWindow(*w, name);
    return std::nullopt;
}

std::optional<AXValue> SimDesktop::readApp(SimApp& a, std::string_view name) {
    // Answers nothing at once, without moving any clock; writes to the application still take
    // effect.
    if (a.timesOut) return std::nullopt;
    if (name == Attr::windows) return a.windows;
    if (name == Attr::focusedWindow) {
        if (!a.focused) return std::nullopt;
        return *a.focused;
    }
    if (name == Attr::enhancedUserInterface && a.enhancedUserInterface) {
        return *a.enhancedUserInterface;
    }
    return std::nullopt;
}

std::optional<AXValue> SimDesktop::readWindow(SimWindow& w, std::string_view name) {
    if (name == Attr::subrole && w.subrole) return *w.subrole;
    if (name == Attr::minimized && w.minimized) return *w.minimized;
    if (name == Attr::maximized) return w.maximized;
    if (name == Attr::title && w.title) return *w.title;
    // A countdown of position reads: with 2, two reads pass and the third and later ones return
    // nothing. Size reads neither use it up nor are stopped by it.
    if (name == Attr::position && w.frameReadsLeft) {
        if (*w.frameReadsLeft == 0) return std::nullopt;
        --*w.frameReadsLeft;
    }
    if (name == Attr::position && w.frameReadable) return Point{w.frame.x, w.frame.y};
    if (name == Attr::size && w.frameReadable) return Size{w.frame.width, w.frame.height};
    return std::nullopt;
}

void SimDesktop::setAttribute(Element element, std::string_view name, const AXValue& value) {
    // The value is logged as asked for, even when the window then refuses or adjusts it.
    calls_.push_back({SimCall::Kind::write, element, std::string(name), value});
    if (SimApp* a = appOfElement(element)) {
        if (name == Attr::enhancedUserInterface) {
            if (const bool* on = std::get_if<bool>(&value)) a->enhancedUserInterface = *on;
        }
        return;
    }
    if (SimWindow* w = liveWindow(element)) {
        // The handler replaces the default behaviour entirely, so the window changes only as far
        // as the handler changes it.
        if (w->onWrite) {
            w->onWrite(*w, name, value);
        } else {
            writeWindow(*w, name, value);
        }
    }
}

void SimDesktop::writeWindow(SimWindow& w, std::string_view name, const AXValue& value) {
    // Under a tiling manager frame writes are dropped before they can clear maximized; writes of
    // maximized and main still work.
    if ((name == Attr::position || name == Attr::size) && managerTiles_) return;
    if (name == Attr::maximized) {
        if (const bool* on = std::get_if<bool>(&value)) w.maximized = *on;
        return;
    }
    // Clears the flag even when refusesPosition or refusesSize then keeps the frame as it was.
    if (name == Attr::position || name == Attr::size) w.maximized = false;
    if (name == Attr::position && !w.refusesPosition) {
        if (const Point* p = std::get_if<Point>(&value)) {
            w.frame.x = p->x;
            w.frame.y = p->y;
        }
    } else if (name == Attr::size && !w.refusesSize) {
        if (const Size* s = std::get_if<Size>(&value)) {
            // The order matters: sizeRule first, then the minimum, then the maximum, which wins if
            // the two conflict. Without a rule, asking for 300x900 with a minimum of 400x200 and a
            // maximum of 800x600 gives 400x600.
            Size size = w.sizeRule ? w.sizeRule(*s) : *s;
            if (w.minSize) {
                size.width = std::max(size.width, w.minSize->width);
                size.height = std::max(size.height, w.minSize->height);
            }
            if (w.maxSize) {
                size.width = std::min(size.width, w.maxSize->width);
                size.height = std::min(size.height, w.maxSize->height);
            }
            w.frame.width = size.width;
            w.frame.height = size.height;
        }
    } else if (name == Attr::main) {
        // Only true has an effect. It moves the focus within the application and does not bring
        // that application to the front.
        if (const bool* on = std::get_if<bool>(&value); on && *on) app(w.pid).focused = w.element;
    }
}

// Applies sizeRule to the planned size and keeps the origin, changing and logging nothing. A
// closed or unknown window, or one without a rule, gets the plan back.
Rect SimDesktop::allowedFrame(Element element, const Rect& planned) {
    const SimWindow* w = liveWindow(element);
    if (w == nullptr || !w->sizeRule) return planned;
    const Size size = w->sizeRule(planned.size());
    return Rect{planned.x, planned.y, size.width, size.height};
}

void SimDesktop::performAction(Element element, std::string_view name) {
    calls_.push_back({SimCall::Kind::action, element, std::string(name), std::nullopt});
    // Records the order of raises; focus and frontmost_ stay as they are. Other actions are only
    // logged.
    if (name == Attr::raise && liveWindow(element) != nullptr) raised_.push_back(element);
}

std::vector<RunningApp> SimDesktop::runningApps() {
    std::vector<RunningApp> out;
    for (Pid pid : appOrder_) {
        if (!apps_[pid].quit) out.push_back(apps_[pid].info);
    }
    return out;
}

std::optional<RunningApp> SimDesktop::frontmostApp() {
    if (!frontmost_) return std::nullopt;
    auto it = apps_.find(*frontmost_);
    // Needed although quitApp clears frontmost_, because setFrontmost accepts any pid, even one
    // that has quit or was never added.
    if (it == apps_.end() || it->second.quit) return std::nullopt;
    return it->second.info;
}

std::vector<RunningApp> SimDesktop::runningApps(std::string_view bundleId) {
    std::vector<RunningApp> out;
    for (const RunningApp& a : runningApps()) {
        // An application without a bundle id never matches, not even an empty one.
        if (a.bundleId == bundleId) out.push_back(a);
    }
    return out;
}

std::optional<InstalledApp> SimDesktop::installedApp(std::string_view bundleId) {
    auto it = installed_.find(std::string(bundleId));
    if (it != installed_.end()) return it->second;
    // An application that was not added as installed is still found while it runs, under its own
    // name or, lacking one, the bundle id.
    const auto running = runningApps(bundleId);
    if (!running.empty())
        return InstalledApp{"", running.front().localizedName.value_or(std::string(bundleId))};
    return std::nullopt;
}

bool SimDesktop::openURL(std::string_view url) {
    openedURLs_.emplace_back(url);
    return true;
}

void SimDesktop::onAppActivated(AppCallback callback) {
    activated_ = std::move(callback);
}

void SimDesktop::onAppLaunched(AppCallback callback) {
    launched_ = std::move(callback);
}

void SimDesktop::onScreensChanged(std::function<void()> callback) {
    screensChanged_ = std::move(callback);
}

void SimDesktop::onConnectionLost(std::function<void()> callback) {
    connectionLost_ = std::move(callback);
}

int SimDesktop::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    // Checked before hotKeys_ is touched, so a refused call leaves an earlier key under the same
    // id in place.
    for (const HotKey& held : heldElsewhere_) {
        if (held.keyCode == keyCode && held.mods == mods) return hotKeyExists;
    }
    // Replaces the key if the id is already registered. Two ids may share a combination;
    // pressHotKey then reports just the first it meets.
    hotKeys_[id] = HotKey{keyCode, mods};
    return 0;
}

void SimDesktop::unregisterHotKey(std::uint32_t id) {
    hotKeys_.erase(id);
}

// There is one slot, so a later callback replaces the earlier one and receives the presses of all
// registered ids.
void SimDesktop::onHotKey(std::function<void(std::uint32_t id)> callback) {
    hotKeyCallback_ = std::move(callback);
}

}  // namespace gridmoor
