// The front application, focused windows, activation and launch notifications, raising.
#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

using FocusTest = X11Test;

TEST_F(FocusTest, TracksTheFrontApplicationThroughActivations) {
    auto logo = session().launchXlogo();
    auto docs = session().launchTestClient({"--count", "2"});
    ASSERT_TRUE(logo && docs);
    // Both windows must be listed before docWindows is taken, because it is copied once and then
    // indexed with 0 and 1.
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(docs->pid).size() == 2; }));
    const auto docWindows = session().windowsOf(docs->pid);
    std::vector<Pid> activated;
    // The waits below look at the last entry alone, so activations from the launches that are
    // delivered late do not upset them.
    ws().onAppActivated([&](const RunningApp& app) { activated.push_back(app.pid); });

    ASSERT_EQ(
        session().xdotool({"windowactivate", "--sync", std::to_string(logo->window)}).exitCode, 0);
    // The empty check has to come first, as back() on an empty vector is undefined. The later
    // waits can drop it because the list only grows.
    ASSERT_TRUE(pumpUntil([&] { return !activated.empty() && activated.back() == logo->pid; }));
    EXPECT_EQ(ws().frontmostApp()->pid, logo->pid);
    EXPECT_EQ(ws().frontmostApp()->bundleId, "XLogo");

    ASSERT_EQ(
        session().xdotool({"windowactivate", "--sync", std::to_string(docWindows[0])}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return activated.back() == docs->pid; }));
    // Another window of the same application is no new activation.
    const auto count = activated.size();
    // An activation that must not happen cannot be waited for, so the switch back to xlogo serves
    // as the end marker. With n entries so far, xlogo alone makes n + 1; counting this window as
    // well would make n + 2.
    ASSERT_EQ(
        session().xdotool({"windowactivate", "--sync", std::to_string(docWindows[1])}).exitCode, 0);
    ASSERT_EQ(
        session().xdotool({"windowactivate", "--sync", std::to_string(logo->window)}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return activated.back() == logo->pid; }));
    EXPECT_EQ(activated.size(), count + 1);
}

TEST_F(FocusTest, FocusedWindowIsTheActiveOneThenTheLastActiveThenTheTopmost) {
    auto docs = session().launchTestClient({"--count", "2"});
    auto logo = session().launchXlogo();
    ASSERT_TRUE(docs && logo);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(docs->pid).size() == 2; }));
    const auto w = session().windowsOf(docs->pid);
    const Element app = ws().applicationElement(docs->pid);

    // The order matters: w[0] comes last and so stays the window last active, which lets the later
    // raise of w[1] make the topmost and the last active window differ.
    for (xcb_window_t target : {w[1], w[0]}) {
        ASSERT_EQ(session().xdotool({"windowactivate", "--sync", std::to_string(target)}).exitCode,
                  0);
        // Polled, because --sync waits for the window manager's change and not for ws() to have
        // taken it in.
        EXPECT_TRUE(session().waitUntil(
            [&] { return read<Element>(ws(), app, Attr::focusedWindow) == Element{target}; }));
    }
    ASSERT_EQ(
        session().xdotool({"windowactivate", "--sync", std::to_string(logo->window)}).exitCode, 0);
    // Not in front: the window that was active last, not the topmost one.
    ASSERT_EQ(session().xdotool({"windowraise", std::to_string(w[1])}).exitCode, 0);
    // Stacking runs from bottom to top, so back() is the topmost window. Without this wait the
    // next check could pass merely because the raise had not happened yet.
    EXPECT_TRUE(session().waitUntil([&] { return session().stacking().back() == w[1]; }));
    EXPECT_EQ(read<Element>(ws(), app, Attr::focusedWindow), Element{w[0]});

    // A window system that never saw the application active falls back to its topmost window.
    auto fresh = x11::X11WindowSystem::connect(session().display().c_str());
    ASSERT_TRUE(fresh);
    // The new connection was made while xlogo was active, so it has no last active window for this
    // application. The raise above left w[1] on top, hence the different answer to the same
    // question.
    EXPECT_EQ(read<Element>(*fresh, app, Attr::focusedWindow), Element{w[1]});
}

TEST_F(FocusTest, MainActivatesWithinTheActiveApplicationAndRaiseRaises) {
    auto docs = session().launchTestClient({"--count", "2"});
    auto logo = session().launchXlogo();
    ASSERT_TRUE(docs && logo);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(docs->pid).size() == 2; }));
    const auto w = session().windowsOf(docs->pid);
    // This puts the test client in front, the precondition for the write below: for the active
    // application, setting main moves the focus as well as the stacking order.
    ASSERT_EQ(session().xdotool({"windowactivate", "--sync", std::to_string(w[1])}).exitCode, 0);

    ws().setAttribute(Element{w[0]}, Attr::main, true);
    EXPECT_TRUE(session().waitUntil([&] { return session().activeWindow() == w[0]; }));
    EXPECT_EQ(session().stacking().back(), w[0]);
    EXPECT_EQ(read<bool>(ws(), Element{w[0]}, Attr::main), true);

    ws().performAction(Element{w[1]}, Attr::raise);
    EXPECT_TRUE(session().waitUntil([&] { return session().stacking().back() == w[1]; }));

    // A window of the active application on another desktop: the desktop switches with it.
    ASSERT_EQ(session().xdotool({"set_desktop_for_window", std::to_string(w[1]), "1"}).exitCode, 0);
    // Desktops count from 0, so 1 is the second one. The write below must not start before the
    // window has really left the current desktop.
    ASSERT_TRUE(session().waitUntil([&] {
        return session().cardinals(w[1], "_NET_WM_DESKTOP") == std::vector<std::uint32_t>{1};
    }));
    // Neither the raise nor the move to another desktop changed the active window, so the switch
    // checked next comes from the write alone.
    ASSERT_EQ(session().activeWindow(), w[0]);
    ws().setAttribute(Element{w[1]}, Attr::main, true);
    EXPECT_TRUE(session().waitUntil([&] { return session().activeWindow() == w[1]; }));
    EXPECT_EQ(session().cardinals(session().root(), "_NET_CURRENT_DESKTOP"),
              std::vector<std::uint32_t>{1});
}

TEST_F(FocusTest, MainMakesTheFocusReturnWindowWithoutActivatingItsApplication) {
    auto docs = session().launchTestClient({"--count", "2"});
    auto term = session().launchXterm();
    ASSERT_TRUE(docs && term);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(docs->pid).size() == 2; }));
    const auto w = session().windowsOf(docs->pid);
    const Element app = ws().applicationElement(docs->pid);
    // The application last had its second window active; then the terminal came to the front.
    for (xcb_window_t target : {w[1], term->window})
        ASSERT_EQ(session().xdotool({"windowactivate", "--sync", std::to_string(target)}).exitCode,
                  0);
    ASSERT_TRUE(session().waitUntil([&] { return session().activeWindow() == term->window; }));
    // Starting from w[1] makes the change to w[0] visible; were w[0] the remembered window
    // already, the checks below would prove nothing.
    ASSERT_EQ(read<Element>(ws(), app, Attr::focusedWindow), Element{w[1]});

    // The same write as in the test before, but now the application is not in front, so it may
    // only restack and change the remembered window.
    ws().setAttribute(Element{w[0]}, Attr::main, true);
    EXPECT_TRUE(session().waitUntil([&] {
        // Both iterators must come from one copy of the order to be comparable. The two windows
        // are compared with each other and not with back(), as the terminal may stay above both:
        // {w[1], w[0], terminal} gives 1 > 0.
        const auto order = session().stacking();
        const auto at = [&](xcb_window_t x) { return std::find(order.begin(), order.end(), x); };
        return at(w[0]) > at(w[1]);
    }));
    EXPECT_EQ(read<Element>(ws(), app, Attr::focusedWindow), Element{w[0]});
    EXPECT_EQ(read<bool>(ws(), Element{w[0]}, Attr::main), true);
    EXPECT_EQ(read<bool>(ws(), Element{w[1]}, Attr::main), false);
    // Nothing took the focus from the terminal.
    EXPECT_EQ(session().activeWindow(), term->window);
    EXPECT_EQ(ws().frontmostApp()->pid, term->pid);
}

TEST_F(FocusTest, OneLaunchNotificationPerApplication) {
    std::vector<RunningApp> launched;
    ws().onAppLaunched([&](const RunningApp& app) { launched.push_back(app); });
    auto docs = session().launchTestClient({"--count", "2", "--dialog", "Options"});
    ASSERT_TRUE(docs);
    // All three windows have to be there before xlogo starts; otherwise a late one could follow
    // xlogo's notification and escape the count.
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(docs->pid).size() == 3; }));
    // Events arrive in order: once the next launch is seen, all of the first one's were.
    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(pumpUntil([&] { return !launched.empty() && launched.back().pid == logo->pid; }));
    // One notification per window would give four entries here, three for the test client and one
    // for xlogo.
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].pid, docs->pid);
    EXPECT_EQ(launched[0].bundleId, "GridmoorTestClient");
    EXPECT_EQ(launched[1].bundleId, "XLogo");
}

}  // namespace
}  // namespace gridmoor::testing
