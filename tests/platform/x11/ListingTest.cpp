// Applications and their windows as listed: grouping, names, kinds, minimized state, titles.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

using ListingTest = X11Test;

// Goes through the application element and turns an absent attribute into an empty list. Tests
// that must tell a process that ended from one without windows read the attribute directly
// instead.
std::vector<Element> windowsOf(WindowSystem& ws, Pid pid) {
    return read<std::vector<Element>>(ws, ws.applicationElement(pid), Attr::windows)
        .value_or(std::vector<Element>{});
}

TEST_F(ListingTest, ListsStandardWindowsDialogsAndMinimizedOnesInClientListOrder) {
    auto app =
        session().launchTestClient({"--title", "doc", "--count", "2", "--dialog", "Settings"});
    ASSERT_TRUE(app);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(app->pid).size() == 3; }));
    // The session's own view of the client list is the reference for both the membership and the
    // order of what ws() returns.
    const auto listed = session().windowsOf(app->pid);

    EXPECT_EQ(windowsOf(ws(), app->pid),
              (std::vector<Element>{Element{listed[0]}, Element{listed[1]}, Element{listed[2]}}));
    struct Expected {
        std::string title, subrole;
    };
    // Entry i belongs to listed[i], so this relies on the client mapping its numbered documents
    // before the dialog.
    const std::vector<Expected> expected{
        {"doc 1", "AXStandardWindow"}, {"doc 2", "AXStandardWindow"}, {"Settings", "AXDialog"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read<std::string>(ws(), Element{listed[i]}, Attr::title), expected[i].title);
        EXPECT_EQ(read<std::string>(ws(), Element{listed[i]}, Attr::subrole), expected[i].subrole);
        // The read gives an optional, so comparing with false also fails when the attribute is
        // absent; a plain truth test would not tell the two apart.
        EXPECT_EQ(read<bool>(ws(), Element{listed[i]}, Attr::minimized), false);
    }

    ASSERT_EQ(session().xdotool({"windowminimize", "--sync", std::to_string(listed[1])}).exitCode,
              0);
    EXPECT_TRUE(session().waitUntil(
        [&] { return read<bool>(ws(), Element{listed[1]}, Attr::minimized) == true; }));
    EXPECT_EQ(read<bool>(ws(), Element{listed[0]}, Attr::minimized), false);
    // Minimized windows are still the application's windows; callers filter them.
    EXPECT_EQ(windowsOf(ws(), app->pid).size(), 3u);
}

TEST_F(ListingTest, LeavesOutWindowsOnOtherDesktops) {
    auto app = session().launchTestClient({"--count", "2"});
    ASSERT_TRUE(app);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(app->pid).size() == 2; }));
    const auto listed = session().windowsOf(app->pid);
    ASSERT_EQ(
        session().xdotool({"set_desktop_for_window", std::to_string(listed[1]), "1"}).exitCode, 0);
    // Polled because the xdotool call above has no --sync. The moved window still exists and is
    // merely left out, unlike a minimized one, which stays listed.
    EXPECT_TRUE(session().waitUntil(
        [&] { return windowsOf(ws(), app->pid) == std::vector<Element>{Element{listed[0]}}; }));
}

TEST_F(ListingTest, GroupsByProcessAndNamesByDesktopEntryOrClass) {
    // xlogo sets no _NET_WM_PID; the X-Resource extension still knows its process.
    auto logo1 = session().launchXlogo();
    // A second process with the same class: the two must stay separate applications that share one
    // bundleId.
    auto logo2 = session().launchXlogo();
    auto term = session().launchXterm();
    auto probe = session().launchTestClient({"--count", "2"});
    ASSERT_TRUE(logo1 && logo2 && term && probe);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(probe->pid).size() == 2; }));

    // One snapshot serves all the lookups below, so every process has to be up and showing its
    // windows before it is taken.
    const auto apps = ws().runningApps();
    // Returns a copy in an optional, so that a missing process fails the assertion below before
    // anything dereferences it.
    auto find = [&](pid_t pid) -> std::optional<RunningApp> {
        auto it = std::find_if(apps.begin(), apps.end(),
                               [&](const RunningApp& a) { return a.pid == pid; });
        return it == apps.end() ? std::nullopt : std::optional(*it);
    };
    ASSERT_TRUE(find(logo1->pid) && find(logo2->pid) && find(term->pid) && find(probe->pid));
    // With no desktop entry to match, the class serves as both the identifier and the name.
    EXPECT_EQ(find(logo1->pid)->bundleId, "XLogo");
    EXPECT_EQ(find(logo1->pid)->localizedName, "XLogo");
    EXPECT_EQ(find(logo1->pid)->policy, ActivationPolicy::regular);
    EXPECT_FALSE(find(logo1->pid)->hidden);
    // Here a desktop entry matches, so the identifier is the entry's file name without its
    // extension, while the name shown is the entry's own.
    EXPECT_EQ(find(term->pid)->bundleId, "debian-xterm");  // StartupWMClass=XTerm
    EXPECT_EQ(find(term->pid)->localizedName, "XTerm");
    EXPECT_EQ(find(probe->pid)->bundleId, "GridmoorTestClient");

    const auto logos = ws().runningApps("XLogo");
    // Filtering by bundleId yields one entry per process, in the order in which the two were
    // launched.
    ASSERT_EQ(logos.size(), 2u);
    EXPECT_EQ(logos[0].pid, logo1->pid);
    EXPECT_EQ(logos[1].pid, logo2->pid);
    EXPECT_EQ(windowsOf(ws(), logo1->pid), std::vector<Element>{Element{logo1->window}});
    EXPECT_EQ(windowsOf(ws(), probe->pid).size(), 2u);
}

TEST_F(ListingTest, UsesTheUsersDesktopEntryAndKnowsInstalledApps) {
    std::filesystem::create_directories(session().dataHome() + "/applications");
    // The temporary stream is closed at the end of this statement, so the entry is complete on
    // disk before the client starts. Its StartupWMClass equals the client's class, which is what
    // ties the two together.
    std::ofstream(session().dataHome() + "/applications/org.gridmoor.Probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=probe\n"
           "StartupWMClass=GridmoorTestClient\n";
    auto probe = session().launchTestClient();
    ASSERT_TRUE(probe);
    // The file name without ".desktop" is now the identifier, in place of the class name that the
    // client goes by in the other tests.
    const auto apps = ws().runningApps("org.gridmoor.Probe");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, probe->pid);
    EXPECT_EQ(apps[0].localizedName, "Probe");

    const auto installed = ws().installedApp("org.gridmoor.Probe");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->displayName, "Probe");
    EXPECT_EQ(installed->location,
              session().dataHome() + "/applications/org.gridmoor.Probe.desktop");
    // Installed applications are found without running. XLogo has neither an entry nor a running
    // process in this test, so it is unknown.
    EXPECT_TRUE(ws().installedApp("debian-xterm"));
    EXPECT_FALSE(ws().installedApp("XLogo"));
}

TEST_F(ListingTest, AppsWithoutNormalTaskbarWindowsAreAccessories) {
    // The strut numbers follow the order of _NET_WM_STRUT_PARTIAL: 30 pixels reserved at the top,
    // from x 0 to 1919, which matches the 1920x30 window.
    auto dock =
        session().launchTestClient({"--strut", "0,0,30,0,0,0,0,0,0,1919,0,0", "--size", "1920x30"});
    auto hidden = session().launchTestClient({"--skip-taskbar"});
    ASSERT_TRUE(dock && hidden);
    for (pid_t pid : {dock->pid, hidden->pid}) {
        const auto apps = ws().runningApps();
        auto it = std::find_if(apps.begin(), apps.end(),
                               [&](const RunningApp& a) { return a.pid == pid; });
        // Accessories are still listed; it is the policy that sets them apart. The assertion also
        // keeps the next line from dereferencing end().
        ASSERT_NE(it, apps.end());
        EXPECT_EQ(it->policy, ActivationPolicy::accessory);
    }
    EXPECT_EQ(read<std::string>(ws(), Element{dock->window}, Attr::subrole),
              "AXSystemFloatingWindow");
}

TEST_F(ListingTest, TitlesComeBackAsNormalizedUtf8) {
    // xterm writes a non-Latin-1 title as COMPOUND_TEXT with UTF-8 segments.
    auto term = session().launchXterm({"-T", "h\xc3\xa9llo \xe2\x9c\x93 \xd0\x9f\xd1\x80\xd0\xb8"});
    // _NET_WM_NAME with a decomposed é (e + U+0301) comes back composed.
    auto client = session().launchTestClient({"--title", "Cafe\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac"});
    // WM_NAME alone, as Latin-1 STRING.
    auto latin = session().launchTestClient({"--latin1-name", "na\xc3\xafve"});
    ASSERT_TRUE(term && client && latin);
    // A \x escape takes in every hex digit after it, so when editing these strings, split the
    // literal wherever a digit or a letter from a to f would follow an escape.
    EXPECT_EQ(read<std::string>(ws(), Element{term->window}, Attr::title),
              "h\xc3\xa9llo \xe2\x9c\x93 \xd0\x9f\xd1\x80\xd0\xb8");
    // The bytes 65 CC 81 went in and C3 A9 come out. The comparison is by bytes, so a title passed
    // through unchanged would fail although it looks the same.
    EXPECT_EQ(read<std::string>(ws(), Element{client->window}, Attr::title),
              "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    // In Latin-1 the ï is the single byte EF; converted to UTF-8 it becomes C3 AF.
    EXPECT_EQ(read<std::string>(ws(), Element{latin->window}, Attr::title), "na\xc3\xafve");
}

TEST_F(ListingTest, OwnWindowsBelongToTheOwnProcess) {
    std::vector<Pid> launched;
    ws().onAppLaunched([&](const RunningApp& app) { launched.push_back(app.pid); });
    // A window of this very process, made on the session's connection (no _NET_WM_PID).
    xcb_connection_t* c = session().xcb();
    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, session().root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // WM_CLASS holds two null-terminated strings, the instance and then the class. sizeof counts
    // the literal's closing null too, giving 9 + 9 = 18 bytes, so both strings are terminated.
    const char wmClass[] = "gridmoor\0Gridmoor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    // Mapped only after the class is set, so that whoever reacts to the new window can already
    // read it.
    xcb_map_window(c, own);
    // xcb only queues the requests above; the flush sends them to the server.
    xcb_flush(c);
    // Exactly one client is expected, so nothing else may be launched before this point.
    ASSERT_TRUE(session().waitUntil([&] { return session().clientList().size() == 1; }));
    EXPECT_EQ(windowsOf(ws(), ws().ownPid()), std::vector<Element>{Element{own}});
    const auto apps = ws().runningApps("Gridmoor");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, ws().ownPid());
    // The front application may be absent until the window gets the focus, so it is tested before
    // it is dereferenced.
    EXPECT_TRUE(session().waitUntil(
        [&] { return ws().frontmostApp() && ws().frontmostApp()->pid == ws().ownPid(); }));

    // Showing a window is no launch of this process; a later launch shows that none was queued.
    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(pumpUntil([&] { return !launched.empty(); }));
    EXPECT_EQ(launched, std::vector<Pid>{logo->pid});
}

// Reading application after application, as a bundle's instances or a group are read, fetches
// the frames that moved in one batch rather than one round trip per application.
TEST_F(ListingTest, FramesThatMovedAreReadBackTogetherForEveryApplication) {
    std::vector<Client> apps;
    for (int i = 0; i < 4; ++i) {
        // Four processes share one class, which makes them instances of a single bundle with one
        // window each.
        auto app = session().launchTestClient({"--class", "batch,Batch"});
        ASSERT_TRUE(app);
        apps.push_back(*app);
    }
    // Lists and reads one application at a time, the access pattern whose cost is measured below.
    // The count shows that each window really gave a position.
    auto readAll = [&] {
        std::size_t frames = 0;
        for (const Client& app : apps)
            for (const Element& w : windowsOf(ws(), app.pid))
                frames += read<Point>(ws(), w, Attr::position) ? 1 : 0;
        return frames;
    };
    // This first pass takes in the initial frames, so the measured pass has only the moves to
    // catch up with.
    ASSERT_EQ(readAll(), apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i)
        session().xdotool({"windowmove", "--sync", std::to_string(apps[i].window),
                           std::to_string(100 + 40 * i), "200"});

    // A running total, taken after the moves so that the difference covers the second pass alone.
    // With four applications the bound is 5, so at most four round trips pass.
    const std::uint64_t before = ws().roundTrips();
    EXPECT_EQ(readAll(), apps.size());
    // One to take in the moves' events and one for the frames, where a read per application
    // would take one more for each of the four. A slow machine may need another for events that
    // come in while the frames are read; never one per application.
    EXPECT_LT(ws().roundTrips() - before, 1 + apps.size());
}

TEST_F(ListingTest, AnApplicationThatQuitIsAbsent) {
    auto app = session().launchTestClient();
    ASSERT_TRUE(app);
    // Taken while the process is alive and used again after its end, to show that an element kept
    // by a caller turns absent.
    const Element element = ws().applicationElement(app->pid);
    // Proves that the attribute was readable before, so its later absence comes from the quit.
    ASSERT_TRUE(read<std::vector<Element>>(ws(), element, Attr::windows));
    session().end(app->pid);
    EXPECT_TRUE(session().waitUntil([&] { return session().windowsOf(app->pid).empty(); }));
    // Read directly, because the windowsOf helper would turn absent into an empty list and hide
    // the difference.
    EXPECT_FALSE(ws().attribute(element, Attr::windows));
    EXPECT_FALSE(ws().attribute(element, Attr::focusedWindow));
    EXPECT_FALSE(ws().attribute(Element{app->window}, Attr::title));
    EXPECT_FALSE(ws().attribute(element, Attr::enhancedUserInterface));
    // Our own process is alive but has no windows: an empty list, not an absent one.
    EXPECT_EQ(
        read<std::vector<Element>>(ws(), ws().applicationElement(ws().ownPid()), Attr::windows),
        std::vector<Element>{});
}

TEST_F(ListingTest, ProgramsOfOneInterpreterAreSeparateApplications) {
    // Two Tk programs run by the same interpreter, whose desktop entry names it by executable.
    // Tk makes the class name capitalized and the rest lower case.
    auto tk = [](const std::string& name) {
        // The name is pasted into Python source between single quotes, so it must not contain a
        // quote or a backslash.
        return std::vector<std::string>{"python3", "-c",
                                        "import tkinter as t; r = t.Tk(className='" + name +
                                            "'); r.title('" + name + "'); r.mainloop()"};
    };
    // Both names already have the form Tk gives a class, one capital and then lower case, so they
    // can be compared unchanged below.
    auto alpha = session().launch(tk("Gridmooralpha"));
    auto beta = session().launch(tk("Gridmoorbeta"));
    ASSERT_TRUE(alpha && beta);

    const auto apps = ws().runningApps();
    auto find = [&](pid_t pid) -> std::optional<RunningApp> {
        auto it = std::find_if(apps.begin(), apps.end(),
                               [&](const RunningApp& a) { return a.pid == pid; });
        return it == apps.end() ? std::nullopt : std::optional(*it);
    };
    ASSERT_TRUE(find(alpha->pid) && find(beta->pid));
    // The class decides here. Had the interpreter's desktop entry been used, both programs would
    // share one identifier.
    EXPECT_EQ(find(alpha->pid)->bundleId, "Gridmooralpha");
    EXPECT_EQ(find(alpha->pid)->localizedName, "Gridmooralpha");
    EXPECT_EQ(find(beta->pid)->bundleId, "Gridmoorbeta");
    const auto alphas = ws().runningApps("Gridmooralpha");
    ASSERT_EQ(alphas.size(), 1u);
    EXPECT_EQ(alphas[0].pid, alpha->pid);
}

TEST_F(ListingTest, AnApplicationWithoutADesktopEntryIsKnownWhileItRuns) {
    // Checked before the launch, so that the entry found below can only come from the running
    // process.
    EXPECT_FALSE(ws().installedApp("GridmoorTestClient"));
    auto probe = session().launchTestClient();
    ASSERT_TRUE(probe);
    const auto known = ws().installedApp("GridmoorTestClient");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->displayName, "GridmoorTestClient");
    session().end(probe->pid);
    // The lookup follows the process and keeps nothing after its end. It is polled because the
    // exit may take a moment to be noticed.
    EXPECT_TRUE(session().waitUntil([&] { return !ws().installedApp("GridmoorTestClient"); }));
}

TEST_F(ListingTest, AnApplicationRunsWithoutWindowsUntilItsProcessEnds) {
    auto app = session().launchTestClient();
    ASSERT_TRUE(app);
    // Also a window system that found the application running when it started and never
    // listed it.
    auto fresh = x11::X11WindowSystem::connect(session().display().c_str());
    // This connection has to be made before the windows are unmapped, as the client list is empty
    // of them afterwards and could no longer lead it to the process.
    ASSERT_TRUE(fresh);
    for (xcb_window_t w : session().windowsOf(app->pid))
        ASSERT_EQ(session().xdotool({"windowunmap", "--sync", std::to_string(w)}).exitCode, 0);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(app->pid).empty(); }));

    // The plain pointers own nothing; both systems outlive the loop. Each has to pass the same
    // checks, whether it saw the launch or only found the application running.
    for (WindowSystem* system : std::vector<WindowSystem*>{&ws(), fresh.get()}) {
        const auto running = system->runningApps("GridmoorTestClient");
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, app->pid);
        EXPECT_EQ(running[0].localizedName, "GridmoorTestClient");
        EXPECT_EQ(windowsOf(*system, app->pid), std::vector<Element>{});
    }

    session().end(app->pid);
    EXPECT_TRUE(
        session().waitUntil([&] { return ws().runningApps("GridmoorTestClient").empty(); }));
    // Absent now, where a living process without windows gives an empty list; hence the direct
    // read in place of the helper.
    EXPECT_FALSE(ws().attribute(ws().applicationElement(app->pid), Attr::windows));
}

}  // namespace
}  // namespace gridmoor::testing
