// The Gridmoor instance (gridmoor-instance): holds its display's lock, runs Gridmoor and takes
// command URLs until SIGTERM or SIGINT. The gridmoor program starts it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/base/BuildInfo.h"
#include "app/commands/URLTrigger.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/LoginItem.h"
#include "app/shell/App.h"
#include "app/shell/CommandChannel.h"
#include "app/updates/Updater.h"
#include "app/usage/SelfCheck.h"
#include "client/CommandProtocol.h"
#include "core/BackendChoice.h"
#include "net/Manager.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/gnome/GnomeWindowSystem.h"
#include "platform/kwin/KWinWindowSystem.h"
#include "platform/x11/InstanceClaim.h"
#include "platform/x11/X11WindowSystem.h"
#include "update/Installer.h"

namespace {

using namespace gridmoor;

constexpr const char* readyVariable = "GRIDMOOR_READY_FD";

// Tells a waiting `gridmoor <url>` how the start went: "ready" when this instance listens for
// commands, "running" when another instance has the display.
void signalReady(const char* word) {
    const char* fdText = std::getenv(readyVariable);
    if (fdText == nullptr) return;
    const int fd = std::atoi(fdText);
    if (fd > 2) {
        const std::string line = std::string(word) + "\n";
        [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
    ::unsetenv(readyVariable);
}

int quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 'q';
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

// SIGTERM and SIGINT only note that they came; the event loop then quits, so that everything
// ends through the one way out below. A signal before the loop runs ends it as soon as it starts.
bool catchQuitSignals() {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

// While the event loop runs: the server to answer from, should the display go.
CommandServer* runningServer = nullptr;
// What going away means for the backend in use, for the clients and the log.
std::string displayGone = "the X display went away";

// The display went away: whatever noticed first (the window system's connection, or the
// toolkit's, which then calls exit(1) itself), the instance tells its clients, says so in the log
// and ends with success, as at SIGTERM: there is nothing left that it could do. It ends at once,
// without the application object's teardown, which would talk to the dead display.
[[noreturn]] void leaveForLostDisplay() {
    const std::string why = displayGone;
    if (runningServer != nullptr) runningServer->abandon(why);
    runningServer = nullptr;
    Platform::ws().log("Gridmoor: " + why + "; quitting");  // installed before either can call
    std::fflush(stderr);
    ::_exit(0);
}

// The toolkit ends the process with exit(1) when its own display connection (X11 or Wayland)
// breaks; that exit comes here first and is made the same clean ending.
void onExit() {
    if (runningServer == nullptr) return;  // not from inside the event loop
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0) leaveForLostDisplay();
    // On Wayland the toolkit exits only when its compositor connection broke.
    if (qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("wayland"))
        leaveForLostDisplay();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The backend the session asks for: GRIDMOOR_BACKEND, or --backend=NAME, which wins.
std::optional<std::string> forcedBackend(int argc, char** argv) {
    std::string forced = environment("GRIDMOOR_BACKEND");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--backend=")) return std::nullopt;
        forced = arg.substr(std::strlen("--backend="));
    }
    return forced;
}

// `gridmoor --self-check`: what this copy is and how it is kept up to date, without a display.
// Exits 1 only for a signature that is there and fails.
int selfCheck() {
    // The same line as `gridmoor --version`.
    const std::string build = BuildInfo::build();
    std::printf("Gridmoor %s (%s)\n", BuildInfo::version().c_str(),
                build == "missing" ? "no build number" : ("build " + build).c_str());
    const QString key = BuildInfo::releasePublicKeyText();
    std::printf("release key: %s\n", key.isEmpty() ? "none" : qPrintable(key));
    const SelfCheck::Verdict& verdict = SelfCheck::self();
    std::printf("release signature: %s (%s)\n", qPrintable(SelfCheck::describe(verdict.signature)),
                qPrintable(verdict.why));
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const update::Installer::Place place = update::Installer::judge(self);
    if (place.replaceable && key.isEmpty()) {
        std::printf("updates: installs none by itself, as this build carries no release key\n");
    } else if (place.replaceable) {
        std::printf("updates: replaces %s with releases signed by the release key\n",
                    qPrintable(self));
    } else {
        std::printf(
            "updates: never replaces itself (%s); update it with the package manager that "
            "installed it, or from the release page\n",
            qPrintable(place.why));
    }
    return verdict.signature == SelfCheck::Signature::bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0) return selfCheck();
    const auto forced = forcedBackend(argc, argv);
    if (!forced) {
        std::fprintf(
            stderr,
            "usage: gridmoor-instance [--backend=x11|kwin|gnome|auto] (started by gridmoor; run "
            "that instead)\n");
        return 2;
    }
    const CommandProtocol::Places places =
        CommandProtocol::prepare(CommandProtocol::Environment::ofProcess());
    if (!places.error.empty()) {
        std::fprintf(stderr, "Gridmoor: %s\n", places.error.c_str());
        return 1;
    }
    // Taken before the socket is touched and held until the process ends: this, not whether a
    // socket answers in time, decides which instance runs.
    const CommandProtocol::InstanceLock lock(places.lock);
    if (lock.state() == CommandProtocol::InstanceLock::State::heldElsewhere) {
        std::printf("Gridmoor is already running\n");
        signalReady("running");
        return 0;
    }
    if (lock.state() == CommandProtocol::InstanceLock::State::failed) {
        std::fprintf(stderr, "Gridmoor: %s\n", lock.error().c_str());
        return 1;
    }
    if (!catchQuitSignals()) {
        std::fprintf(stderr, "Gridmoor: cannot watch for SIGTERM and SIGINT\n");
        return 1;
    }
    const SessionFacts facts{*forced, environment("WAYLAND_DISPLAY"), environment("DISPLAY"),
                             environment("XDG_SESSION_TYPE"), environment("XDG_CURRENT_DESKTOP")};
    // Only a session that may be Plasma's or GNOME's on Wayland asks the bus, which needs the
    // application object; every other session is decided, and its X display claimed, before Qt,
    // which gives up on a missing display on its own terms.
    const Backend likely = chooseBackend(facts, [](Backend) { return true; }).backend;
    const bool mayBeWayland = likely != Backend::x11;
    std::unique_ptr<QApplication> application;
    auto makeApplication = [&] {
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName("Gridmoor");
        QApplication::setQuitOnLastWindowClosed(false);
    };
    // Qt's Wayland platform ends the process at once, past every exit handler, when the
    // compositor goes. On GNOME, where its windows may as well be Xwayland's, they are: the
    // shell going then ends the instance the clean way, through the lost X connection.
    if (likely == Backend::gnome && !facts.x11Display.empty() &&
        std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (mayBeWayland) makeApplication();
    BackendChoice choice = chooseBackend(facts, [&](Backend b) {
        if (!mayBeWayland) return false;
        return b == Backend::kwin ? kwin::KWinWindowSystem::kwinAnswers()
                                  : gnome::GnomeWindowSystem::shellAnswers();
    });
    if (!choice.error.empty()) {
        std::fprintf(stderr, "Gridmoor: %s\n", choice.error.c_str());
        return 1;
    }
    std::unique_ptr<WindowSystem> windowSystem;
    std::unique_ptr<x11::InstanceClaim> claim;
    auto heldElsewhere = [] {
        std::printf(
            "Gridmoor is already running on this display (started with another runtime "
            "folder or display name)\n");
        signalReady("running");
        return 0;
    };
    if (choice.backend != Backend::x11) {
        // The session's Xwayland display is claimed too, so that an instance that falls back to
        // it (another runtime folder, the compositor's bus name then taken) finds this one there.
        if (!facts.x11Display.empty()) {
            claim = std::make_unique<x11::InstanceClaim>(nullptr);
            if (claim->state() == x11::InstanceClaim::State::heldElsewhere) return heldElsewhere();
        }
        QString error;
        const bool kwin = choice.backend == Backend::kwin;
        if (kwin) {
            windowSystem = kwin::KWinWindowSystem::connect(&error);
        } else if (auto gnome = gnome::GnomeWindowSystem::connect(&error)) {
            // Hotkeys go through the extension: when it comes (switched on, or the shell
            // restarted it) they are grabbed anew, and when it goes their problems show.
            gnome->onAccessChanged([] { HotKeyBindings::reload(); });
            windowSystem = std::move(gnome);
        }
        if (!windowSystem) {
            std::fprintf(stderr, "Gridmoor: cannot reach %s: %s\n", kwin ? "KWin" : "GNOME Shell",
                         qPrintable(error));
            if (facts.forced == "kwin" || facts.forced == "gnome" || facts.x11Display.empty())
                return 1;
            choice = BackendChoice{Backend::x11, true, {}};
        } else {
            displayGone = kwin ? "KWin went away" : "GNOME Shell went away";
        }
    }
    if (choice.backend == Backend::x11) {
        if (!claim) claim = std::make_unique<x11::InstanceClaim>(nullptr);
        if (claim->state() == x11::InstanceClaim::State::noServer) {
            std::fprintf(stderr, "Gridmoor: cannot connect to the X display \"%s\"\n",
                         facts.x11Display.c_str());
            return 1;
        }
        if (claim->state() == x11::InstanceClaim::State::heldElsewhere) return heldElsewhere();
        if (!application) makeApplication();
        windowSystem = x11::X11WindowSystem::connect(nullptr);
        if (!windowSystem) {
            std::fprintf(stderr, "Gridmoor: cannot connect to the X display \"%s\"\n",
                         facts.x11Display.c_str());
            return 1;
        }
    }
    QSocketNotifier quitSignal(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitSignal, &QSocketNotifier::activated, [] { QApplication::quit(); });

    QtClock clock;
    Platform::install(*windowSystem, clock);
    if (const char* client = std::getenv("GRIDMOOR_CLIENT")) {
        LoginItem::setExecutable(QString::fromLocal8Bit(client));
        ::unsetenv("GRIDMOOR_CLIENT");
    }

    CommandServer server([](const std::string& url) { URLTrigger::handle(url); }, clock);
    bool listening = false;
    App::start(
        [&] {
            std::string error;
            listening = server.listen(places.socket, &error);
            if (!listening) Platform::ws().log("Gridmoor: cannot take command URLs: " + error);
        },
        [] { leaveForLostDisplay(); });
    if (!listening) return 1;
    if (choice.xwaylandOnly)
        Platform::ws().log(
            "Gridmoor: this Wayland desktop has no backend of its own yet: only X11 programs "
            "(through Xwayland) can be arranged");
    Platform::ws().log("Gridmoor: running; send commands with gridmoor 'gridmoor://fit'");
    signalReady("ready");

    runningServer = &server;
    std::atexit(onExit);
    const int status = application->exec();
    runningServer = nullptr;
    // The one way out: no more commands and no socket, then no tray icon, hotkey grabs or X
    // connection; the lock goes last, when `lock` ends with this function.
    server.stop();
    App::stop();
    net::shutdown();
    Platform::ws().log("Gridmoor: quitting");
    windowSystem.reset();
    claim.reset();
    if (Updater::shared().relaunchRequested() && Updater::shared().controller) {
        // The socket, the X connections and the claim are closed by now and the instance lock
        // is close-on-exec, so the new version takes them all.
        const QByteArray program =
            QFile::encodeName(Updater::shared().controller->config().installTarget);
        ::execv(program.constData(), argv);
        std::fprintf(stderr, "Gridmoor: could not start the new version: %s\n",
                     std::strerror(errno));
    }
    return status;
}
