// Gridmoor on a real headless KWin (Wayland, with Xwayland): the backend and the actions on
// native Wayland windows and an X11 one. One KWin serves every test of this program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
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
#include "app/targets/Target.h"
#include "core/FitPlanner.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/kwin/GlobalShortcuts.h"
#include "platform/kwin/KWinWindowSystem.h"
#include "support/KWinSession.h"
#include "support/QtWait.h"
#include "support/TrayWatcher.h"
#include "support/WaylandTestReads.h"

namespace gridmoor::testing {
namespace {

KWinSession* session = nullptr;

// With GRIDMOOR_KWIN_SCREENSHOT=<file.png>, what KWin shows is saved there (for the README),
// through KWin's screenshot interface.
void screenshot() {
    const char* file = std::getenv("GRIDMOOR_KWIN_SCREENSHOT");
    if (file == nullptr) return;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // KWin writes the picture while the call is under way: read it all before the answer. The
    // call's copy of the write end goes with the call, or the read would never end.
    QDBusPendingCall pending = [&] {
        auto call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureScreen"));
        call << QStringLiteral("Virtual-0") << QVariantMap{}
             << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        return QDBusConnection::sessionBus().asyncCall(call);
    }();
    ::close(fds[1]);
    // The call keeps its own copy of the write end until it is answered, so the picture is read
    // as it comes, to its size, rather than to the pipe's end.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QSocketNotifier readable(fds[0], QSocketNotifier::Read);
    QByteArray data;
    QVariantMap meta;
    auto complete = [&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        if (meta.isEmpty() && pending.isFinished() &&
            pending.reply().type() == QDBusMessage::ReplyMessage)
            meta = qdbus_cast<QVariantMap>(pending.reply().arguments().first());
        return !meta.isEmpty() &&
               data.size() >= meta["stride"].toLongLong() * meta["height"].toLongLong();
    };
    QDBusPendingCallWatcher answered(pending);
    const bool whole = pumpUntil(complete);
    ::close(fds[0]);
    ASSERT_TRUE(whole) << pending.reply().errorMessage().toStdString();
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), meta["width"].toInt(),
                       meta["height"].toInt(), meta["stride"].toInt(),
                       static_cast<QImage::Format>(meta["format"].toInt()));
    EXPECT_TRUE(image.copy().save(QString::fromLocal8Bit(file)));
}

class KWinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->ok()) << session->error();
        QString error;
        ws_ = kwin::KWinWindowSystem::connect(&error);
        ASSERT_NE(ws_, nullptr) << error.toStdString();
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

    pid_t waylandClient(const std::string& title, int count, std::vector<std::string> more = {}) {
        const auto pid = session->launchWaylandClient(title, count, more);
        EXPECT_TRUE(pid);
        if (!pid) return 0;
        clients_.push_back(*pid);
        EXPECT_TRUE(pumpUntil([&] { return windowsOf(*ws_, *pid).size() == std::size_t(count); }));
        return *pid;
    }

    void activate(Element window) {
        ws_->performAction(window, Attr::raise);
        ASSERT_TRUE(pumpUntil([&] {
            const auto front = ws_->frontmostApp();
            return front && ws_->attribute(window, Attr::main) == AXValue{true};
        }));
    }

    std::map<std::uint64_t, Rect> fitPlan(const RunningApp& app) {
        const Target target = Target::resolve(app);
        const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
        std::map<std::uint64_t, Rect> out;
        for (std::size_t i = 0; i < plan.size(); ++i)
            out[target.windows[i].element.id] = plan[i];
        return out;
    }

    void fitAndUndo(Pid pid, std::size_t count) {
        const auto windows = windowsOf(*ws_, pid);
        ASSERT_EQ(windows.size(), count);
        activate(windows.front());
        const RunningApp app = appOf(*ws_, pid);
        std::map<std::uint64_t, Rect> before;
        for (Element w : windows)
            before[w.id] = frameOf(*ws_, w);
        const auto plan = fitPlan(app);
        ASSERT_EQ(plan.size(), count);

        LayoutActions::fit(app);
        ASSERT_TRUE(Report::last());
        EXPECT_EQ(Report::last()->title, "Fit " + app.localizedName.value_or("") + ": " +
                                             std::to_string(count) + " windows");
        EXPECT_TRUE(Report::last()->problems.empty()) << Report::last()->problems.front();
        for (Element w : windows)
            EXPECT_TRUE(nearFrame(frameOf(*ws_, w), plan.at(w.id)));
        screenshot();

        Report::post(UndoStore::undo(), true);
        EXPECT_EQ(Report::last()->title, "Undo: " + std::to_string(count) + " windows");
        for (Element w : windows)
            EXPECT_TRUE(nearFrame(frameOf(*ws_, w), before.at(w.id)));
    }

    std::unique_ptr<kwin::KWinWindowSystem> ws_;
    QtClock clock_;
    std::vector<pid_t> clients_;
};

TEST_F(KWinTest, ListsScreensAndWindowsAsKWinHasThem) {
    const auto screens = ws_->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(screens[1].frame, (Rect{1440, 0, 1440, 900}));
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);

    const pid_t pid = waylandClient("Listed", 2);
    const RunningApp app = appOf(*ws_, pid);
    EXPECT_EQ(app.bundleId, "gridmoor-test-client");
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
    // Activating a window brings its application to the front, and it is the one it gives next.
    std::vector<pid_t> activated;
    ws_->onAppActivated([&](const RunningApp& a) { activated.push_back(a.pid); });
    for (Element w : {windows[1], windows[0]}) {
        activate(w);
        EXPECT_EQ(ws_->frontmostApp()->pid, pid);
        EXPECT_EQ(ws_->attribute(ws_->applicationElement(pid), Attr::focusedWindow), AXValue{w});
    }
    EXPECT_TRUE(pumpUntil([&] { return !activated.empty() && activated.back() == pid; }));
    // Gridmoor's own process is never a regular application.
    for (const RunningApp& a : ws_->runningApps())
        EXPECT_NE(a.pid, ::getpid());
}

TEST_F(KWinTest, APanelsExclusiveZoneIsNeverCovered) {
    const pid_t panel =
        session->spawn({"/usr/bin/python3", GRIDMOOR_LAYER_PANEL, "40"}, {"GDK_BACKEND=wayland"});
    ASSERT_GT(panel, 0);
    clients_.push_back(panel);
    // KWin keeps the 40 pixels at the bottom of the first output for the panel.
    ASSERT_TRUE(pumpUntil([&] {
        const auto screens = ws_->screens();
        return !screens.empty() && screens[0].visibleFrame == Rect{0, 40, 1440, 860};
    })) <<
        [&] {
            const Rect r = ws_->screens()[0].visibleFrame;
            std::ifstream log(session->home() + "/clients.log");
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                   "x" + std::to_string(r.height) + "\n" +
                   std::string((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        }();
    EXPECT_EQ(ws_->screens()[1].visibleFrame, (Rect{1440, 0, 1440, 900}));
    // The panel is no application's window to arrange.
    EXPECT_TRUE(windowsOf(*ws_, panel).empty());

    const pid_t pid = waylandClient("Above the panel", 2);
    const auto windows = windowsOf(*ws_, pid);
    activate(windows.front());
    LayoutActions::fit(appOf(*ws_, pid));
    for (Element w : windows) {
        const Rect frame = frameOf(*ws_, w);
        EXPECT_LE(frame.y + frame.height, 860 + 1) << frame.y << "+" << frame.height;
    }
    session->stop(panel);
    std::erase(clients_, panel);
    EXPECT_TRUE(pumpUntil([&] { return ws_->screens()[0].visibleFrame.height == 900; }));
}

TEST_F(KWinTest, AReadAfterAWriteSeesTheFrameLand) {
    const pid_t pid = waylandClient("Written", 4);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 4u);
    const Rect frames[] = {
        {0, 0, 720, 450}, {720, 0, 720, 450}, {0, 450, 720, 450}, {1500, 450, 600, 400}};
    for (std::size_t i = 0; i < 4; ++i) {
        ws_->setAttribute(windows[i], Attr::position, Point{frames[i].x, frames[i].y});
        ws_->setAttribute(windows[i], Attr::size, Size{frames[i].width, frames[i].height});
    }
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(nearFrame(frameOf(*ws_, windows[i]), frames[i])) << i;
}

TEST_F(KWinTest, FitThenUndoNativeWindows) {
    fitAndUndo(waylandClient("Fitted", 4), 4);
}

TEST_F(KWinTest, FitThenUndoAnXwaylandWindow) {
    const pid_t pid = session->spawn(
        {GRIDMOOR_TEST_CLIENT, "--title", "Through X", "--count", "2", "--size", "300x200"});
    clients_.push_back(pid);
    ASSERT_TRUE(pumpUntil([&] { return windowsOf(*ws_, pid).size() == 2; }));
    fitAndUndo(pid, 2);
}

TEST_F(KWinTest, AWindowAtItsMinimumLandsWhereItsLimitsAllow) {
    const pid_t pid = waylandClient("Large", 1, {"--min-size", "900x700"});
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 1u);
    // Its frame is its client's minimum and KWin's title bar, at the planned corner.
    const Rect planned{10, 10, 500, 400};
    const Rect allowed = ws_->allowedFrame(windows[0], planned);
    EXPECT_EQ(allowed.x, 10);
    EXPECT_EQ(allowed.y, 10);
    EXPECT_EQ(allowed.width, 900);
    EXPECT_GE(allowed.height, 700);
    EXPECT_LT(allowed.height, 760);
    ws_->setAttribute(windows[0], Attr::position, Point{planned.x, planned.y});
    ws_->setAttribute(windows[0], Attr::size, Size{planned.width, planned.height});
    EXPECT_TRUE(nearFrame(frameOf(*ws_, windows[0]), allowed));
}

TEST_F(KWinTest, AWindowThatClosesMidActionIsLeftOut) {
    const pid_t pid = waylandClient("Closing", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    ws_->setAttribute(windows[0], Attr::position, Point{100, 100});
    session->stop(pid);
    std::erase(clients_, pid);
    ASSERT_TRUE(pumpUntil([&] { return !ws_->attribute(windows[1], Attr::title); }));
    EXPECT_FALSE(ws_->attribute(windows[0], Attr::position));
    EXPECT_EQ(ws_->attribute(ws_->applicationElement(pid), Attr::windows), std::nullopt);
}

TEST_F(KWinTest, HotKeysAreGrantedDeliveredAndRefusedWhenTaken) {
    // Control-Option-G (key code 5) is free; another component then takes Control-Option-H.
    EXPECT_EQ(ws_->registerHotKey(1, 5, 0x1000 | 0x800), 0);
    std::vector<std::uint32_t> pressed;
    ws_->onHotKey([&](std::uint32_t id) { pressed.push_back(id); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto invoke = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/gridmoor"),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
    invoke << QStringLiteral("hotkey-1");
    ASSERT_EQ(bus.call(invoke).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(pumpUntil([&] { return pressed == std::vector<std::uint32_t>{1}; }));

    const QStringList other{QStringLiteral("othertool"), QStringLiteral("act"),
                            QStringLiteral("Other"), QStringLiteral("Act")};
    auto reg = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("doRegister"));
    reg << other;
    bus.call(reg);
    auto set = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setShortcut"));
    set << other << QVariant::fromValue(QList<int>{*kwin::qtKeyFor(4, 0x1000 | 0x800)}) << 6u;
    bus.call(set);
    EXPECT_EQ(ws_->registerHotKey(2, 4, 0x1000 | 0x800), WindowSystem::hotKeyExists);
    ws_->unregisterHotKey(1);
}

TEST_F(KWinTest, AHotKeyPressedOnTheKeyboardRunsItsAction) {
    // The built-in actions' hotkeys as the program registers them; Fit Windows is
    // Control-Option-Command-F, which KWin sees as Ctrl+Alt+Meta+F.
    HotKeyBindings::setActions(BuiltInRun::handlers());
    HotKeyBindings::reload();
    // The desktop keeps them until released, into the tests after this one.
    struct Released {
        ~Released() { HotKeyCenter::clear(); }
    } released;
    ASSERT_TRUE(HotKeyBindings::combos().contains("fit"))
        << (HotKeyBindings::problems().empty() ? "" : HotKeyBindings::problems().front());
    const pid_t pid = waylandClient("Keyed", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    activate(windows.front());
    const auto plan = fitPlan(appOf(*ws_, pid));
    ASSERT_FALSE(nearFrame(frameOf(*ws_, windows[0]), plan.at(windows[0].id)));

    // Evdev codes: left Control, left Alt, left Meta, F; pressed in order, released in reverse.
    const auto pressed = session->run({GRIDMOOR_FAKE_KEYS, "29", "56", "125", "33"});
    ASSERT_TRUE(pressed) << "the fake-input tool failed (see " << session->home()
                         << "/clients.log)";
    ASSERT_TRUE(pumpUntil([&] { return Report::last().has_value(); }));
    EXPECT_EQ(Report::last()->title, "Fit gridmoor-test-client: 2 windows");
    for (Element w : windows)
        EXPECT_TRUE(nearFrame(frameOf(*ws_, w), plan.at(w.id)));
}

TEST_F(KWinTest, AnOutputComingBackRestoresTheDefaultSavedForIt) {
    ASSERT_EQ(ws_->screens().size(), 2u);
    // The files this test writes go with it, and the second output comes back even when it fails.
    struct Undone {
        ~Undone() {
            session->switchOutput("Virtual-1", true);
            QFile::remove(ArrangementStore::file());
            QFile::remove(SettingsStore::file());
        }
    } undone;
    const pid_t pid = waylandClient("Docked", 2);
    const auto windows = windowsOf(*ws_, pid);
    ASSERT_EQ(windows.size(), 2u);
    auto place = [&](const Rect(&frames)[2]) {
        for (std::size_t i = 0; i < 2; ++i) {
            ws_->setAttribute(windows[i], Attr::position, Point{frames[i].x, frames[i].y});
            ws_->setAttribute(windows[i], Attr::size, Size{frames[i].width, frames[i].height});
            ASSERT_TRUE(nearFrame(frameOf(*ws_, windows[i]), frames[i])) << i;
        }
    };
    // Saved with one window on each output, then used elsewhere on the same outputs.
    const Rect saved[] = {{100, 100, 600, 400}, {1600, 150, 700, 450}};
    ASSERT_NO_FATAL_FAILURE(place(saved));
    const Scope scope = Scope::of(appOf(*ws_, pid));
    const std::string both = DisplayKey::current();
    ArrangementStore::upsert(SaveRestore::capture(scope, "Both"));
    SettingsStore::update([&](Settings& s) {
        s.defaults[scope.id + "|" + both] = "Both";
        s.restoreDelaySeconds = 0.5;
    });
    const Rect used[] = {{300, 200, 500, 350}, {2000, 300, 600, 400}};
    ASSERT_NO_FATAL_FAILURE(place(used));
    AutoRestore::start();

    ASSERT_TRUE(session->switchOutput("Virtual-1", false));
    ASSERT_TRUE(pumpUntil([&] { return ws_->screens().size() == 1; }));
    // KWin has taken the second window onto the output left; both move again there.
    const Rect alone[] = {{700, 300, 500, 300}, {50, 400, 400, 300}};
    ASSERT_NO_FATAL_FAILURE(place(alone));

    ASSERT_TRUE(session->switchOutput("Virtual-1", true));
    ASSERT_TRUE(pumpUntil([&] { return ws_->screens().size() == 2; }));
    EXPECT_EQ(DisplayKey::current(), both);
    // KWin puts back by itself the frames the windows had before the output went (not the saved
    // ones); the saved frames come only with the restore, after its delay.
    EXPECT_FALSE(nearFrame(frameOf(*ws_, windows[1]), saved[1]));
    EXPECT_TRUE(pumpUntil(
        [&] {
            return nearFrame(frameOf(*ws_, windows[0]), saved[0]) &&
                   nearFrame(frameOf(*ws_, windows[1]), saved[1]);
        },
        10s))
        << nearFrame(frameOf(*ws_, windows[0]), saved[0]).message() << "; "
        << nearFrame(frameOf(*ws_, windows[1]), saved[1]).message();
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore \"Both\": 2 windows");
}

// The gridmoor program in the KWin session: it chooses the KWin backend by itself, takes command
// URLs, shows its tray icon through a StatusNotifierWatcher, and ends when KWin does. These run
// last: the instance they start keeps KWin's script until KWin ends.
class KWinProgramTest : public ::testing::Test {
  protected:
    static inline pid_t instancePid = 0;
    // Runs the gridmoor program to its end while this process keeps answering on the bus (the
    // tray's watcher lives here): its standard output, or nothing when it failed.
    // The instance of this session: a gridmoor-instance whose environment has the session's HOME.
    static std::optional<pid_t> instance() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string argv0;
            std::getline(cmdline, argv0, '\0');
            if (!argv0.ends_with("gridmoor-instance")) continue;
            std::ifstream environ(entry.path() / "environ");
            std::string var;
            while (std::getline(environ, var, '\0'))
                if (var == "HOME=" + session->home()) return std::stoi(name);
        }
        return std::nullopt;
    }
};

TEST_F(KWinProgramTest, ChoosesKWinFitsThroughAURLAndAnswersFromItsTray) {
    TrayWatcher tray;
    ASSERT_TRUE(tray.ok());
    const auto pid = session->launchWaylandClient("Commanded", 3);
    ASSERT_TRUE(pid);
    // Started as the desktop's autostart would, with no backend named: it finds KWin itself.
    instancePid = session->spawn({GRIDMOOR_INSTANCE});
    ASSERT_GT(instancePid, 0);
    ASSERT_TRUE(pumpUntil([&] { return instance().has_value() && !tray.items().isEmpty(); }));
    const auto fit = runGridmoor(session->environment({}),
                                 {QStringLiteral("gridmoor://fit?bundle=gridmoor-test-client")});
    ASSERT_TRUE(fit);
    EXPECT_EQ(*fit, "Fit gridmoor-test-client: 3 windows\n");

    const QString item = tray.items().first();
    const QStringList labels = tray.menuLabels(item);
    EXPECT_TRUE(labels.contains(QStringLiteral("Fit Windows"))) << labels.join(", ").toStdString();
    const auto overlap =
        runGridmoor(session->environment({}),
                    {QStringLiteral("gridmoor://cascade?bundle=gridmoor-test-client")});
    ASSERT_TRUE(overlap);
    EXPECT_EQ(lastReportTitle(session->home()), "Overlap gridmoor-test-client: 3 windows");
    ASSERT_TRUE(tray.click(item, QStringLiteral("Undo")));
    // The instance rewrites its report file; the folder's change wakes this wait.
    QFileSystemWatcher reports({QString::fromStdString(session->home() + "/data/Gridmoor")});
    EXPECT_TRUE(pumpUntil([&] { return lastReportTitle(session->home()) == "Undo: 3 windows"; }))
        << lastReportTitle(session->home());
}

TEST_F(KWinProgramTest, ASecondInstanceWithAnotherRuntimeFolderStepsAside) {
    ASSERT_GT(instancePid, 0);
    const std::string other = session->home() + "/other-runtime";
    std::filesystem::create_directories(other);
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    QProcess second;
    QStringList env;
    for (const std::string& e : session->environment({"XDG_RUNTIME_DIR=" + other}))
        env << QString::fromStdString(e);
    second.setEnvironment(env);
    second.start(QStringLiteral(GRIDMOOR_INSTANCE), {});
    ASSERT_TRUE(pumpUntil([&] { return second.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(),
              "Gridmoor is already running on this display (started with another runtime folder "
              "or display name)\n");
    // The first still has its script and takes commands.
    const auto dump = runGridmoor(session->environment({}),
                                  {QStringLiteral("gridmoor://fit?bundle=gridmoor-test-client")});
    ASSERT_TRUE(dump);
    EXPECT_EQ(*dump, "Fit gridmoor-test-client: 3 windows\n");
}

// Last: it ends the session's KWin.
TEST_F(KWinProgramTest, KWinQuittingEndsTheInstanceCleanly) {
    ASSERT_GT(instancePid, 0);
    ASSERT_EQ(instance(), instancePid);
    session->stopKWin();
    // It ends by itself, with success, as at SIGTERM.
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
    EXPECT_NE(text.find("Gridmoor: KWin went away; quitting"), std::string::npos) << text;
}

}  // namespace
}  // namespace gridmoor::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The session's bus and displays must be this process's before Qt first opens the bus.
    gridmoor::testing::KWinSession kwinSession({1440, 900, 2});
    if (kwinSession.ok()) kwinSession.exportEnvironment();
    // This process shows nothing, and must outlive KWin when a test ends it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gridmoor::testing::session = &kwinSession;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
