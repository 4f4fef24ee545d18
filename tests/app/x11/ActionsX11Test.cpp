// The window actions on a real X server with openbox: what users see land where it was planned.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/actions/Animator.h"
#include "app/actions/CycleActions.h"
#include "app/actions/DumpFrames.h"
#include "app/actions/GatherActions.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/screens/ScreenMap.h"
#include "app/targets/FrontTracker.h"
#include "app/targets/Target.h"
#include "app/x11/AppX11Fixture.h"
#include "app/x11/RealProgramX11.h"
#include "core/FitPlanner.h"
#include "core/ZoomGeometry.h"

namespace gridmoor::testing {
namespace {

// Runs the window actions against real clients and checks that windows end where the planner put
// them. A typical test launches clients, makes one active, works out the expected frames with
// Target::resolve and planFit, and runs the action. It then reads the summary from Report::last()
// and the frames from the X session, and some tests go on to undo. The plan has to be taken before
// the action, because it starts from the windows' current frames. Where an action takes no
// application, the test names one through FrontTracker's forced value. The parameterized fixtures
// repeat their tests under several window managers.
class ActionsX11Test : public AppX11Test {
  protected:
    // Frames by window, as the window manager has them.
    std::map<xcb_window_t, Rect> frames(const std::vector<Client>& clients) {
        // A window without a frame goes in as an empty Rect, so it fails the later comparison
        // instead of dropping out of the map.
        std::map<xcb_window_t, Rect> out;
        for (const Client& c : clients)
            out[c.window] = frameOf(c);
        return out;
    }

    // What Fit Windows should do with the scope's windows, by window.
    std::map<xcb_window_t, Rect> fitPlan(const RunningApp& app) {
        // Call this before the action under test: resolve reads the frames as they are now, and a
        // plan made afterwards would start from windows already moved. The 6 is the gap between
        // cells.
        const Target target = Target::resolve(app);
        const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
        std::map<xcb_window_t, Rect> out;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // plan[i] belongs to target.windows[i], and the element id is the X window id. Keying
            // by window lets callers look up a client without knowing the order in which resolve
            // listed it.
            out[static_cast<xcb_window_t>(target.windows[i].element.id)] = plan[i];
        }
        return out;
    }

    std::vector<Client> xlogos(const std::vector<std::string>& geometries) {
        std::vector<Client> clients;
        for (const std::string& g : geometries) {
            auto c = session().launchXlogo({"-geometry", g});
            // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
            // returning void. A failed launch is left out of the result, so callers check the size
            // before they index.
            EXPECT_TRUE(c);
            if (c) clients.push_back(*c);
        }
        return clients;
    }
};

TEST_F(ActionsX11Test, FitOverlapAndUndoLandOnTheirFrames) {
    const auto clients = xlogos({"500x400+40+60", "420x300+700+120", "380x320+300+500"});
    ASSERT_EQ(clients.size(), 3u);
    activate(clients[0]);
    const RunningApp app = appOf(clients[0]);
    // Kept for the whole test: the first undo has to bring the windows back to these same frames.
    const auto plan = fitPlan(app);
    ASSERT_EQ(plan.size(), 3u);

    LayoutActions::fit(app);
    // Stops here when nothing was posted, since the lines below dereference the report.
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Fit XLogo: 3 windows");
    EXPECT_TRUE(Report::last()->problems.empty());
    for (const Client& c : clients)
        EXPECT_TRUE(near(frameOf(c), plan.at(c.window)));

    // Starts from the fitted windows, so the frames that undo has to restore are the plan's, not
    // those from launch.
    LayoutActions::cascade(app);
    EXPECT_EQ(Report::last()->title, "Overlap XLogo: 3 windows");
    EXPECT_TRUE(Report::last()->problems.empty());
    const auto cascaded = frames(clients);
    for (const Client& c : clients) {
        // Each window takes 0.6 of the 1920x1080 screen: 1152 by 648, give or take 2.
        EXPECT_NEAR(cascaded.at(c.window).width, 1920 * 0.6, 2);
        EXPECT_NEAR(cascaded.at(c.window).height, 1080 * 0.6, 2);
    }
    // The last of the cascade was raised last, so it ends up on top once the manager has
    // worked through the raises.
    xcb_window_t lowest = clients[0].window;
    // y grows downwards, so the largest y marks the last step of the cascade.
    for (const Client& c : clients) {
        if (cascaded.at(c.window).y > cascaded.at(lowest).y) lowest = c.window;
    }
    EXPECT_TRUE(session().waitUntil([&] {
        const auto stack = session().stacking();
        // The stacking list runs from bottom to top, so back() is the topmost window. The empty
        // check has to come first, because back() on an empty vector is undefined.
        return !stack.empty() && stack.back() == lowest;
    }));

    // undo returns its report without the test seeing it in Report::last(), so it is posted here
    // before the title is read.
    Report::post(UndoStore::undo(), true);
    EXPECT_EQ(Report::last()->title, "Undo: 3 windows");
    for (const Client& c : clients)
        EXPECT_TRUE(near(frameOf(c), plan.at(c.window)));
    // Undo can itself be undone: the second call brings back the cascade that the first one took
    // away.
    Report::post(UndoStore::undo(), true);
    for (const Client& c : clients)
        EXPECT_TRUE(near(frameOf(c), cascaded.at(c.window)));
}

TEST_F(ActionsX11Test, GatherBringsAWindowOverFromTheSecondMonitor) {
    // Done before the launch, so that the geometries below already fall on two monitors, each 960
    // wide.
    splitMonitors();
    // The first two windows start on the left monitor, ending near x 350 and 700. The third starts
    // at 1300, beyond the edge at 960, and is the one that has to come over.
    const auto clients = xlogos({"300x300+50+50", "300x300+400+500", "300x300+1300+200"});
    ASSERT_EQ(clients.size(), 3u);
    activate(clients[0]);
    // gather takes no application, so the test fixes which one counts as the front one.
    FrontTracker::shared().forced = appOf(clients[0]);

    GatherActions::gather();
    EXPECT_EQ(Report::last()->title, "Gather XLogo: 3 windows");
    EXPECT_TRUE(Report::last()->problems.empty());
    for (const Client& c : clients) {
        const Rect f = frameOf(c);
        EXPECT_GE(f.minX(), -1);
        // The left monitor ends at 960, and one pixel of slack is allowed on either side.
        EXPECT_LE(f.maxX(), 961) << "window " << c.window << " is not on the left monitor";
    }
}

TEST_F(ActionsX11Test, TidyTilesTwoApplicationsTogether) {
    auto logo = session().launchXlogo({"-geometry", "400x300+100+100"});
    // A different program from xlogo, so the tidy has to reach beyond the front application to
    // count 2 windows.
    auto other =
        session().launchTestClient({"--title", "Other", "--size", "500x400", "--pos", "900,400"});
    ASSERT_TRUE(logo && other);
    activate(*logo);
    FrontTracker::shared().forced = appOf(*logo);
    GatherActions::tidyAll();
    ASSERT_TRUE(Report::last());
    // Only the two ends of the title are checked; the text between them is left open.
    EXPECT_TRUE(Report::last()->title.starts_with("Tidy Screen ")) << Report::last()->title;
    EXPECT_TRUE(Report::last()->title.ends_with(": 2 windows")) << Report::last()->title;
    EXPECT_TRUE(Report::last()->problems.empty());
    const Rect a = frameOf(*logo);
    const Rect b = frameOf(*other);
    // Two columns and the gap fill the width: (1920 - 6) / 2 = 957, and 957 + 6 + 957 = 1920.
    EXPECT_NEAR(a.width, (1920 - 6) / 2.0, 2);
    EXPECT_NEAR(b.width, (1920 - 6) / 2.0, 2);
    EXPECT_NEAR(a.height, 1080, 2);
    // Either window may get the left column, as long as the two don't overlap.
    EXPECT_TRUE(a.maxX() <= b.minX() || b.maxX() <= a.minX());
}

TEST_F(ActionsX11Test, NextWindowZoomsWithAVisibleAnimationAndReturns) {
    const auto clients = xlogos({"400x300+100+100", "400x300+900+100"});
    ASSERT_EQ(clients.size(), 2u);
    activate(clients[0]);
    FrontTracker::shared().forced = appOf(clients[0]);
    // Both ends of the movement are fixed before the step, because the check part-way through
    // compares the window with each of them.
    const Rect home = frameOf(clients[0]);
    const Rect goal = zoomTarget(Rect{0, 0, 1920, 1080}, 0.92);

    // With waitForReturn, a first step zooms the window and a second returns it, instead of going
    // on to the other window. The report is there as soon as step comes back, while the animation
    // is still running.
    CycleActions::step(1, CycleActions::Pace::waitForReturn);
    EXPECT_EQ(Report::last()->title, "Zoomed \"xlogo\"");
    ASSERT_TRUE(Animator::running());
    // Part-way through, the window is neither where it was nor where it is going.
    ASSERT_TRUE(pumpUntil([&] {
        const Rect f = frameOf(clients[0]);
        // near allows 2 in every number, so this needs a frame that is clearly off both ends. It
        // would never come if the window jumped straight to its goal.
        return !near(f, home) && !near(f, goal);
    }));
    // The goal can only be checked once the animation has stopped; before that the frame is still
    // changing.
    ASSERT_TRUE(pumpUntil([] { return !Animator::running(); }));
    EXPECT_TRUE(near(frameOf(clients[0]), goal));
    EXPECT_EQ(Report::last()->title, "Zoomed \"xlogo\"");  // no "Zoom" problems came after it

    CycleActions::step(1, CycleActions::Pace::waitForReturn);
    EXPECT_EQ(Report::last()->title, "Returned \"xlogo\"");
    ASSERT_TRUE(pumpUntil([] { return !Animator::running(); }));
    EXPECT_TRUE(near(frameOf(clients[0]), home));
}

TEST_F(ActionsX11Test, DumpListsTheWindows) {
    const auto clients = xlogos({"400x300+100+100", "400x300+900+100"});
    ASSERT_EQ(clients.size(), 2u);
    // The second window is the active one, and the test still expects it at index 1 of the dump.
    activate(clients[1]);
    FrontTracker::shared().forced = appOf(clients[1]);
    DumpFrames::write();
    EXPECT_EQ(Report::last()->title, "Dumped 2 windows");
    QFile file(DumpFrames::file());
    // The checks below need the file's contents, so a file that can't be opened ends the test.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject dump = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(dump["focused"].toString(), "xlogo");
    EXPECT_EQ(dump["windows"].toArray().size(), 2);
    const QJsonObject second = dump["windows"].toArray()[1].toObject();
    const Rect f = frameOf(clients[1]);
    // Compared exactly, without the slack of near, because nothing moves between the dump and this
    // reading. The two windows were launched at the same size, so x is what tells them apart:
    // about 100 against 900.
    EXPECT_EQ(second["x"].toDouble(), f.x);
    EXPECT_EQ(second["w"].toDouble(), f.width);
}

// Terminals size themselves in character cells: under managers that honour that, each lands a
// little smaller than planned, which is where it belongs, and the fit answers as soon as the
// manager has.
class TerminalsX11Test : public AppX11Test, public ::testing::WithParamInterface<WindowManager> {
  protected:
    // SetUp asks for these options before it starts the session, so each parameter gets a session
    // of its own under that manager.
    SessionOptions sessionOptions() const override { return {GetParam()}; }
};

TEST_P(TerminalsX11Test, FourTerminalsFitWithoutProblemsOrWaitingOutTheManager) {
    std::vector<Client> terminals;
    for (int i = 0; i < 4; ++i) {
        // Each terminal starts 90 further right and 60 further down than the one before, from
        // +40+40 to +310+220. xterm reads 60x15 as columns and rows, not pixels.
        auto c = session().launchXterm({"-geometry", "60x15+" + std::to_string(40 + 90 * i) + "+" +
                                                         std::to_string(40 + 60 * i)});
        ASSERT_TRUE(c);
        terminals.push_back(*c);
    }
    activate(terminals.front());
    const RunningApp app = appOf(terminals.front());
    // The target is kept, not resolved again after the fit, so that its windows and the plan share
    // their indexes in the loop below.
    const Target target = Target::resolve(app);
    // The four terminals are launched one by one, yet the application of the first is expected to
    // cover them all.
    ASSERT_EQ(target.windows.size(), 4u);
    const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);

    // The counter keeps its total, so only the difference across the fit says anything about it.
    const std::uint64_t waitedBefore = ws().writesWaitedOut();
    LayoutActions::fit(app);
    ASSERT_TRUE(Report::last());
    EXPECT_TRUE(Report::last()->title.ends_with(": 4 windows")) << Report::last()->title;
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    // No write waited out the manager: each one's answer counted as landed.
    EXPECT_EQ(ws().writesWaitedOut() - waitedBefore, 0u);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // A window with no shown frame becomes an empty Rect, which the lower bounds on width and
        // height catch.
        const Rect got = session()
                             .shownFrameOf(static_cast<xcb_window_t>(target.windows[i].element.id))
                             .value_or(Rect{});
        const Rect& want = plan[i];
        // The planned corner; the size at most a character cell smaller.
        EXPECT_NEAR(got.x, want.x, 2);
        EXPECT_NEAR(got.y, want.y, 2);
        EXPECT_LE(got.width, want.width + 2);
        // The window may be up to 2 larger than planned but must be less than 12 narrower and 24
        // shorter. A planned width of 957 accepts anything above 945 up to 959.
        EXPECT_GT(got.width, want.width - 12);
        EXPECT_LE(got.height, want.height + 2);
        EXPECT_GT(got.height, want.height - 24);
    }
}

// The generator ends each test's name with its manager, so a failure shows at once which one it
// ran under.
INSTANTIATE_TEST_SUITE_P(Managers, TerminalsX11Test,
                         ::testing::Values(WindowManager::openbox, WindowManager::mutter),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// Windows that keep a width-to-height ratio (a video player's) land inside their cells at that
// ratio, whether the manager fits the height to the width (openbox), finds the nearest size with
// the ratio, larger or not (mutter), or leaves the ratio to the client (xfwm4); undo gives back
// what they had.
class RatioX11Test : public AppX11Test, public ::testing::WithParamInterface<WindowManager> {
  protected:
    SessionOptions sessionOptions() const override { return {GetParam()}; }
    Size clientSize(xcb_window_t w) {
        // Reads the client window's own size, without the manager's frame, because the ratio
        // applies to the client area. The reply is allocated by xcb and must be freed here. It is
        // null when the request fails, which gives an empty Size, and free accepts null.
        auto* g =
            xcb_get_geometry_reply(session().xcb(), xcb_get_geometry(session().xcb(), w), nullptr);
        const Size size = g ? Size{double(g->width), double(g->height)} : Size{};
        std::free(g);
        return size;
    }
};

TEST_P(RatioX11Test, WindowsKeepingARatioLandInsideTheirCells) {
    // The smallest and largest ratio are the same, so just one is allowed. The starting sizes
    // already keep it: 640x360 is 16:9 and 300x600 is 1:2.
    auto wide = session().launchTestClient(
        {"--title", "wide", "--size", "640x360", "--pos", "40,40", "--aspect", "16:9,16:9"});
    auto tall = session().launchTestClient(
        {"--title", "tall", "--size", "300x600", "--pos", "900,100", "--aspect", "1:2,1:2"});
    ASSERT_TRUE(wide && tall);
    activate(*wide);
    // activate waited for the wide window only. The tall one must be shown too before its frame is
    // recorded for the undo check.
    ASSERT_TRUE(
        session().waitUntil([&] { return session().shownFrameOf(tall->window).has_value(); }));
    const Rect before[] = {session().shownFrameOf(wide->window).value_or(Rect{}),
                           session().shownFrameOf(tall->window).value_or(Rect{})};
    FrontTracker::shared().forced = appOf(*wide);
    GatherActions::tidyAll();
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    const Rect area = ScreenMap::ax(Target::resolve(appOf(*wide)).screen.visibleFrame);
    // On an area 1920 wide this is 957.
    const double column = (area.width - 6) / 2;
    const struct {
        xcb_window_t window;
        double ratio;
    } windows[] = {{wide->window, 16.0 / 9}, {tall->window, 0.5}};
    for (const auto& w : windows) {
        const Rect got = session().shownFrameOf(w.window).value_or(Rect{});
        // At the corner of a column, inside it.
        const double left = got.minX() < area.minX() + column ? area.minX() : area.maxX() - column;
        EXPECT_NEAR(got.minX(), left, 1) << w.ratio;
        EXPECT_NEAR(got.minY(), area.minY(), 1) << w.ratio;
        EXPECT_LE(got.maxX(), left + column + 1) << w.ratio;
        EXPECT_LE(got.maxY(), area.maxY() + 1) << w.ratio;
        // One side of the cell filled, the other to the ratio.
        EXPECT_TRUE(std::fabs(got.width - column) <= 1 || std::fabs(got.height - area.height) <= 1)
            << got.width << "x" << got.height;
        // Whole pixels: the side made to follow the other is rounded down.
        const Size client = clientSize(w.window);
        // A height rounded down by up to a pixel shifts the matching width by up to the ratio,
        // hence 1.78 for 16:9, and never less than 1. For example 957 wide gives 538.3, cut to
        // 538, and 538 * 16 / 9 = 956.4.
        EXPECT_NEAR(client.width, client.height * w.ratio, std::max(1.0, w.ratio))
            << client.width << "x" << client.height;
    }

    Report::post(UndoStore::undo(), true);
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    EXPECT_TRUE(near(session().shownFrameOf(wide->window).value_or(Rect{}), before[0]));
    EXPECT_TRUE(near(session().shownFrameOf(tall->window).value_or(Rect{}), before[1]));
}

INSTANTIATE_TEST_SUITE_P(Managers, RatioX11Test,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::mutter),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// A window whose minimum size is larger than its cell does not land on the plan: it says so, and
// stays inside the usable area.
TEST_F(ActionsX11Test, AWindowLargerThanItsCellStillGetsItsLine) {
    auto small = session().launchTestClient({"--title", "small", "--size", "300x200"});
    // Two columns on this screen are 957 wide each, so a minimum of 1100 can't fit in either.
    auto large = session().launchTestClient(
        {"--title", "large", "--size", "1100x700", "--min-size", "1100x700"});
    ASSERT_TRUE(small && large);
    activate(*small);
    // The application of the small client is expected to cover the large one too, although each
    // was launched on its own.
    LayoutActions::fit(appOf(*small));
    ASSERT_TRUE(Report::last());
    // Exactly one line: the small window reached its cell and has nothing to report. This also
    // guards the index below.
    ASSERT_EQ(Report::last()->problems.size(), 1u);
    EXPECT_TRUE(Report::last()->problems[0].starts_with("\"large\": wanted "))
        << Report::last()->problems[0];
    // Whichever column it got, all of it stays on the screen.
    const Rect got = session().shownFrameOf(large->window).value_or(Rect{});
    EXPECT_GE(got.minX(), -1);
    // A window 1100 wide starting at the right column's 963 would end at 2063. To stay on the
    // screen its left edge has to be near 820 or less.
    EXPECT_LE(got.maxX(), 1921);
    EXPECT_GE(got.minY(), -1);
    EXPECT_LE(got.maxY(), 1081);
    EXPECT_GE(got.width, 1100);
}

// A window that draws its own shadow and resize border (_GTK_FRAME_EXTENTS) is tiled, undone and
// read by what shows of it, and a change of its margins is seen at once.
TEST_F(ActionsX11Test, WindowsThatDrawTheirOwnShadowsAreTiledByWhatShows) {
    // The four extents are left, right, top and bottom. They lie inside the 500x350 window, so
    // 448x298 of it shows: 500 - 26 - 26 and 350 - 23 - 29.
    auto client = session().launchTestClient({"--title", "shadowed", "--count", "3", "--size",
                                              "500x350", "--frame-extents", "26,26,23,29"});
    ASSERT_TRUE(client);
    // One process opens all three windows, and they need not appear together, so the ids are read
    // only once the count is right.
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(client->pid).size() == 3; }));
    const std::vector<xcb_window_t> windows = session().windowsOf(client->pid);
    // Works out the visible part independently of the application, straight from the session: the
    // frame less the margins the client currently declares. Without the property the margins count
    // as zero.
    auto shown = [&](xcb_window_t w) {
        const Rect x = session().shownFrameOf(w).value_or(Rect{});
        const auto m = session()
                           .cardinals(w, "_GTK_FRAME_EXTENTS")
                           .value_or(std::vector<std::uint32_t>{0, 0, 0, 0});
        return Rect{x.x + m[0], x.y + m[2], x.width - m[0] - m[1], x.height - m[2] - m[3]};
    };
    std::map<xcb_window_t, Rect> before;
    for (xcb_window_t w : windows) {
        before[w] = shown(w);
        // The backend's size must already leave the margins out, since planning and undo work from
        // it.
        const auto size = ws().attribute(Element{w}, Attr::size);
        ASSERT_TRUE(size);
        EXPECT_EQ(std::get<Size>(*size), (Size{500 - 52, 350 - 52}));
    }
    activate(*client);
    const RunningApp app = appOf(*client);
    const auto plan = fitPlan(app);
    ASSERT_EQ(plan.size(), 3u);
    LayoutActions::fit(app);
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    const Rect area = ScreenMap::ax(Target::resolve(app).screen.visibleFrame);
    // Starts beyond any real edge, so the first window replaces both. After the loop they hold the
    // outermost visible edges of all three windows.
    double left = 1e9, right = -1e9;
    for (xcb_window_t w : windows) {
        EXPECT_TRUE(near(shown(w), plan.at(w)));
        left = std::min(left, shown(w).minX());
        right = std::max(right, shown(w).maxX());
    }
    // What shows is flush with the area's edges, not the invisible margins.
    EXPECT_NEAR(left, area.minX(), 1);
    EXPECT_NEAR(right, area.maxX(), 1);

    Report::post(UndoStore::undo(), true);
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    for (xcb_window_t w : windows)
        EXPECT_TRUE(near(shown(w), before.at(w)));

    // Margins change when a client is maximized or a compositor comes or goes.
    const xcb_window_t first = windows.front();
    // Read before the property changes, because shown would use the new margins afterwards.
    const Rect was = shown(first);
    session().run({"xprop", "-id", std::to_string(first), "-f", "_GTK_FRAME_EXTENTS", "32c", "-set",
                   "_GTK_FRAME_EXTENTS", "10,10,10,10"});
    EXPECT_TRUE(pumpUntil([&] {
        const auto size = ws().attribute(Element{first}, Attr::size);
        // The window keeps its size while the margins in each direction shrink from 52 to 20, so
        // 32 more shows: 448x298 becomes 480x330. The wait covers the time the application needs
        // to hear of the change.
        return size && std::get<Size>(*size) == Size{was.width + 32, was.height + 32};
    }));
}

// Real GTK 3 and GTK 4 programs with client-side title bars draw their shadows inside their
// windows where the manager composites: what shows of them is tiled flush and with the gap.
RealProgram gtkProgram(const std::string& name, const std::string& package) {
    // The lambda copies the name, because it is stored in the returned value and outlives the
    // reference passed in.
    return {name, "/usr/bin/" + name, "scripts/setup installs " + package,
            [name](const X11Session&) { return std::vector<std::string>{name}; }, true};
}

// Two toolkits under two managers give four cases, each pairing a demo with an icon browser from
// the same package.
INSTANTIATE_TEST_SUITE_P(
    Managers, RealProgramX11Test,
    ::testing::Values(RealProgramCase{"gtk3_xfwm4", WindowManager::xfwm4,
                                      gtkProgram("gtk3-demo", "gtk-3-examples"),
                                      gtkProgram("gtk3-icon-browser", "gtk-3-examples")},
                      RealProgramCase{"gtk3_mutter", WindowManager::mutter,
                                      gtkProgram("gtk3-demo", "gtk-3-examples"),
                                      gtkProgram("gtk3-icon-browser", "gtk-3-examples")},
                      RealProgramCase{"gtk4_xfwm4", WindowManager::xfwm4,
                                      gtkProgram("gtk4-demo", "gtk-4-examples"),
                                      gtkProgram("gtk4-icon-browser", "gtk-4-examples")},
                      RealProgramCase{"gtk4_mutter", WindowManager::mutter,
                                      gtkProgram("gtk4-demo", "gtk-4-examples"),
                                      gtkProgram("gtk4-icon-browser", "gtk-4-examples")}),
    caseName);

// A maximized window is taken out of that state to be fitted, lands on its cell, and is
// maximized again by undo.
class MaximizedX11Test : public AppX11Test, public ::testing::WithParamInterface<WindowManager> {
  protected:
    SessionOptions sessionOptions() const override { return {GetParam()}; }
    bool maximized(xcb_window_t w) {
        // The property is a list of atoms, and a window without it reads as an empty list, which
        // counts as not maximized.
        const auto states =
            session().cardinals(w, "_NET_WM_STATE").value_or(std::vector<std::uint32_t>{});
        auto has = [&](const char* name) {
            return std::find(states.begin(), states.end(), session().atom(name)) != states.end();
        };
        // Both directions are needed: a window stretched only in height or only in width doesn't
        // count.
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
};

TEST_P(MaximizedX11Test, FitThenUndoLeavesItMaximizedAgain) {
    auto other = session().launchTestClient({"--title", "other", "--size", "400x300"});
    auto client = session().launchTestClient({"--title", "big", "--maximized"});
    ASSERT_TRUE(client && other);
    const xcb_window_t big = client->window;
    // First the X property has to show the state, then the application's own view has to catch up.
    // A fit that began between the two could miss that the window was maximized, and undo would
    // have nothing to put back.
    ASSERT_TRUE(session().waitUntil([&] { return maximized(big); }));
    ASSERT_TRUE(pumpUntil([&] {
        return ws().attribute(Element{big}, Attr::maximized) == std::optional<AXValue>{true};
    }));
    // The maximized frame, recorded before the fit, which undo has to reproduce.
    const Rect whole = session().shownFrameOf(big).value_or(Rect{});
    activate(*client);
    const RunningApp app = appOf(*client);
    const Target target = Target::resolve(app);
    const auto plan = planFit(target.frames, ScreenMap::ax(target.screen.visibleFrame), 6);
    LayoutActions::fit(app);
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    // Checked without waiting: the state must already be gone when fit returns.
    EXPECT_FALSE(maximized(big));
    for (std::size_t k = 0; k < plan.size(); ++k) {
        // Only the window that was maximized is compared with its cell; the index ties it to its
        // place in the plan.
        if (target.windows[k].element.id == big) {
            EXPECT_TRUE(near(session().shownFrameOf(big).value_or(Rect{}), plan[k]));
        }
    }

    Report::post(UndoStore::undo(), true);
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    // The manager may answer the request after undo has returned, so this waits, and the frame is
    // compared only afterwards.
    EXPECT_TRUE(session().waitUntil([&] { return maximized(big); }));
    EXPECT_TRUE(near(session().shownFrameOf(big).value_or(Rect{}), whole));
}

INSTANTIATE_TEST_SUITE_P(Managers, MaximizedX11Test,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::mutter),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace gridmoor::testing
