// The window-system interface on KDE Plasma's Wayland compositor.
#include "platform/kwin/KWinWindowSystem.h"
#include "platform/DesktopApps.h"
#include "platform/SystemLog.h"

#include <signal.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/kwin/GlobalShortcuts.h"
#include "platform/kwin/KWinBridge.h"
#include "platform/kwin/ScriptLoader.h"

namespace gridmoor::kwin {
namespace {

using SteadyClock = std::chrono::steady_clock;

const QString kwinService = QStringLiteral("org.kde.KWin");

// How long a read waits for the windows it wrote to answer, and when a window that has not
// answered at all is written again: Qt clients now and then acknowledge a resize without drawing
// it, and only a different size followed by the wanted one wakes them.
constexpr auto answerDeadline = std::chrono::milliseconds(1500);
constexpr auto rewriteAfter = std::chrono::milliseconds(400);
// How long the script has to report the first time.
constexpr auto firstStateDeadline = std::chrono::seconds(5);

// Coordinates go out as whole pixels, halves rounded away from zero: a width of 800.5 is sent as
// 801.
QJsonArray rectJson(const Rect& r) {
    return QJsonArray{double(std::lround(r.x)), double(std::lround(r.y)),
                      double(std::lround(r.width)), double(std::lround(r.height))};
}

QString commandText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Compares after the same rounding as rectJson, so a frame that comes back as 799.6 matches a
// written 800.2.
bool sameRect(const Rect& a, const Rect& b) {
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y) &&
           std::lround(a.width) == std::lround(b.width) &&
           std::lround(a.height) == std::lround(b.height);
}

// The frame size a window's declared limits give for `target`: its client's minimum and maximum
// plus KWin's decorations around it; KWin reports 0 for no maximum.
Size limited(const KWinWindow& w, Size target) {
    // The decorations are what the frame has beyond the client. A frame of 800x630 around a client
    // of 800x600 gives 0 and 30, so a minimum client height of 300 means a frame at least 330
    // high.
    const double dw = std::max(0.0, w.frame.width - w.client.width);
    const double dh = std::max(0.0, w.frame.height - w.client.height);
    // The minimum is applied last and wins if the two limits contradict each other. With a maximum
    // of 400 and a decoration of 30, a target of 500 becomes 430.
    auto clamp = [](double v, double lo, double hi, double decoration) {
        if (hi > 0) v = std::min(v, hi + decoration);
        return lo > 0 ? std::max(v, lo + decoration) : v;
    };
    return Size{clamp(target.width, w.minSize.width, w.maxSize.width, dw),
                clamp(target.height, w.minSize.height, w.maxSize.height, dh)};
}

}  // namespace

bool KWinWindowSystem::kwinAnswers() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kwinService).value();
}

// The bridge has to be up before the script is loaded, since the script reports to it, and success
// is declared only once a full state has come in. On a failure past the checks, dropping `ws`
// takes down whatever was already started.
std::unique_ptr<KWinWindowSystem> KWinWindowSystem::connect(QString* error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    // The owner's unique name, not the well-known one, is what the bridge compares callers with.
    const QString owner = bus.interface()->serviceOwner(kwinService).value();
    if (owner.isEmpty()) {
        *error = QStringLiteral("KWin does not answer on the session bus");
        return nullptr;
    }
    const QString path = ScriptLoader::scriptPath();
    if (path.isEmpty()) {
        *error = QStringLiteral("Gridmoor's KWin script is not installed");
        return nullptr;
    }
    std::unique_ptr<KWinWindowSystem> ws(new KWinWindowSystem(bus));
    // Every report reaches the main thread too, so that whoever waits there on the event loop
    // for a change (nothing polls) sees it at once; notifications go out only for what changed.
    ws->bridge_ = KWinBridge::start(owner, ws->model_, [raw = ws.get()](ModelChange change) {
        // This runs on the bridge's thread, so the work is queued to the thread context_ lives on.
        // It must not block here: the main thread may itself be waiting for the next report.
        QMetaObject::invokeMethod(
            raw->context_.get(), [raw, change] { raw->changed(change); }, Qt::QueuedConnection);
    });
    if (!ws->bridge_) {
        *error = QStringLiteral("another Gridmoor holds %1 on this session bus")
                     .arg(QString::fromLatin1(bridgeService));
        return nullptr;
    }
    ws->script_ = std::make_unique<ScriptLoader>(bus);
    if (!ws->script_->load(path, error)) return nullptr;
    // The main thread blocks here while the bridge's thread takes the report and wakes it.
    if (!ws->model_.waitUntil([](const KWinModel::Snapshot& s) { return s.haveState; },
                              SteadyClock::now() + firstStateDeadline)) {
        *error = QStringLiteral("KWin's script did not report (see KWin's log)");
        return nullptr;
    }
    return ws;
}

KWinWindowSystem::KWinWindowSystem(QDBusConnection bus)
    : bus_(std::move(bus)), context_(std::make_unique<QObject>()) {
    // The watcher is a child of context_ and goes with it, so lost() cannot be called on a
    // destroyed object.
    auto* watcher = new QDBusServiceWatcher(
        kwinService, bus_, QDBusServiceWatcher::WatchForUnregistration, context_.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, context_.get(),
                     [this] { lost(); });
    shortcuts_ = std::make_unique<GlobalShortcuts>(bus_);
}

KWinWindowSystem::~KWinWindowSystem() {
    if (!lost_) {
        // Writes nobody read back still belong on the screen.
        flush();
    }
    // The order matters from here on. The wake shortcut, which the script registers, is taken out
    // after script_ is gone but while the bridge still has its connection. Once KWin is lost this
    // step is left out.
    shortcuts_.reset();
    script_.reset();
    if (bridge_ && !lost_) bridge_->forgetWake();
    // Stops the bridge's thread in the body of the destructor, before the members are destroyed,
    // so no report is posted to a context_ that no longer exists.
    bridge_.reset();
}

// The flag is set first, so that everything called from here on sees the loss. Closing the model
// then ends waits at once, and the callback comes last. A second call does nothing.
void KWinWindowSystem::lost() {
    if (lost_) return;
    lost_ = true;
    model_.close();
    if (connectionLost_) connectionLost_();
}

void KWinWindowSystem::changed(const ModelChange& change) {
    if (lost_) return;
    // The snapshot may be newer than the change, which was queued. If a new process has closed its
    // windows meanwhile, describe still returns its pid, as an accessory.
    const auto s = model_.snapshot();
    if (change.screens && screensChanged_) screensChanged_();
    for (Pid pid : change.newPids)
        if (appLaunched_) appLaunched_(describe(pid, s));
    // An empty uuid means that no window is active, which is not passed on as an activation.
    if (change.activated && !change.activated->empty() && appActivated_) {
        for (const auto& w : s.windows)
            if (w.uuid == *change.activated && w.pid > 0) appActivated_(describe(w.pid, s));
    }
}

// --- Trust ------------------------------------------------------------------------------------

bool KWinWindowSystem::isTrusted() {
    // The model does not take haveState back once it is set, so after connect only the loss of
    // KWin ends the trust.
    return !lost_ && model_.snapshot().haveState;
}

void KWinWindowSystem::requestTrust() {
    if (lost_) log("Gridmoor: KWin has gone; windows cannot be moved");
}

AccessProblem KWinWindowSystem::accessProblem() {
    if (lost_) {
        return {"KWin Has Gone", "KWin is no longer running", "Gridmoor has lost KWin",
                "KWin, through which Gridmoor reaches the windows of this Plasma desktop, has "
                "ended, so windows can be neither listed nor moved, and Gridmoor quits. Start "
                "Gridmoor again once Plasma's KWin runs."};
    }
    return {"KWin Script Not Answering", "Gridmoor's KWin script is not answering",
            "Gridmoor cannot reach other applications' windows",
            "Gridmoor reaches windows through a KWin script of its own, which it loads into KWin "
            "when it starts, and that script has not reported the windows. Quit Gridmoor and "
            "start it again; if that does not help, KWin's log (journalctl --user -b) may say "
            "why the script did not run."};
}

bool KWinWindowSystem::displayLost() {
    return lost_;
}

// --- Applications -----------------------------------------------------------------------------

bool KWinWindowSystem::listed(const KWinWindow& w) {
    // Windows left out here still count for their process: runningApps lists it, and its windows
    // attribute may be an empty list.
    return w.onCurrentDesktop && w.kind != KWinWindow::Kind::other;
}

Element KWinWindowSystem::applicationElement(Pid pid) {
    // The pid sits in the low 32 bits beside the tag bit. attribute gets it back by cutting the id
    // to 32 bits, and windowOf uses the tag to tell applications from windows.
    return Element{applicationBit | static_cast<std::uint32_t>(pid)};
}

Pid KWinWindowSystem::ownPid() {
    return static_cast<Pid>(::getpid());
}

// Builds the application from its windows in the snapshot alone. It starts as an accessory and
// becomes regular with the first normal window that shows in the taskbar.
RunningApp KWinWindowSystem::describe(Pid pid, const KWinModel::Snapshot& s) {
    RunningApp app;
    app.pid = pid;
    app.policy = ActivationPolicy::accessory;
    const KWinWindow* named = nullptr;
    for (const auto& w : s.windows) {
        if (w.pid != pid) continue;
        // The first window serves until one with a desktop file turns up, and that one is then
        // kept. With windows declaring "", "x" and "y", the second names the application.
        if (named == nullptr || (named->desktopFile.empty() && !w.desktopFile.empty())) named = &w;
        // This process stays an accessory whatever windows it shows, so that nothing that acts
        // on regular applications ever moves its own windows.
        if (w.kind == KWinWindow::Kind::normal && !w.skipTaskbar && pid != ::getpid())
            app.policy = ActivationPolicy::regular;
    }
    // A Wayland window's application id is its desktop file's id; an X11 one has its class.
    if (named != nullptr)
        nameFromWindow(app, desktopEntries_, named->resourceClass, named->desktopFile);
    return app;
}

std::vector<RunningApp> KWinWindowSystem::runningApps() {
    const auto s = model_.snapshot();
    std::vector<RunningApp> apps;
    // Gives one entry per process, in the order in which their first windows appear in the
    // stacking.
    std::set<Pid> seen;
    for (const auto& w : s.windows)
        if (w.pid > 0 && seen.insert(w.pid).second) apps.push_back(describe(w.pid, s));
    return apps;
}

std::vector<RunningApp> KWinWindowSystem::runningApps(std::string_view bundleId) {
    return appsWithBundle(runningApps(), bundleId);
}

std::optional<RunningApp> KWinWindowSystem::frontmostApp() {
    const auto s = model_.snapshot();
    // With no active window s.active is empty, which matches nothing, as the model takes in no
    // window without a uuid.
    for (const auto& w : s.windows)
        if (w.uuid == s.active && w.pid > 0) return describe(w.pid, s);
    return std::nullopt;
}

std::optional<InstalledApp> KWinWindowSystem::installedApp(std::string_view bundleId) {
    return gridmoor::installedApp(desktopEntries_, bundleId, runningApps());
}

std::vector<std::pair<std::string, InstalledApp>> KWinWindowSystem::installedApps() {
    return gridmoor::installedApps(desktopEntries_);
}

bool KWinWindowSystem::openURL(std::string_view url) {
    return openWithDesktop(url);
}

// --- Windows ----------------------------------------------------------------------------------

std::optional<KWinWindow> KWinWindowSystem::windowOf(Element element) {
    // Application elements and the empty element have no window behind them.
    if (!element || (element.id & applicationBit)) return std::nullopt;
    return model_.window(element.id);
}

void KWinWindowSystem::send(const QString& command) {
    if (bridge_) bridge_->send({command});
}

// Sends the held position and size writes as one command and waits until the windows have answered
// or the deadline passes. Writes are only held when set, so whatever depends on the real frames,
// or must come after them, calls this first.
void KWinWindowSystem::flush() {
    if (held_.empty() || lost_) return;
    const auto writes = held_.take();
    // Taken before sending, so that the change counts and sizes compared below are those from
    // before the write.
    const auto before = model_.snapshot();
    struct Written {
        std::uint64_t element;
        Rect target;
        Rect before;
        std::uint64_t changes;
        bool wasMaximized;
    };
    std::vector<Written> written;
    QJsonArray list;
    for (const auto& [element, target] : writes) {
        const KWinWindow* it = before.find(element);
        // A window that closed while its write was held is left out.
        if (it == nullptr) continue;
        // KWin would move a window it has to give another size than written; the size its limits
        // allow, written at the planned corner, keeps it there.
        const Size allowed = limited(*it, Size{target.width, target.height});
        const Rect frame{target.x, target.y, allowed.width, allowed.height};
        written.push_back({element, frame, it->frame, it->changes, it->maximized});
        list.append(QJsonObject{{QStringLiteral("id"), QString::fromStdString(it->uuid)},
                                {QStringLiteral("frame"), rectJson(frame)}});
    }
    if (written.empty()) return;
    // Every command built here takes the next batch number, so the first write and the two of a
    // rewrite are told apart.
    auto framesCommand = [&](const QJsonArray& writesJson) {
        return commandText(QJsonObject{{QStringLiteral("op"), QStringLiteral("frames")},
                                       {QStringLiteral("batch"), double(++batch_)},
                                       {QStringLiteral("writes"), writesJson}});
    };
    send(framesCommand(list));

    // A window has answered when it shows the frame written (already the one its limits allow),
    // or, unless KWin is taking it out of maximized first, when its size changed to another.
    auto answered = [&](const Written& w, const KWinModel::Snapshot& s) {
        const KWinWindow* it = s.find(w.element);
        if (it == nullptr) return true;  // closed meanwhile
        // The frame shown is what counts, not who caused it, so a window already in place has
        // answered at once.
        if (sameRect(it->frame, w.target)) return true;
        const bool resized = std::lround(it->frame.width) != std::lround(w.before.width) ||
                             std::lround(it->frame.height) != std::lround(w.before.height);
        // Accepts a window that chose a size of its own at the written corner: 800x600 written at
        // 10,20 and 795x590 shown there is an answer if the size before was neither. The count
        // must have risen too, which the script's mere acknowledgement of a write does not do. A
        // window that was maximized has to show the exact frame, since leaving that state changes
        // its size anyway.
        return !w.wasMaximized && it->changes > w.changes && resized &&
               std::lround(it->frame.x) == std::lround(w.target.x) &&
               std::lround(it->frame.y) == std::lround(w.target.y);
    };
    auto allAnswered = [&](const KWinModel::Snapshot& s) {
        return std::all_of(written.begin(), written.end(),
                           [&](const Written& w) { return answered(w, s); });
    };
    const auto start = SteadyClock::now();
    if (model_.waitUntil(allAnswered, start + rewriteAfter)) return;
    // Written again, one pixel narrower and then as wanted, where nothing came back at all.
    const auto now = model_.snapshot();
    QJsonArray narrower, again;
    for (const auto& w : written) {
        const KWinWindow* it = now.find(w.element);
        // Only windows with no report since the first write are written again. One that reported
        // anything, even a wrong frame, is merely waited for.
        if (it == nullptr || it->changes != w.changes) continue;
        const QJsonValue id = QString::fromStdString(it->uuid);
        Rect less = w.target;
        // 800 becomes 799, while a width of 1 stays 1, so that no empty size is sent.
        less.width = std::max(1.0, less.width - 1);
        narrower.append(
            QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("frame"), rectJson(less)}});
        again.append(
            QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("frame"), rectJson(w.target)}});
    }
    // Both go in one send, so the script gets them in the same array, the narrower one first. The
    // braces evaluate left to right, which gives the narrower batch the lower number.
    if (!again.isEmpty()) bridge_->send({framesCommand(narrower), framesCommand(again)});
    // The deadline counts from the first write: after the 400 ms already spent, 1100 remain. A
    // window that still has not answered is no error; readers then get the frame last reported.
    model_.waitUntil(allAnswered, start + answerDeadline);
}

// Answers for two kinds of element. Applications offer their windows and the focused one; windows
// offer the rest. Any other name, a closed window or a lost KWin gives nothing.
std::optional<AXValue> KWinWindowSystem::attribute(Element element, std::string_view name) {
    if (lost_ || !element) return std::nullopt;
    if (element.id & applicationBit) {
        const auto pid = static_cast<Pid>(static_cast<std::uint32_t>(element.id));
        const auto s = model_.snapshot();
        if (name == Attr::windows) {
            std::vector<Element> list;
            bool any = false;
            for (const auto& w : s.windows) {
                if (w.pid != pid) continue;
                any = true;
                if (listed(w)) list.push_back(Element{w.element});
            }
            // Signal 0 sends nothing and only asks whether the process can be signalled. A running
            // process without windows thus gets an empty list, and one that has ended gets
            // nothing.
            if (!any && ::kill(pid, 0) != 0) return std::nullopt;
            return AXValue{std::move(list)};
        }
        if (name == Attr::focusedWindow) {
            // The window last active of those this application lists, unless one was made main.
            auto owned = [&](const std::string& uuid) -> const KWinWindow* {
                for (const auto& w : s.windows)
                    if (w.uuid == uuid && w.pid == pid && listed(w)) return &w;
                return nullptr;
            };
            // The chosen main window counts only while it still exists, belongs to this process
            // and is listed; otherwise the activation history decides.
            if (const auto main = mainOf_.find(pid); main != mainOf_.end())
                if (const KWinWindow* w = owned(main->second)) return AXValue{Element{w->element}};
            // The most recent activation is last, so the walk goes backwards, past windows that
            // are closed or on another desktop.
            for (auto it = s.activations.rbegin(); it != s.activations.rend(); ++it)
                if (const KWinWindow* w = owned(*it)) return AXValue{Element{w->element}};
            return std::nullopt;
        }
        return std::nullopt;
    }
    // These three can be altered by held writes, so the writes go out first and the window is read
    // after them. The other names do not pay for that wait.
    if (name == Attr::position || name == Attr::size || name == Attr::maximized) flush();
    const auto w = windowOf(element);
    if (!w) return std::nullopt;
    if (name == Attr::size) return AXValue{Size{w->frame.width, w->frame.height}};
    if (name == Attr::position) {
        const Point origin = model_.mainOrigin();
        // Positions count from the first screen's corner: a window at x 1930 with that screen
        // starting at 1920 is at 10. The y axis still points down here, unlike in screens().
        return AXValue{Point{w->frame.x - origin.x, w->frame.y - origin.y}};
    }
    if (name == Attr::maximized) return AXValue{w->maximized};
    if (name == Attr::minimized) return AXValue{w->minimized};
    if (name == Attr::title) return AXValue{w->caption};
    if (name == Attr::subrole) {
        switch (w->kind) {
            case KWinWindow::Kind::normal:
                return AXValue{std::string("AXStandardWindow")};
            case KWinWindow::Kind::dialog:
                return AXValue{std::string("AXDialog")};
            case KWinWindow::Kind::other:
                return AXValue{std::string("AXSystemFloatingWindow")};
        }
    }
    if (name == Attr::main) {
        const auto s = model_.snapshot();
        // While a listed window is the active one, it alone is main. The remembered choice is
        // asked only when the active uuid matches no window.
        for (const auto& k : s.windows)
            if (k.uuid == s.active) return AXValue{k.uuid == w->uuid};
        const auto main = mainOf_.find(w->pid);
        return AXValue{main != mainOf_.end() && main->second == w->uuid};
    }
    return std::nullopt;
}

void KWinWindowSystem::setAttribute(Element element, std::string_view name, const AXValue& value) {
    if (lost_) return;
    const auto w = windowOf(element);
    if (!w) return;
    if (name == Attr::position || name == Attr::size) {
        // Nothing is sent yet. A position and a size set one after the other wait in held_ and
        // reach KWin in one command at the next flush.
        held_.hold(w->element, w->frame, name, value, model_.mainOrigin());
    } else if (name == Attr::maximized) {
        const auto* b = std::get_if<bool>(&value);
        // Only true has an effect; a window leaves the maximized state by being given a frame.
        if (b == nullptr || !*b) return;
        // Held frames go first; sent after the maximize, they would take the window out of it
        // again.
        flush();
        send(commandText(QJsonObject{{QStringLiteral("op"), QStringLiteral("maximize")},
                                     {QStringLiteral("id"), QString::fromStdString(w->uuid)}}));
        const std::uint64_t element = w->element;
        // Waits so that a read straight afterwards sees the new state. A window that closes
        // meanwhile ends the wait, and so does the deadline.
        model_.waitUntil(
            [element](const KWinModel::Snapshot& s) {
                for (const auto& k : s.windows)
                    if (k.element == element) return k.maximized;
                return true;
            },
            SteadyClock::now() + answerDeadline);
    } else if (name == Attr::main) {
        const auto* b = std::get_if<bool>(&value);
        if (b == nullptr || !*b) return;
        // The choice is remembered for the process, and the window is raised only if its
        // application is already in front. Raising activates, so doing it for a background
        // application would pull that one forward.
        mainOf_[w->pid] = w->uuid;
        const auto front = frontmostApp();
        if (front && front->pid == w->pid) performAction(element, Attr::raise);
    }
}

// Applies the same limits as flush but sends nothing, so a caller can learn beforehand which size
// a write will ask for. The corner stays as planned, and an element without a window gets the plan
// back unchanged.
Rect KWinWindowSystem::allowedFrame(Element element, const Rect& planned) {
    const auto w = windowOf(element);
    if (!w) return planned;
    const Size size = limited(*w, Size{planned.width, planned.height});
    return Rect{planned.x, planned.y, size.width, size.height};
}

void KWinWindowSystem::performAction(Element element, std::string_view name) {
    if (lost_ || name != Attr::raise) return;
    const auto w = windowOf(element);
    if (!w) return;
    // Frames held for any window are sent before the activation, so the window comes forward in
    // its new place.
    flush();
    // KWin's scripts cannot raise a window without activating it.
    send(commandText(QJsonObject{{QStringLiteral("op"), QStringLiteral("activate")},
                                 {QStringLiteral("id"), QString::fromStdString(w->uuid)}}));
    const std::string uuid = w->uuid;
    // Returns at once if the window is active already, and gives up after 1500 ms if KWin keeps
    // another one active.
    model_.waitUntil([&](const KWinModel::Snapshot& s) { return s.active == uuid; },
                     SteadyClock::now() + answerDeadline);
}

// --- Screens ----------------------------------------------------------------------------------

std::vector<Screen> KWinWindowSystem::screens() {
    if (lost_) return {};
    const auto s = model_.snapshot();
    std::vector<Screen> result;
    if (s.screens.empty()) return result;
    // The first screen is the reference for all the others, matching the origin that window
    // positions count from.
    const Rect main = s.screens.front().frame;
    auto flip = [&](const Rect& r) {
        // Turns KWin's downward y into an upward one with its origin at the main screen's bottom
        // left. On a main screen of 1920x1080 at 0,0, a work area of 1920x1040 at the top gives
        // 1080 - 0 - 1040 = 40, the height of the panel below it.
        return Rect{r.x - main.x, main.height - (r.y - main.y) - r.height, r.width, r.height};
    };
    // Ids count from 0 but numbers and names from 1: the first screen is kwin-output-0, number 1,
    // "Screen 1".
    std::uint32_t index = 0;
    for (const auto& screen : s.screens) {
        Screen out;
        // KWin's scripts do not name outputs; the index is stable while the outputs are.
        out.id = "kwin-output-" + std::to_string(index);
        out.number = index + 1;
        out.frame = flip(screen.frame);
        out.visibleFrame = flip(screen.work);
        out.localizedName = "Screen " + std::to_string(index + 1);
        result.push_back(out);
        ++index;
    }
    return result;
}

// --- Hotkeys, bell, log -----------------------------------------------------------------------

int KWinWindowSystem::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    if (lost_) return GlobalShortcuts::refused;
    // hotKeyExists is what grab returns when the service leaves the combination with another
    // holder, so callers can tell that from a refusal.
    return shortcuts_->grab(id, keyCode, mods, hotKeyExists);
}

void KWinWindowSystem::unregisterHotKey(std::uint32_t id) {
    shortcuts_->release(id);
}

void KWinWindowSystem::onHotKey(std::function<void(std::uint32_t)> callback) {
    // Replaces any earlier callback; it is given the same id that registerHotKey was called with.
    shortcuts_->pressed = std::move(callback);
}

void KWinWindowSystem::beep() {
    // The desktop's own sound theme is not reachable without more of Plasma; the terminal bell
    // on the log's stream is the nearest thing that never fails.
    std::fputc('\a', stderr);
    // Pushes the bell out at once should the stream be buffered.
    std::fflush(stderr);
}

void KWinWindowSystem::writeLog(const std::string& text) {
    writeSystemLog(text);
}

}  // namespace gridmoor::kwin
