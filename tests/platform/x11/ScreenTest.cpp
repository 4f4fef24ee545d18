// Screens from RandR monitors: frames, work areas from struts, EDID identity, change notices.
#include <xcb/randr.h>

#include <cstdlib>

#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

using ScreenTest = X11Test;

// Keeps the order of the list, so a comparison against it checks which screen comes first as well
// as which screens exist.
std::vector<std::string> ids(const std::vector<Screen>& screens) {
    std::vector<std::string> out;
    for (const auto& s : screens)
        out.push_back(s.id);
    return out;
}

TEST_F(ScreenTest, TheBareServerIsOneScreenWithoutDisplayIdentity) {
    const auto screens = ws().screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].id, "screen");
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
    // No window here reserves an edge, so nothing is taken off the frame.
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    EXPECT_EQ(screens[0].vendor, 0u);
    EXPECT_EQ(screens[0].model, 0u);
    EXPECT_EQ(screens[0].serial, 0u);
    EXPECT_EQ(screens[0].localizedName, "screen");
}

TEST_F(ScreenTest, VirtualMonitorsAppearWithPerMonitorWorkAreasAndNotify) {
    int changes = 0;
    ws().onScreensChanged([&] { ++changes; });
    ASSERT_TRUE(session().splitMonitors());
    // Notices arrive through the Qt event loop, hence pumpUntil. A notice alone does not prove
    // that both monitors are in place, so the screen count is awaited with it.
    ASSERT_TRUE(pumpUntil([&] { return changes >= 1 && ws().screens().size() == 2; }));
    auto screens = ws().screens();
    EXPECT_EQ(ids(screens), (std::vector<std::string>{"LEFT", "RIGHT"}));
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 960, 1080}));
    EXPECT_EQ(screens[1].frame, (Rect{960, 0, 960, 1080}));

    // A 40-pixel bottom panel across x 0-799 shrinks only LEFT; the desktop-wide work area
    // would have shrunk both.
    auto panel = session().launchTestClient(
        {"--strut", "0,0,0,40,0,0,0,0,0,0,0,799", "--size", "800x40", "--pos", "0,1040"});
    // The strut lists left, right, top and bottom widths, then a start and end for each edge in
    // that order: 40 is the bottom width, and the last pair, 0 and 799, is its span in x. RIGHT
    // begins at x 960, outside that span.
    ASSERT_TRUE(panel);
    ASSERT_TRUE(session().waitUntil(
        [&] { return ws().screens()[0].visibleFrame != ws().screens()[0].frame; }));
    screens = ws().screens();
    // Visible frames count y from the bottom, so a bottom panel raises the origin to 40 and leaves
    // 1080 - 40 = 1040 of height.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 40, 960, 1040}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);

    // Taken after the panel has settled, so only a notice that follows the removal satisfies the
    // wait below.
    const int before = changes;
    ASSERT_EQ(session().run({"xrandr", "--delmonitor", "RIGHT"}).exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return changes > before && ws().screens().size() == 1; }));
    // A dock appearing is not a display change.
    EXPECT_EQ(ids(ws().screens()), std::vector<std::string>{"LEFT"});
}

// A panel no manager lists reserves its space too. What is read of it is kept between calls, so
// its appearing, its strut changing and its hiding must each reach the backend by an event.
TEST_F(ScreenTest, AnUnlistedPanelIsFollowedThroughItsChanges) {
    const Rect whole{0, 0, 1920, 1080};
    // This first read happens before the panel exists, so the later reads must replace what was
    // learned here.
    ASSERT_EQ(ws().screens().at(0).visibleFrame, whole);
    const pid_t panel = session().spawn({X11Session::testClientPath(), "--unmanaged", "--title",
                                         "unlisted panel", "--size", "1920x30", "--pos", "0,0",
                                         "--strut", "0,0,30,0,0,0,0,0,0,1919,0,0"});
    ASSERT_GT(panel, 0);
    // Frames count from the bottom: a top panel shortens the visible frame.
    ASSERT_TRUE(session().waitUntil([&] {
        return ws().screens().at(0).visibleFrame == Rect{0, 0, 1920, 1050};
    }));
    const auto found = session().run({"xdotool", "search", "--name", "unlisted panel"});
    // Only the first match is used. Output without a newline is taken whole, and empty output is
    // stopped by the next check.
    const std::string window = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(window.empty());

    // Only the property changes. The window stays 30 pixels high, so the expected 1080 - 50 = 1030
    // can come only from the new strut.
    ASSERT_EQ(session()
                  .run({"xprop", "-id", window, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                        "_NET_WM_STRUT_PARTIAL", "0,0,50,0,0,0,0,0,0,1919,0,0"})
                  .exitCode,
              0);
    EXPECT_TRUE(session().waitUntil([&] {
        return ws().screens().at(0).visibleFrame == Rect{0, 0, 1920, 1030};
    }));

    // Unmapping leaves the window and its strut property in place; a hidden panel must still give
    // its space back.
    ASSERT_EQ(session().run({"xdotool", "windowunmap", window}).exitCode, 0);
    EXPECT_TRUE(session().waitUntil([&] { return ws().screens().at(0).visibleFrame == whole; }));
}

TEST_F(ScreenTest, ThePrimaryMonitorIsTheMainDisplayOfBothCoordinateSpaces) {
    ASSERT_TRUE(session().splitMonitors(true));
    ASSERT_TRUE(session().waitUntil([&] { return ws().screens().size() == 2; }));
    const auto screens = ws().screens();
    EXPECT_EQ(ids(screens), (std::vector<std::string>{"RIGHT", "LEFT"}));
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 960, 1080}));
    // The primary monitor holds the origin, so LEFT, 960 pixels further left, starts at -960.
    EXPECT_EQ(screens[1].frame, (Rect{-960, 0, 960, 1080}));

    auto logo = session().launchXlogo();
    ASSERT_TRUE(logo);
    writeFrame(ws(), Element{logo->window}, Rect{-860, 100, 300, 200});
    EXPECT_EQ(axFrame(ws(), Element{logo->window}), (Rect{-860, 100, 300, 200}));
    // The session reports root coordinates, whose origin is the left edge of LEFT: -860 + 960 =
    // 100.
    EXPECT_EQ(session().frameOf(logo->window), (Rect{100, 100, 300, 200}));
}

TEST_F(ScreenTest, EdidGivesTheDisplayNumbersAndName) {
    xcb_connection_t* c = session().xcb();
    auto* resources = xcb_randr_get_screen_resources_reply(
        c, xcb_randr_get_screen_resources(c, session().root()), nullptr);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(xcb_randr_get_screen_resources_outputs_length(resources), 0);
    // The list lies inside the reply, so the id is copied out before the reply is freed.
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(resources)[0];
    std::free(resources);

    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // Three five-bit letters, high byte first: 0x0443 splits into 1, 2 and 3. The product and
    // serial below are stored low byte first, so 0xc3, 0xa0 reads as 0xa0c3.
    edid[8] = 0x04, edid[9] = 0x43;                                      // "ABC"
    edid[10] = 0xc3, edid[11] = 0xa0;                                    // product 41155
    edid[12] = 0x78, edid[13] = 0x56, edid[14] = 0x34, edid[15] = 0x12;  // serial 0x12345678
    // The first 18-byte descriptor starts at byte 54. Its leading zeros mark it as text rather
    // than a timing, 0xfc tags the display name, and the 13 characters start at byte 59, ended by
    // a newline and padded with spaces.
    edid[54 + 3] = 0xfc;
    const std::string name = "PROBE MON\n   ";
    std::copy(name.begin(), name.end(), edid.begin() + 59);
    int changes = 0;
    ws().onScreensChanged([&] { ++changes; });
    xcb_randr_change_output_property(c, output, session().atom("EDID"), XCB_ATOM_INTEGER, 8,
                                     XCB_PROP_MODE_REPLACE, 128, edid.data());
    // xcb buffers requests; unflushed, the change might never reach the server while the wait
    // below runs.
    xcb_flush(c);
    ASSERT_TRUE(session().waitUntil([&] { return ws().screens()[0].vendor != 0; }));
    const auto s = ws().screens()[0];
    EXPECT_EQ(s.vendor, 0x0443u);
    EXPECT_EQ(s.model, 41155u);
    EXPECT_EQ(s.serial, 0x12345678u);
    EXPECT_EQ(s.localizedName, "PROBE MON");
    EXPECT_EQ(s.frame, (Rect{0, 0, 1920, 1080}));
    // Another display on the same connector is another display set for the callers.
    EXPECT_TRUE(pumpUntil([&] { return changes == 1; }));
}

}  // namespace
}  // namespace gridmoor::testing
