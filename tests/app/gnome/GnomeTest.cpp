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
#include "platform/gnome/GnomeWindowSystem.h"
#include "support/GnomeSession.h"
#include "support/QtWait.h"
#include "support/TrayWatcher.h"

namespace gridmoor::testing {
namespace {

GnomeSession* session = nullptr;

::testing::AssertionResult near(const Rect& got, const Rect& want) {
    if (std::fabs(got.x - want.x) <= 1 && std::fabs(got.y - want.y) <= 1 &&
        std::fabs(got.width - want.width) <= 1 && std::fabs(got.height - want.height) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.x << "," << got.y << " " << got.width << "x" << got.height << ", want "
           << want.x << "," << want.y << " " << want.width << "x" << want.height;
}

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
        EXPECT_TRUE(pumpUntil([&] { return windowsOf(*pid).size() == std::size_t(count); }));
        return *pid;
    }

    pid_t x11Windows(const std::string& title, int count) {
        const pid_t pid = session->spawn({GRIDMOOR_TEST_CLIENT, "--title", title, "--count",
                                          std::to_string(count), "--size", "300x200"});
        clients_.push_back(pid);
        EXPECT_TRUE(pumpUntil([&] { return windowsOf(pid).size() == std::size_t(count); }));
        return pid;
    }

    std::vector<Element> windowsOf(Pid pid) {
        const auto value = ws_->attribute(ws_->applicationElement(pid), Attr::windows);
        if (!value) return {};
        return std::get<std::vector<Element>>(*value);
    }

    RunningApp appOf(Pid pid) {
        for (const RunningApp& app : ws_->runningApps())
            if (app.pid == pid) return app;
        ADD_FAILURE() << "no running application for pid " << pid;
        return {};
    }

    Rect frameOf(Element window) {
        const auto p = ws_->attribute(window, Attr::position);
        const auto s = ws_->attribute(window, Attr::size);
        if (!p || !s) return {};
        const Point point = std::get<Point>(*p);
        const Size size = std::get<Size>(*s);
        return Rect{point.x, point.y, size.width, size.height};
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

    void fitAndUndo(Pid pid, std::size_t count) {
        const auto windows = windowsOf(pid);
        ASSERT_EQ(windows.size(), count);
        activate(windows.front());
        const RunningApp app = appOf(pid);
        std::map<std::uint64_t, Rect> before;
        for (Element w : windows)
            before[w.id] = frameOf(w);
        const Target target = Target::resolve(app);
        const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
        ASSERT_EQ(plan.size(), count);

        LayoutActions::fit(app);
        ASSERT_TRUE(Report::last());
        EXPECT_EQ(Report::last()->title, "Fit " + app.localizedName.value_or("") + ": " +
                                             std::to_string(count) + " windows");
        EXPECT_TRUE(Report::last()->problems.empty()) << Report::last()->problems.front();
        for (std::size_t i = 0; i < count; ++i) {
            const Rect frame = frameOf(target.windows[i].element);
            EXPECT_TRUE(near(frame, plan[i])) << i;
            // The top bar keeps its 32 pixels.
            EXPECT_GE(frame.y, 32) << i;
        }
        screenshot();

        Report::post(UndoStore::undo(), true);
        EXPECT_EQ(Report::last()->title, "Undo: " + std::to_string(count) + " windows");
        for (Element w : windows)
            EXPECT_TRUE(near(frameOf(w), before.at(w.id)));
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
    const RunningApp app = appOf(pid);
    EXPECT_EQ(app.bundleId, "org.gridmoor.TestWindows");
    EXPECT_EQ(app.policy, ActivationPolicy::regular);
    const auto windows = windowsOf(pid);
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
    for (const RunningApp& a : ws_->runningApps())
        EXPECT_NE(a.pid, ::getpid());
}

TEST_F(GnomeTest, AReadAfterAWriteSeesTheFramesLand) {
    const pid_t pid = gtkWindows("Written", 4);
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 4u);
    // The last one goes to the second monitor.
    const Rect frames[] = {
        {0, 32, 720, 434}, {720, 32, 720, 434}, {0, 466, 720, 434}, {1500, 300, 600, 400}};
    for (std::size_t i = 0; i < 4; ++i) {
        ws_->setAttribute(windows[i], Attr::position, Point{frames[i].x, frames[i].y});
        ws_->setAttribute(windows[i], Attr::size, Size{frames[i].width, frames[i].height});
    }
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(near(frameOf(windows[i]), frames[i])) << i;
}

TEST_F(GnomeTest, FitThenUndoNativeWindows) {
    fitAndUndo(gtkWindows("Fitted", 4), 4);
}

TEST_F(GnomeTest, FitThenUndoAnXwaylandWindow) {
    fitAndUndo(x11Windows("Through X", 2), 2);
}

TEST_F(GnomeTest, AWindowThatClosesMidActionIsLeftOut) {
    const pid_t pid = gtkWindows("Closing", 2);
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 2u);
    ws_->setAttribute(windows[0], Attr::position, Point{100, 100});
    session->stop(pid);
    std::erase(clients_, pid);
    ASSERT_TRUE(pumpUntil([&] { return !ws_->attribute(windows[1], Attr::title); }));
    EXPECT_FALSE(ws_->attribute(windows[0], Attr::position));
    EXPECT_EQ(ws_->attribute(ws_->applicationElement(pid), Attr::windows), std::nullopt);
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
