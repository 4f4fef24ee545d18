// The window-system interface on GNOME Shell (Wayland), through Gridmoor's own shell extension.
#include "platform/gnome/GnomeWindowSystem.h"
#include "platform/DesktopApps.h"
#include "platform/SystemLog.h"

#include <signal.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gnome/Accelerators.h"
#include "platform/gnome/ShellSignals.h"

namespace gridmoor::gnome {
namespace {

// Reads windows, monitors and focus as one snapshot from the shell extension over D-Bus, and turns
// requests into method calls on it. state() fetches the snapshot and keeps it for a turn of the
// event loop; refresh() compares it with what was known before and sends the notifications.
// Position and size writes collect in held_ until flush() sends them as one batch, so whatever
// reads a frame, maximizes or raises flushes first. Calls that change windows clear fresh_, so
// that the next read asks again. lost_ is final, while up_ follows the extension as it comes and
// goes.
const QString shellService = QStringLiteral("org.gnome.Shell");

// How long the shell waits for written windows to land before it answers anyway; the call's
// own timeout leaves room for that wait.
constexpr int landDeadlineMs = 1500;
constexpr int landCallTimeoutMs = landDeadlineMs + 2000;

// The order is x, y, width, height, in whole pixels: a width of 799.6 goes out as 800. The casts
// choose the JSON number constructor, as long has none of its own.
QJsonArray rectJson(const Rect& r) {
    return QJsonArray{double(std::lround(r.x)), double(std::lround(r.y)),
                      double(std::lround(r.width)), double(std::lround(r.height))};
}

}  // namespace

bool GnomeWindowSystem::shellAnswers() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because only a connected bus has an interface to ask. A
    // failed query yields false.
    return bus.isConnected() && bus.interface()->isServiceRegistered(shellService).value();
}

// `error` must not be null; it is written only when nothing is returned. A shell without the
// extension is no error: the object then starts with up_ false and waits for extensionUp().
std::unique_ptr<GnomeWindowSystem> GnomeWindowSystem::connect(QString* error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    if (!bus.interface()->isServiceRegistered(shellService).value()) {
        *error = QStringLiteral("GNOME Shell does not answer on the session bus");
        return nullptr;
    }
    std::unique_ptr<GnomeWindowSystem> ws(new GnomeWindowSystem(bus));
    ws->up_ = bus.interface()->isServiceRegistered(QString::fromLatin1(extensionService)).value();
    // This first refresh only records what is there, so applications already running are not
    // announced as launched.
    if (ws->up_) ws->refresh();
    return ws;
}

GnomeWindowSystem::GnomeWindowSystem(QDBusConnection bus) : bus_(std::move(bus)), extension_(bus_) {
    signals_ = std::make_unique<ShellSignals>(*this);
}

GnomeWindowSystem::~GnomeWindowSystem() {
    // Once the connection is lost or the extension is down, a call could only fail, so the
    // clean-up is skipped. The short timeout of the releases keeps a silent shell from holding up
    // the exit for long.
    if (!lost_ && up_) {
        // Writes nobody read back still belong on the screen.
        flush();
        // The extension lets go of them when this connection closes too; this is at once.
        for (const auto& [id, action] : grabs_)
            call(QStringLiteral("UngrabAccelerator"), {QVariant::fromValue(uint(action))}, 1000);
    }
    grabs_.clear();
    signals_.reset();
}

QDBusMessage GnomeWindowSystem::call(const QString& method, const QVariantList& args,
                                     int timeoutMs) {
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(extensionService),
                                                  QString::fromLatin1(extensionPath),
                                                  QString::fromLatin1(extensionInterface), method);
    message.setArguments(args);
    // Blocking without an event loop: nothing else runs while an action waits for the shell.
    return bus_.call(message, QDBus::Block, timeoutMs);
}

// The flags are set before the callback runs, so anything it asks here already gets absent values,
// and a second call returns at once.
void GnomeWindowSystem::lost() {
    if (lost_) return;
    lost_ = true;
    up_ = false;
    state_.reset();
    if (connectionLost_) connectionLost_();
}

void GnomeWindowSystem::extensionUp(bool up) {
    // Hearing the same news twice does nothing, so requestTrust() may report the extension itself
    // and the bus may report it again later.
    if (lost_ || up == up_) return;
    up_ = up;
    state_.reset();
    fresh_ = false;
    // Grabs made through an extension that went are gone with it.
    if (!up) grabs_.clear();
    log(up ? "Gridmoor: the GNOME Shell extension answers; windows can be arranged"
           : "Gridmoor: the GNOME Shell extension stopped answering");
    // The snapshot is read before accessChanged_ runs, so whoever listens there finds windows at
    // once. Applications that appeared while the extension was away are announced here, if an
    // earlier refresh had recorded a baseline.
    if (up) refresh();
    if (accessChanged_) accessChanged_();
}

// The pointer leads into state_ and holds only until the next fetch or reset; code that makes
// further calls must copy what it needs. A failed fetch gives null even when an older snapshot is
// still stored.
const ShellState* GnomeWindowSystem::state() {
    if (lost_ || !up_) return nullptr;
    if (fresh_ && state_) return &*state_;
    const QDBusMessage reply = call(QStringLiteral("GetState"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return nullptr;
    auto parsed = parseState(reply.arguments().first().toString().toUtf8());
    if (!parsed) return nullptr;
    state_ = std::move(*parsed);
    fresh_ = true;
    // Good for this turn of the event loop: one action reads the windows once, the next one
    // anew.
    QTimer::singleShot(0, signals_.get(), [this] { fresh_ = false; });
    return &*state_;
}

void GnomeWindowSystem::refresh() {
    fresh_ = false;
    const ShellState* s = state();
    if (s == nullptr) return;
    // A copy, because the callbacks below may fetch a new snapshot and replace the one `s` points
    // to.
    const ShellState now = *s;
    std::set<Pid> pids;
    for (const ShellWindow& w : now.windows)
        if (w.pid > 0) pids.insert(w.pid);
    const bool first = !known_;
    known_ = true;
    // Taken only after the snapshot arrived: when the fetch fails, what the signals said stays in
    // said_ for the next refresh.
    const Said said = std::exchange(said_, {});
    const bool screensMoved = said.monitors || now.monitors != knownMonitors_;
    std::vector<Pid> launched;
    for (Pid pid : pids)
        if (!knownPids_.contains(pid)) launched.push_back(pid);
    // A focus signal counts even if the active window is the same as before, as when focus left
    // and came back between two refreshes. With no active window nothing is announced.
    const bool activated = (said.focus || now.active != knownActive_) && now.active != 0;
    // The new baseline is stored before any callback runs, so a refresh started from within one
    // does not announce the same change again. Processes without windows drop out, and count as
    // launched if they show one later.
    knownPids_ = std::move(pids);
    knownActive_ = now.active;
    knownMonitors_ = now.monitors;
    if (first) return;
    if (screensMoved && screensChanged_) screensChanged_();
    for (Pid pid : launched)
        if (appLaunched_) appLaunched_(describe(pid, now));
    if (activated && appActivated_)
        if (const ShellWindow* w = now.find(now.active); w != nullptr && w->pid > 0)
            appActivated_(describe(w->pid, now));
}

// --- Trust ------------------------------------------------------------------------------------

bool GnomeWindowSystem::isTrusted() {
    return !lost_ && up_;
}

void GnomeWindowSystem::requestTrust() {
    if (lost_ || up_) return;
    const ExtensionInfo info = extension_.inspect(false);
    // Only a disabled extension can be helped by switching it on; for any other status the reason
    // is logged and nothing is changed.
    if (info.status != ExtensionStatus::disabled) {
        log("Gridmoor: windows are out of reach: " + wordsFor(info).detail);
        return;
    }
    if (!extension_.enable()) {
        log("Gridmoor: GNOME Shell would not switch on Gridmoor's extension");
        return;
    }
    log("Gridmoor: switched on its GNOME Shell extension");
    // The shell asks for the extension's name before it answers, and the bus keeps that order:
    // the name is there now, and whoever asked sees access at once.
    if (bus_.interface()->isServiceRegistered(QString::fromLatin1(extensionService)).value())
        extensionUp(true);
}

AccessProblem GnomeWindowSystem::accessProblem() {
    if (lost_) return wordsFor({ExtensionStatus::noShell, {}});
    return wordsFor(extension_.inspect(up_));
}

// --- Applications -----------------------------------------------------------------------------

bool GnomeWindowSystem::listed(const ShellWindow& w) {
    // Decides which windows are handed out as elements. runningApps() does not ask it, so an
    // application can be running while its window list is empty.
    return w.here && w.kind != ShellWindow::Kind::other;
}

Element GnomeWindowSystem::applicationElement(Pid pid) {
    // The bit tells application elements from window elements, and the low 32 bits carry the pid.
    // Going through the unsigned type keeps a negative pid from spreading its sign into the upper
    // bits.
    return Element{applicationBit | static_cast<std::uint32_t>(pid)};
}

Pid GnomeWindowSystem::ownPid() {
    return static_cast<Pid>(::getpid());
}

RunningApp GnomeWindowSystem::describe(Pid pid, const ShellState& s) {
    RunningApp app;
    app.pid = pid;
    app.policy = ActivationPolicy::accessory;
    const ShellWindow* named = nullptr;
    for (const ShellWindow& w : s.windows) {
        if (w.pid != pid) continue;
        // The first window names the application until one with a desktop file turns up; that one
        // then stays, whatever follows.
        if (named == nullptr || (named->app.empty() && !w.app.empty())) named = &w;
        // This process stays an accessory whatever windows it shows, so that nothing that acts
        // on regular applications ever moves its own windows.
        if (w.kind == ShellWindow::Kind::normal && !w.skipTaskbar && pid != ::getpid())
            app.policy = ActivationPolicy::regular;
    }
    // The shell matched the window to a desktop file where it could; else its class names it.
    if (named != nullptr) nameFromWindow(app, desktopEntries_, named->wmClass, named->app);
    return app;
}

std::vector<RunningApp> GnomeWindowSystem::runningApps() {
    const ShellState* s = state();
    if (s == nullptr) return {};
    std::vector<RunningApp> apps;
    std::set<Pid> seen;
    // The set lets each process through once, so a process with three windows gives one
    // application, placed where its first window stands in the snapshot.
    for (const ShellWindow& w : s->windows)
        if (w.pid > 0 && seen.insert(w.pid).second) apps.push_back(describe(w.pid, *s));
    return apps;
}

std::vector<RunningApp> GnomeWindowSystem::runningApps(std::string_view bundleId) {
    return appsWithBundle(runningApps(), bundleId);
}

std::optional<RunningApp> GnomeWindowSystem::frontmostApp() {
    const ShellState* s = state();
    if (s == nullptr) return std::nullopt;
    if (const ShellWindow* w = s->find(s->active); w != nullptr && w->pid > 0)
        return describe(w->pid, *s);
    return std::nullopt;
}

std::optional<InstalledApp> GnomeWindowSystem::installedApp(std::string_view bundleId) {
    // The qualifier is needed here: inside the class the bare name finds this method and hides the
    // free function.
    return gridmoor::installedApp(desktopEntries_, bundleId, runningApps());
}

std::vector<std::pair<std::string, InstalledApp>> GnomeWindowSystem::installedApps() {
    return gridmoor::installedApps(desktopEntries_);
}

bool GnomeWindowSystem::openURL(std::string_view url) {
    return openWithDesktop(url);
}

// --- Windows ----------------------------------------------------------------------------------

const ShellWindow* GnomeWindowSystem::windowOf(Element element) {
    if (!element || (element.id & applicationBit)) return nullptr;
    const ShellState* s = state();
    return s != nullptr ? s->find(element.id) : nullptr;
}

void GnomeWindowSystem::flush() {
    if (held_.empty() || lost_ || !up_) return;
    // The batch is emptied before the call, so writes the shell does not answer are not sent a
    // second time.
    const auto writes = held_.take();
    QJsonArray list;
    // Ids travel as text because a JSON number is commonly read as a double, which is exact only
    // up to 2 to the power of 53.
    for (const auto& [id, frame] : writes)
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(id)},
                                {QStringLiteral("frame"), rectJson(frame)}});
    const QDBusMessage reply =
        call(QStringLiteral("MoveFrames"),
             {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)),
              QVariant::fromValue(uint(landDeadlineMs))},
             landCallTimeoutMs);
    // Set before the answer is looked at, so that after a failed or unreadable one the next read
    // asks the shell.
    fresh_ = false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const auto landed = parseWindows(reply.arguments().first().toString().toUtf8());
    // The shell answered with the written windows as they landed: the rest of this turn reads
    // those, without asking again.
    if (!landed || !state_) return;
    // Entries are overwritten in place by id; windows missing from the answer keep what the
    // snapshot had.
    for (const ShellWindow& w : *landed)
        for (ShellWindow& known : state_->windows)
            if (known.id == w.id) known = w;
    fresh_ = true;
}

std::optional<AXValue> GnomeWindowSystem::attribute(Element element, std::string_view name) {
    if (lost_ || !element) return std::nullopt;
    if (element.id & applicationBit) {
        const auto pid = static_cast<Pid>(static_cast<std::uint32_t>(element.id));
        const ShellState* s = state();
        if (s == nullptr) return std::nullopt;
        if (name == Attr::windows) {
            std::vector<Element> list;
            bool any = false;
            for (const ShellWindow& w : s->windows) {
                if (w.pid != pid) continue;
                any = true;
                if (listed(w)) list.push_back(Element{w.id});
            }
            // Signal 0 only tests whether the process can be reached. A live process without
            // windows gives an empty list, a vanished one gives no value; a process whose windows
            // are merely unlisted is not tested.
            if (!any && ::kill(pid, 0) != 0) return std::nullopt;
            return AXValue{std::move(list)};
        }
        if (name == Attr::focusedWindow) {
            // The window this application used last, unless one was made its main window.
            auto owned = [&](std::uint64_t id) -> const ShellWindow* {
                const ShellWindow* w = s->find(id);
                return w != nullptr && w->pid == pid && listed(*w) ? w : nullptr;
            };
            // mainOf_ can still hold the id of a closed or no longer listed window; owned()
            // rejects it, and the active window, then the recent ones, are tried instead.
            if (const auto main = mainOf_.find(pid); main != mainOf_.end())
                if (const ShellWindow* w = owned(main->second)) return AXValue{Element{w->id}};
            if (const ShellWindow* w = owned(s->active)) return AXValue{Element{w->id}};
            for (std::uint64_t id : s->recent)
                if (const ShellWindow* w = owned(id)) return AXValue{Element{w->id}};
            return std::nullopt;
        }
        return std::nullopt;
    }
    // Flushing comes before windowOf(), so that the lookup sees the frames as they landed. Other
    // attributes do not depend on the frame and leave the batch held.
    if (name == Attr::position || name == Attr::size || name == Attr::maximized) flush();
    const ShellWindow* w = windowOf(element);
    if (w == nullptr) return std::nullopt;
    if (name == Attr::size) return AXValue{Size{w->frame.width, w->frame.height}};
    if (name == Attr::position) {
        const Point origin = state_->mainOrigin();
        // The reverse of what setAttribute() holds: with the origin at 1920, a frame at 2020 reads
        // as 100, and writing 100 gives 2020 again.
        return AXValue{Point{w->frame.x - origin.x, w->frame.y - origin.y}};
    }
    if (name == Attr::maximized) return AXValue{w->maximized};
    if (name == Attr::minimized) return AXValue{w->minimized};
    if (name == Attr::title) return AXValue{w->title};
    if (name == Attr::subrole) {
        switch (w->kind) {
            case ShellWindow::Kind::normal:
                return AXValue{std::string("AXStandardWindow")};
            case ShellWindow::Kind::dialog:
                return AXValue{std::string("AXDialog")};
            case ShellWindow::Kind::other:
                return AXValue{std::string("AXSystemFloatingWindow")};
        }
    }
    if (name == Attr::main) {
        // An active window in the snapshot is the only main window on the desktop; the choice kept
        // in mainOf_ counts just while there is none.
        if (state_->find(state_->active) != nullptr) return AXValue{state_->active == w->id};
        const auto main = mainOf_.find(w->pid);
        return AXValue{main != mainOf_.end() && main->second == w->id};
    }
    return std::nullopt;
}

void GnomeWindowSystem::setAttribute(Element element, std::string_view name, const AXValue& value) {
    if (lost_) return;
    const ShellWindow* w = windowOf(element);
    if (w == nullptr) return;
    if (name == Attr::position || name == Attr::size) {
        // Nothing is sent yet. The snapshot's frame fills in the half that was not written, so a
        // position alone keeps the size.
        held_.hold(w->id, w->frame, name, value, state_->mainOrigin());
    } else if (name == Attr::maximized) {
        const auto* b = std::get_if<bool>(&value);
        if (b == nullptr || !*b) return;
        // Copied because flush() may rewrite the entry `w` points to. Held frames go out first, so
        // the window is maximized where it was just placed.
        const std::uint64_t id = w->id;
        flush();
        call(QStringLiteral("Maximize"),
             {QVariant::fromValue(qulonglong(id)), QVariant::fromValue(uint(landDeadlineMs))},
             landCallTimeoutMs);
        fresh_ = false;
    } else if (name == Attr::main) {
        const auto* b = std::get_if<bool>(&value);
        if (b == nullptr || !*b) return;
        // The pid is copied because frontmostApp() may fetch a new snapshot, which would leave `w`
        // dangling.
        const Pid pid = w->pid;
        mainOf_[pid] = w->id;
        const auto front = frontmostApp();
        // The window is activated only if its application is already in front, so focus is never
        // taken from another one; otherwise the choice just waits in mainOf_.
        if (front && front->pid == pid) {
            call(QStringLiteral("Activate"), {QVariant::fromValue(qulonglong(mainOf_[pid]))});
            fresh_ = false;
        }
    }
}

void GnomeWindowSystem::performAction(Element element, std::string_view name) {
    if (lost_ || name != Attr::raise) return;
    const ShellWindow* w = windowOf(element);
    if (w == nullptr) return;
    const std::uint64_t id = w->id;
    // Frames written earlier reach the shell before the raise, in the order the caller made them.
    flush();
    call(QStringLiteral("Raise"), {QVariant::fromValue(qulonglong(id))});
    fresh_ = false;
}

// --- Screens ----------------------------------------------------------------------------------

std::vector<Screen> GnomeWindowSystem::screens() {
    const ShellState* s = state();
    if (s == nullptr || s->monitors.empty()) return {};
    const Rect main = s->monitors.front().frame;
    auto flip = [&](const Rect& r) {
        // Turns y from downwards to upwards. On a main display 1080 high, a work area at y 32 with
        // height 1048 gets 1080 - 32 - 1048 = 0, so its bottom edge lies on the origin.
        return Rect{r.x - main.x, main.height - (r.y - main.y) - r.height, r.width, r.height};
    };
    std::vector<Screen> result;
    for (const ShellMonitor& m : s->monitors) {
        Screen out;
        // The shell's monitor index is stable while the monitors are.
        out.id = "gnome-monitor-" + std::to_string(m.index);
        // Indexes count from 0 and display numbers from 1, so 0 stays free as the value of an
        // unset number.
        out.number = static_cast<std::uint32_t>(m.index) + 1;
        out.frame = flip(m.frame);
        out.visibleFrame = flip(m.work);
        out.localizedName = "Screen " + std::to_string(m.index + 1);
        result.push_back(out);
    }
    return result;
}

// --- Hotkeys, bell, log -----------------------------------------------------------------------

int GnomeWindowSystem::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    const auto accelerator = acceleratorFor(keyCode, mods);
    if (lost_ || !up_ || !accelerator) return refused;
    // An earlier grab under this id goes first; otherwise asking for the same combination again
    // would be refused because of our own grab. A key without a name returns before this and
    // leaves the old grab alone.
    unregisterHotKey(id);
    const QDBusMessage reply =
        call(QStringLiteral("GrabAccelerator"), {QString::fromStdString(*accelerator)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return refused;
    const uint action = reply.arguments().first().toUInt();
    // The shell grabs nothing for a combination it or another program already uses.
    if (action == 0) return hotKeyExists;
    grabs_[id] = action;
    return 0;
}

void GnomeWindowSystem::unregisterHotKey(std::uint32_t id) {
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    // The entry is forgotten even when the shell cannot be told, so no later signal is matched to
    // this id.
    if (!lost_ && up_)
        call(QStringLiteral("UngrabAccelerator"), {QVariant::fromValue(uint(it->second))});
    grabs_.erase(it);
}

void GnomeWindowSystem::accelerator(std::uint32_t action) {
    // The shell reports its own action number, which is looked up here to find the caller's id; an
    // unknown number calls nothing.
    for (const auto& [id, grabbed] : grabs_)
        if (grabbed == action && hotKey_) hotKey_(id);
}

void GnomeWindowSystem::beep() {
    if (!lost_ && up_) call(QStringLiteral("Beep"), {}, 1000);
}

void GnomeWindowSystem::writeLog(const std::string& text) {
    writeSystemLog(text);
}

}  // namespace gridmoor::gnome
