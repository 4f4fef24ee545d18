// Gridmoor on a real headless GNOME Shell (Wayland, with Xwayland) through its own shell
// extension: the backend and the actions on native GTK windows and an X11 one. One shell serves
// every test of this program.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QProcess>
#include <QSocketNotifier>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/Report.h"
#include "app/commands/BuiltInRun.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/HotKeyCenter.h"
#include "app/restore/AutoRestore.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/screens/ScreenMap.h"
#include "app/settings/SettingsStore.h"
#include "app/shell/App.h"
#include "app/targets/Scope.h"
#include "app/targets/Target.h"
#include "core/FitPlanner.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/gnome/GnomeWindowSystem.h"
#include "support/GnomeSession.h"
#include "support/QtWait.h"
#include "support/TrayWatcher.h"
#include "support/WaylandTestReads.h"

namespace gridmoor::testing {
namespace {

GnomeSession* session = nullptr;

// Calls a method of the shell on the session bus; the reply, or an error message.
QDBusMessage shellCall(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& args = {}) {
    auto call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// With GRIDMOOR_GNOME_SCREENSHOT=<file.png>, what the shell shows is saved there (for the
// README). The shell's screenshot interface answers only callers that own one of the desktop's
// screenshot names, which this private session's bus lets the test take.
void screenshot() {
    const char* file = std::getenv("GRIDMOOR_GNOME_SCREENSHOT");
    if (file == nullptr) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.gnome.Screenshot")));
    const QDBusMessage reply = shellCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"),
        {false, false, QString::fromLocal8Bit(file)});
    bus.unregisterService(QStringLiteral("org.gnome.Screenshot"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().value(0).toBool());
}

class GnomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->ok()) << session->error();
        QString error;
        ws_ = gnome::GnomeWindowSystem::connect(&error);
        ASSERT_NE(ws_, nullptr) << error.toStdString();
        ASSERT_TRUE(ws_->isTrusted());
        Platform::install(*ws_, clock_);
        App::resetState();
        SettingsStore::load();
    }
    void TearDown() override {
        App::resetState();
        ws_.reset();
        for (pid_t pid : clients_)
            session->stop(pid);
    }

    pid_t gtkWindows(const std::string& title, int count) {
        const auto pid = session->launchGtkWindows(title, count);
        EXPECT_TRUE(pid);
        if (!pid) return 0;
        clients_.push_back(*pid);
        EXPECT_TRUE(pumpUntil([&] { return windowsOf(*ws_, *pid).size() == std::size_t(count); }));
        return *pid;
    }

    pid_t x11Windows(const std::string& title, int count) {
        const pid_t pid = session->spawn({GRIDMOOR_TEST_CLIENT, "--title", title, "--count",
                                          std::to_string(count), "--size", "300x200"});
        clients_.push_back(pid);
        EXPECT_TRUE(pumpUntil([&] { return windowsOf(*ws_, pid).size() == std::size_t(count); }));
        return pid;
    }

    // Brings a window's application to the front, as clicking it would.
    void activate(Element window) {
        ws_->setAttribute(window, Attr::main, true);
        const QDBusMessage reply = shellCall(
            QString::fromLatin1(gnome::extensionService), QString::fromLatin1(gnome::extensionPath),
            QString::fromLatin1(gnome::extensionInterface), QStringLiteral("Activate"),
            {QVariant::fromValue(qulonglong(window.id))});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return ws_->attribute(window, Attr::main) == AXValue{true}; }));
    }

    void fitAndUndo(Pid pid, std::size_t count, bool picture = false) {
        const auto windows = windowsOf(*ws_, pid);
        ASSERT_EQ(windows.size(), count);
        activate(windows.front());
        const RunningApp app = appOf(*ws_, pid);
        std::map<std::uint64_t, Rect> before;
        for (Element w : windows)
            before[w.id] = frameOf(*ws_, w);
        const Target target = Target::resolve(app);
        const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
        ASSERT_EQ(plan.size(), count);

        LayoutActions::fit(app);
        ASSERT_TRUE(Report::last());
        EXPECT_EQ(Report::last()->title, "Fit " + app.localizedName.value_or("") + ": " +
                                             std::to_string(count) + " windows");
        EXPECT_TRUE(Report::last()->problems.empty()) << Report::last()->problems.front();
        for (std::size_t i = 0; i < count; ++i) {
            const Rect frame = frameOf(*ws_, target.windows[i].element);
            EXPECT_TRUE(nearFrame(frame, plan[i])) << i;
            // The top bar keeps its 32 pixels.
            EXPECT_GE(frame.y, 32) << i;
        }
        if (picture) screenshot();

        Report::post(UndoStore::undo(), true);
        EXPECT_EQ(Report::last()->title, "Undo: " + std::to_string(count) + " windows");
        for (Element w : windows)
            EXPECT_TRUE(nearFrame(frameOf(*ws_, w), before.at(w.id)));
    }

    std::unique_ptr<gnome::GnomeWindowSystem> ws_;
    QtClock clock_;
    std::vector<pid_t> clients_;
};

TEST_F(GnomeTest, ListsMonitorsAndWindowsAsTheShellHasThem) {
    const auto screens = ws_->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1440, 900}));
    // The top bar is on the primary monitor only.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1440, 868}));
    EXPECT_EQ(screens[1].frame, (Rect{1440, 100, 1280, 800}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);

    const pid_t pid = gtkWindows("Listed", 2);
    const RunningApp app = appOf(*ws_, pid);
    EXPECT_EQ(app.bundleId, "org.gridmoor.TestWindows");
    EXPECT_EQ(app.policy, ActivationPolicy::regular);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    std::vector<std::string> titles;
    for (Element w : windows) {
        titles.push_back(std::get<std::string>(*ws_->attribute(w, Attr::title)));
        EXPECT_EQ(ws_->attribute(w, Attr::subrole), AXValue{std::string("AXStandardWindow")});
        EXPECT_EQ(ws_->attribute(w, Attr::minimized), AXValue{false});
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Listed 1", "Listed 2"}));
    // Activation brings the application to the front, and the window is the one it gives next.
    std::vector<pid_t> activated;
    ws_->onAppActivated([&](const RunningApp& a) { activated.push_back(a.pid); });
    for (Element w : {windows[1], windows[0]}) {
        activate(w);
        EXPECT_EQ(ws_->frontmostApp()->pid, pid);
        EXPECT_EQ(ws_->attribute(ws_->applicationElement(pid), Attr::focusedWindow), AXValue{w});
    }
    EXPECT_TRUE(pumpUntil([&] { return !activated.empty() && activated.back() == pid; }));
    // Focus gone elsewhere and back before Gridmoor hears of either, as on a busy machine: the
    // application came to the front again all the same.
    activated.clear();
    for (Element w : {windows[1], windows[0]})
        shellCall(QString::fromLatin1(gnome::extensionService),
                  QString::fromLatin1(gnome::extensionPath),
                  QString::fromLatin1(gnome::extensionInterface), QStringLiteral("Activate"),
                  {QVariant::fromValue(qulonglong(w.id))});
    EXPECT_TRUE(pumpUntil([&] { return !activated.empty() && activated.back() == pid; }));
    for (const RunningApp& a : ws_->runningApps())
        EXPECT_NE(a.pid, ::getpid());
}

TEST_F(GnomeTest, AReadAfterAWriteSeesTheFramesLand) {
    const pid_t pid = gtkWindows("Written", 4);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 4u);
    // The last one goes to the second monitor.
    const Rect frames[] = {
        {0, 32, 720, 434}, {720, 32, 720, 434}, {0, 466, 720, 434}, {1500, 300, 600, 400}};
    for (std::size_t i = 0; i < 4; ++i) {
        ws_->setAttribute(windows[i], Attr::position, Point{frames[i].x, frames[i].y});
        ws_->setAttribute(windows[i], Attr::size, Size{frames[i].width, frames[i].height});
    }
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(nearFrame(frameOf(*ws_, windows[i]), frames[i])) << i;
}

TEST_F(GnomeTest, FitThenUndoNativeWindows) {
    fitAndUndo(gtkWindows("Fitted", 4), 4, true);
}

TEST_F(GnomeTest, FitThenUndoAnXwaylandWindow) {
    fitAndUndo(x11Windows("Through X", 2), 2);
}

TEST_F(GnomeTest, AWindowAtItsMinimumAnswersWhenAskedForLessAgain) {
    const pid_t pid = gtkWindows("Small", 1);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 1u);
    // Asked for less than its client allows, it keeps its minimum; asked again, it changes
    // nothing and so tells nothing, which the extension must not wait out (5 s here, more than
    // this call is given).
    const auto tooSmall = [&] {
        auto call = QDBusMessage::createMethodCall(
            QString::fromLatin1(gnome::extensionService), QString::fromLatin1(gnome::extensionPath),
            QString::fromLatin1(gnome::extensionInterface), QStringLiteral("MoveFrames"));
        call << QStringLiteral("[{\"id\":\"%1\",\"frame\":[100,100,1,1]}]").arg(windows[0].id)
             << 5000u;
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    };
    const QDBusMessage first = tooSmall();
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    const Rect least = frameOf(*ws_, windows[0]);
    EXPECT_GT(least.width, 1);
    EXPECT_GT(least.height, 1);
    const QDBusMessage again = tooSmall();
    EXPECT_EQ(again.type(), QDBusMessage::ReplyMessage) << again.errorMessage().toStdString();
    EXPECT_TRUE(nearFrame(frameOf(*ws_, windows[0]), least));
    // Its minimum does not hold it back from growing again.
    ws_->setAttribute(windows[0], Attr::size, Size{500, 400});
    EXPECT_TRUE(nearFrame(frameOf(*ws_, windows[0]), Rect{least.x, least.y, 500, 400}));
}

TEST_F(GnomeTest, AWindowThatClosesMidActionIsLeftOut) {
    const pid_t pid = gtkWindows("Closing", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    ws_->setAttribute(windows[0], Attr::position, Point{100, 100});
    session->stop(pid);
    std::erase(clients_, pid);
    ASSERT_TRUE(pumpUntil([&] { return !ws_->attribute(windows[1], Attr::title); }));
    EXPECT_FALSE(ws_->attribute(windows[0], Attr::position));
    EXPECT_EQ(ws_->attribute(ws_->applicationElement(pid), Attr::windows), std::nullopt);
}

TEST_F(GnomeTest, AHotKeyPressedOnTheKeyboardRunsItsActionAndATakenOneIsRefused) {
    // The built-in actions' hotkeys as the program registers them; Fit Windows is
    // Control-Option-Command-F, which the shell grabs as <Control><Alt><Super>f.
    HotKeyBindings::setActions(BuiltInRun::handlers());
    HotKeyBindings::reload();
    // The shell keeps them until released, into the tests after this one.
    struct Released {
        ~Released() { HotKeyCenter::clear(); }
    } released;
    ASSERT_TRUE(HotKeyBindings::combos().contains("fit"))
        << (HotKeyBindings::problems().empty() ? "" : HotKeyBindings::problems().front());
    // Command-Left is the shell's own (tiling to the left).
    EXPECT_EQ(ws_->registerHotKey(99, 123, 0x100), WindowSystem::hotKeyExists);
    const pid_t pid = gtkWindows("Keyed", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    activate(windows.front());
    const Target target = Target::resolve(appOf(*ws_, pid));
    const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
    ASSERT_FALSE(nearFrame(frameOf(*ws_, target.windows[0].element), plan[0]));

    // The keys go in as the desktop's remote-desktop service lets a remote keyboard type.
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage created =
        shellCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service,
                  QStringLiteral("CreateSession"));
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    const QString path = created.arguments().first().value<QDBusObjectPath>().path();
    const QString keyboard = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
    ASSERT_EQ(shellCall(service, path, keyboard, QStringLiteral("Start")).type(),
              QDBusMessage::ReplyMessage);
    constexpr uint controlL = 0xffe3, altL = 0xffe9, superL = 0xffeb, f = 0x66;
    for (uint key : {controlL, altL, superL, f})
        shellCall(service, path, keyboard, QStringLiteral("NotifyKeyboardKeysym"), {key, true});
    for (uint key : {f, superL, altL, controlL})
        shellCall(service, path, keyboard, QStringLiteral("NotifyKeyboardKeysym"), {key, false});
    shellCall(service, path, keyboard, QStringLiteral("Stop"));
    ASSERT_TRUE(pumpUntil([&] { return Report::last().has_value(); }));
    EXPECT_EQ(Report::last()->title, "Fit org.gridmoor.TestWindows: 2 windows");
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(nearFrame(frameOf(*ws_, target.windows[i].element), plan[i])) << i;
}

TEST_F(GnomeTest, TheExtensionAnswersNoOtherProgram) {
    QProcess other;
    QStringList env;
    for (const std::string& e : session->environment({}))
        env << QString::fromStdString(e);
    other.setEnvironment(env);
    other.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QString::fromLatin1(gnome::extensionService), QStringLiteral("--object-path"),
                 QString::fromLatin1(gnome::extensionPath), QStringLiteral("--method"),
                 QStringLiteral("org.gridmoor.Shell1.GetState")});
    ASSERT_TRUE(pumpUntil([&] { return other.state() == QProcess::NotRunning; }));
    EXPECT_NE(other.exitCode(), 0);
    EXPECT_TRUE(other.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(other.readAllStandardError().contains("AccessDenied"));
}

TEST_F(GnomeTest, SaysWhyWindowsAreOutOfReachAndSwitchesTheExtensionBackOn) {
    using gnome::ExtensionStatus;
    // An extension the shell has never seen: first not installed, then installed after the
    // shell started, which it sees only at the next log-in.
    gnome::ShellExtension absent(QDBusConnection::sessionBus(), "absent@gridmoor.test");
    const auto notInstalled = absent.inspect(false);
    EXPECT_EQ(notInstalled.status, ExtensionStatus::notInstalled);
    EXPECT_EQ(gnome::wordsFor(notInstalled).reason, "GNOME Shell Extension Missing");
    const auto folder =
        std::filesystem::path(session->home()) / "data/gnome-shell/extensions/absent@gridmoor.test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "metadata.json") << "{}";
    const auto notLoaded = absent.inspect(false);
    EXPECT_EQ(notLoaded.status, ExtensionStatus::notLoaded);
    EXPECT_EQ(gnome::wordsFor(notLoaded).reason, "Log Out and In to Finish Installing");
    std::filesystem::remove_all(folder);

    // Gridmoor's own, switched off by the user: access goes, says so, and comes back on asking.
    int changes = 0;
    ws_->onAccessChanged([&] { ++changes; });
    const QString uuid = QString::fromLatin1(gnome::extensionUuid);
    const auto extensions = [&](const QString& method) {
        return shellCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                         QStringLiteral("org.gnome.Shell.Extensions"), method, {uuid});
    };
    ASSERT_EQ(extensions(QStringLiteral("DisableExtension")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(pumpUntil([&] { return !ws_->isTrusted(); }));
    EXPECT_EQ(ws_->accessProblem().reason, "GNOME Shell Extension Disabled");
    EXPECT_FALSE(ws_->attribute(ws_->applicationElement(::getpid()), Attr::windows));
    EXPECT_EQ(ws_->registerHotKey(1, 5, 0x1000 | 0x800), gnome::GnomeWindowSystem::refused);
    // Asked, it is switched on and answers at once, as the menu's explanation expects.
    ws_->requestTrust();
    EXPECT_TRUE(ws_->isTrusted());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ws_->screens().size(), 2u);
}

TEST_F(GnomeTest, AMonitorComingBackRestoresTheDefaultSavedForIt) {
    const pid_t pid = gtkWindows("Docked", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    activate(windows[0]);
    // One window on each monitor, saved as the default of the two-monitor set.
    const Rect wanted[] = {{100, 100, 600, 400}, {1600, 150, 700, 450}};
    for (std::size_t i = 0; i < 2; ++i) {
        ws_->setAttribute(windows[i], Attr::position, Point{wanted[i].x, wanted[i].y});
        ws_->setAttribute(windows[i], Attr::size, Size{wanted[i].width, wanted[i].height});
    }
    const Rect saved[] = {frameOf(*ws_, windows[0]), frameOf(*ws_, windows[1])};
    // The files this test writes go with it, and both monitors come back even when it fails.
    struct Undone {
        ~Undone() {
            session->run({"/usr/bin/python3", GRIDMOOR_GNOME_MONITORS, "all"});
            QFile::remove(ArrangementStore::file());
            QFile::remove(SettingsStore::file());
        }
    } undone;
    ASSERT_TRUE(nearFrame(saved[1], wanted[1]));
    const Scope scope = Scope::of(appOf(*ws_, pid));
    const std::string docked = DisplayKey::current();
    ArrangementStore::upsert(SaveRestore::capture(scope, "Both"));
    SettingsStore::update([&](Settings& s) {
        s.defaults[scope.id + "|" + docked] = "Both";
        s.restoreDelaySeconds = 0.5;
    });
    AutoRestore::start();
    const auto monitors = [&](const char* which) {
        return session->run({"/usr/bin/python3", GRIDMOOR_GNOME_MONITORS, which}).has_value();
    };

    ASSERT_TRUE(monitors("one"));
    ASSERT_TRUE(pumpUntil([&] { return ws_->screens().size() == 1; }));
    ASSERT_NE(DisplayKey::current(), docked);
    for (Element w : windows) {
        ws_->setAttribute(w, Attr::position, Point{300, 200});
        ws_->setAttribute(w, Attr::size, Size{500, 350});
    }
    ASSERT_TRUE(nearFrame(frameOf(*ws_, windows[1]), Rect{300, 200, 500, 350}));
    ASSERT_TRUE(monitors("all"));
    ASSERT_TRUE(pumpUntil([&] { return ws_->screens().size() == 2; }));
    EXPECT_EQ(DisplayKey::current(), docked);
    EXPECT_FALSE(nearFrame(frameOf(*ws_, windows[1]), saved[1]));
    // The shell itself leaves them where they were moved; after the delay the default of the
    // two-monitor set comes back.
    EXPECT_TRUE(pumpUntil([&] {
        return nearFrame(frameOf(*ws_, windows[0]), saved[0]) &&
               nearFrame(frameOf(*ws_, windows[1]), saved[1]);
    })) << nearFrame(frameOf(*ws_, windows[0]), saved[0])
        << nearFrame(frameOf(*ws_, windows[1]), saved[1]);
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore \"Both\": 2 windows");

    // Once more, with the monitor gone and back before Gridmoor hears of either, as on a busy
    // machine: by the time it reads the state, the screens are as they were, yet they changed.
    for (Element w : windows) {
        ws_->setAttribute(w, Attr::position, Point{300, 200});
        ws_->setAttribute(w, Attr::size, Size{500, 350});
    }
    ASSERT_TRUE(nearFrame(frameOf(*ws_, windows[0]), Rect{300, 200, 500, 350}));
    Report::resetLast();
    ASSERT_TRUE(monitors("one"));
    ASSERT_TRUE(monitors("all"));
    EXPECT_TRUE(pumpUntil([&] {
        return nearFrame(frameOf(*ws_, windows[0]), saved[0]) &&
               nearFrame(frameOf(*ws_, windows[1]), saved[1]);
    }));
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore \"Both\": 2 windows");
}

// The gridmoor program in the GNOME session: it chooses the GNOME backend by itself, takes
// command URLs, shows its tray icon through the desktop's AppIndicator extension, and ends when
// the shell does. These run last: the last one ends the shell.
class GnomeProgramTest : public ::testing::Test {
  protected:
    static inline pid_t instancePid = 0;
    // Runs the gridmoor program to its end: its standard output, or nothing when it failed.
};

TEST_F(GnomeProgramTest, ItsHotKeysAreFreedWhenItDies) {
    TrayWatcher tray(TrayWatcher::Role::reader);
    const pid_t instance = session->spawn({GRIDMOOR_INSTANCE});
    ASSERT_GT(instance, 0);
    // Its hotkeys are grabbed before its tray icon shows.
    ASSERT_TRUE(pumpUntil([&] { return tray.items().size() == 1; }, 20s));
    QString error;
    auto ws = gnome::GnomeWindowSystem::connect(&error);
    ASSERT_NE(ws, nullptr) << error.toStdString();
    // Fit Windows' keys, which the running instance holds.
    constexpr std::uint32_t f = 3, fitMods = 0x1000 | 0x800 | 0x100;
    EXPECT_EQ(ws->registerHotKey(1, f, fitMods), WindowSystem::hotKeyExists);
    // Killed, it releases nothing itself; the extension lets go when it leaves the bus, which
    // the bus tells of its tray item's connection too.
    const QString connection =
        tray.items().first().section(QLatin1Char('/'), 0, 0).section(QLatin1Char('@'), 0, 0);
    QDBusServiceWatcher gone(connection, QDBusConnection::sessionBus(),
                             QDBusServiceWatcher::WatchForUnregistration);
    bool left = false;
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, [&] { left = true; });
    ::kill(instance, SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return left; }));
    ::waitpid(instance, nullptr, 0);
    EXPECT_EQ(ws->registerHotKey(1, f, fitMods), 0);
    ws->unregisterHotKey(1);
    // The tray forgets it too, before the next instance shows its icon.
    EXPECT_TRUE(pumpUntil([&] { return tray.items().isEmpty(); }));
}

TEST_F(GnomeProgramTest, ChoosesGnomeTakesURLsAnswersFromItsTrayAndComesToTheFrontAgain) {
    TrayWatcher tray(TrayWatcher::Role::reader);
    const auto pid = session->launchGtkWindows("Commanded", 3);
    ASSERT_TRUE(pid);
    // Started as the desktop's autostart would, with no backend named: it finds the shell.
    instancePid = session->spawn({GRIDMOOR_INSTANCE});
    ASSERT_GT(instancePid, 0);
    ASSERT_TRUE(pumpUntil([&] { return !tray.items().isEmpty(); }, 20s));
    const auto fit =
        runGridmoor(session->environment({}),
                    {QStringLiteral("gridmoor://fit?bundle=org.gridmoor.TestWindows")});
    ASSERT_TRUE(fit);
    EXPECT_EQ(*fit, "Fit org.gridmoor.TestWindows: 3 windows\n");

    const QString item = tray.items().first();
    const QStringList labels = tray.menuLabels(item);
    EXPECT_TRUE(labels.contains(QStringLiteral("Fit Windows"))) << labels.join(", ").toStdString();
    ASSERT_TRUE(tray.click(item, QStringLiteral("Undo")));
    QFileSystemWatcher reports({QString::fromStdString(session->home() + "/data/Gridmoor")});
    EXPECT_TRUE(pumpUntil([&] { return lastReportTitle(session->home()) == "Undo: 3 windows"; }))
        << lastReportTitle(session->home());

    // Started again, it opens its settings window in front of the windows it arranged.
    const auto again = runGridmoor(session->environment({}), {});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "Gridmoor is already running; its settings window is open\n");
    QString error;
    auto ws = gnome::GnomeWindowSystem::connect(&error);
    ASSERT_NE(ws, nullptr) << error.toStdString();
    EXPECT_TRUE(pumpUntil([&] {
        const auto front = ws->frontmostApp();
        return front && front->pid == instancePid;
    }));
}

// Last: it ends the session's shell.
TEST_F(GnomeProgramTest, GnomeShellQuittingEndsTheInstanceCleanly) {
    ASSERT_GT(instancePid, 0);
    session->stopShell();
    int status = -1;
    // A process descriptor becomes readable when the process ends, and wakes the wait.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, instancePid, 0));
    ASSERT_GE(ended, 0);
    QSocketNotifier endNotice(ended, QSocketNotifier::Read);
    EXPECT_TRUE(
        pumpUntil([&] { return ::waitpid(instancePid, &status, WNOHANG) == instancePid; }, 15s));
    ::close(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream log(session->home() + "/clients.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Gridmoor: GNOME Shell went away; quitting"), std::string::npos) << text;
}

}  // namespace
}  // namespace gridmoor::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The session's buses and displays must be this process's before Qt first opens the bus.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename();
    gridmoor::testing::GnomeSession gnomeSession(
        {{"1440x900", "1280x800"},
         {"gridmoor@brackwen.org", "ubuntu-appindicators@ubuntu.com"},
         {self}});
    if (gnomeSession.ok()) gnomeSession.exportEnvironment();
    // This process shows nothing, and must outlive the shell when a test ends it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gridmoor::testing::session = &gnomeSession;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
