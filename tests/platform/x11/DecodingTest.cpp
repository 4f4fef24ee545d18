// Decoding of titles, EDID blocks, struts, key tables and desktop entries: no X server needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/x11/CompoundText.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/Edid.h"
#include "platform/x11/KeyTable.h"
#include "platform/x11/ScreenReader.h"
#include "platform/x11/WindowFacts.h"

namespace gridmoor::x11 {
namespace {

TEST(CompoundText, DecodesLatin1AndUtf8Segments) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases{
        {"plain", "plain"},
        {"h\xe9llo", "h\xc3\xa9llo"},                                        // Latin-1 right half
        {"h\xe9llo \x1b%G\xe2\x9c\x93\x1b%@", "h\xc3\xa9llo \xe2\x9c\x93"},  // what xterm writes
        {"\x1b%G\xd0\x9f\xd1\x80\xd0\xb8\x1b%@ x", "\xd0\x9f\xd1\x80\xd0\xb8 x"},
        {"a\x1b-A\xe9", "a\xc3\xa9"},  // explicit Latin-1 designation
        {"h\xe9llo \x1b-L\xbf\xe0\xd8",
         "h\xc3\xa9llo \xd0\x9f\xd1\x80\xd0\xb8"},         // xterm's Cyrillic
        {"\x1b-L\xf0\x1b-A\xe9", "\xe2\x84\x96\xc3\xa9"},  // back to Latin-1 after it
        {"a\x1b$)A\xb0\xa1\xb0\xa1z", "a\xef\xbf\xbdz"},   // a CJK set we cannot map: one U+FFFD
        {"\x9b"
         "1]x\x9b]",
         "x"},  // direction changes vanish
        {"unterminated \x1b%Gutf8", "unterminated utf8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compoundTextToUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(latin1ToUtf8("\xe0\xff"), "\xc3\xa0\xc3\xbf");
}

std::vector<std::uint8_t> edidBlock(std::uint16_t vendor, std::uint16_t product,
                                    std::uint32_t serial, const std::string& name) {
    std::vector<std::uint8_t> b(128, 0);
    const std::uint8_t header[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::copy(std::begin(header), std::end(header), b.begin());
    b[8] = vendor >> 8;
    b[9] = vendor & 0xff;
    b[10] = product & 0xff;
    b[11] = product >> 8;
    for (int i = 0; i < 4; ++i)
        b[12 + i] = (serial >> (8 * i)) & 0xff;
    if (!name.empty()) {
        // The name sits in the second descriptor, after a serial-text descriptor.
        b[72 + 3] = 0xff;
        b[90 + 3] = 0xfc;
        std::string text = name + "\n";
        text.resize(13, ' ');
        std::copy(text.begin(), text.end(), b.begin() + 95);
    }
    return b;
}

TEST(Edid, ReadsVendorProductSerialAndName) {
    const auto block = edidBlock(0x0443, 41155, 305419896, "PROBE MON");
    const auto id = parseEdid(block);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->vendor, 0x0443);  // "ABC"
    EXPECT_EQ(id->product, 41155);
    EXPECT_EQ(id->serial, 305419896u);
    EXPECT_EQ(id->name, "PROBE MON");

    EXPECT_EQ(parseEdid(edidBlock(1, 2, 3, ""))->name, "");
    auto broken = block;
    broken[0] = 1;
    EXPECT_FALSE(parseEdid(broken));
    EXPECT_FALSE(parseEdid(std::span(block).first(127)));
}

TEST(VisibleArea, StrutsCountOnlyForTheMonitorsTheirSpansCross) {
    const Size root{1920, 1080};
    const Rect left{0, 0, 960, 1080}, right{960, 0, 960, 1080};
    // A full-width top panel, and a bottom panel over x 0-799 only.
    const std::vector<Strut> struts{
        {0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0},
        {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 799},
    };
    EXPECT_EQ(visibleArea(left, struts, root), (Rect{0, 30, 960, 1010}));
    EXPECT_EQ(visibleArea(right, struts, root), (Rect{960, 30, 960, 1050}));
    // A right-edge dock reserves from the root's right edge, so it only touches the right monitor.
    const std::vector<Strut> dock{{0, 64, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}};
    EXPECT_EQ(visibleArea(left, dock, root), left);
    EXPECT_EQ(visibleArea(right, dock, root), (Rect{960, 0, 896, 1080}));
    // A plain strut (full spans) on a monitor below the strut's reach changes nothing.
    const std::vector<Strut> top{{0, 0, 30, 0, 0, ~0u, 0, ~0u, 0, ~0u, 0, ~0u}};
    EXPECT_EQ(visibleArea(Rect{0, 1080, 1920, 1080}, top, Size{1920, 2160}),
              (Rect{0, 1080, 1920, 1080}));
}

TEST(DescribeScreens, FlipsToTheMainDisplaysBottomLeftOrigin) {
    std::vector<Monitor> monitors{
        {"RIGHT", Rect{960, 0, 960, 1080}, true, EdidIdentity{0x0443, 7, 9, "Probe"}},
        {"LEFT", Rect{0, 100, 960, 980}, false, std::nullopt},
    };
    const std::vector<Strut> struts{{0, 0, 30, 0, 0, 0, 0, 0, 960, 1919, 0, 0}};
    const auto screens = describeScreens(monitors, struts, Size{1920, 1080});
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].id, "RIGHT");
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 960, 1080}));
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 960, 1050}));
    EXPECT_EQ(screens[0].vendor, 0x0443u);
    EXPECT_EQ(screens[0].model, 7u);
    EXPECT_EQ(screens[0].serial, 9u);
    EXPECT_EQ(screens[0].localizedName, "Probe");
    EXPECT_EQ(screens[1].frame, (Rect{-960, 0, 960, 980}));
    EXPECT_EQ(screens[1].localizedName, "LEFT");
    EXPECT_EQ(screens[1].vendor, 0u);
    EXPECT_NE(screens[0].number, screens[1].number);
    EXPECT_EQ(describeScreens(monitors, struts, Size{1920, 1080})[1].number, screens[1].number);
}

TEST(KeyTable, MapsSettingsKeyCodesAndModifiers) {
    EXPECT_EQ(keysymForKeyCode(0), 0x61u);      // a
    EXPECT_EQ(keysymForKeyCode(29), 0x30u);     // 0
    EXPECT_EQ(keysymForKeyCode(22), 0x36u);     // 6, not 5
    EXPECT_EQ(keysymForKeyCode(36), 0xff0du);   // Return
    EXPECT_EQ(keysymForKeyCode(126), 0xff52u);  // Up
    EXPECT_FALSE(keysymForKeyCode(10));
    EXPECT_EQ(xModifiers(0x100 | 0x800 | 0x1000), 0x4c);  // Super + Alt + Control
    EXPECT_EQ(xModifiers(0x200), 0x01);
    EXPECT_FALSE(xModifiers(0x100 | 0x1));
}

TEST(SizeHints, ConstrainLikeAManagerThatHonoursThem) {
    xcb_size_hints_t xterm{};  // 6x13 cells over a 4x4 base, as xterm sets them
    xterm.flags = XCB_ICCCM_SIZE_HINT_P_RESIZE_INC | XCB_ICCCM_SIZE_HINT_BASE_SIZE |
                  XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
    xterm.width_inc = 6, xterm.height_inc = 13;
    xterm.base_width = 4, xterm.base_height = 4;
    xterm.min_width = 10, xterm.min_height = 17;
    xcb_size_hints_t fixed{};
    fixed.flags = XCB_ICCCM_SIZE_HINT_P_MIN_SIZE | XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    fixed.min_width = fixed.max_width = 300;
    fixed.min_height = fixed.max_height = 200;
    xcb_size_hints_t fromMinimum{};  // increments without a base count from the minimum
    fromMinimum.flags = XCB_ICCCM_SIZE_HINT_P_RESIZE_INC | XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
    fromMinimum.width_inc = fromMinimum.height_inc = 10;
    fromMinimum.min_width = fromMinimum.min_height = 5;
    const xcb_size_hints_t none{};

    struct Case {
        const xcb_size_hints_t& hints;
        Size wanted, got;
    };
    const std::vector<Case> cases{
        {xterm, {496, 346}, {496, 342}},  // rounded down to whole cells
        {xterm, {2, 2}, {10, 17}},        // never below the minimum
        {fixed, {600, 500}, {300, 200}},   {fixed, {100, 100}, {300, 200}},
        {fromMinimum, {57, 99}, {55, 95}}, {none, {123, 45}, {123, 45}},
    };
    for (const auto& c : cases) {
        const Size got = constrainToHints(c.hints, c.wanted);
        EXPECT_EQ(got.width, c.got.width) << c.wanted.width;
        EXPECT_EQ(got.height, c.got.height) << c.wanted.height;
    }
}

class DesktopEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/gridmoor-entries-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void write(const std::string& dataDir, const std::string& relative, const std::string& text) {
        const auto path = root_ / dataDir / "applications" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::filesystem::path root_;
};

TEST_F(DesktopEntriesTest, MatchesByWmClassThenIdThenExec) {
    write("user", "debian-xterm.desktop",
          "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n");
    write("user", "org.example.Viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/opt/viewer/bin/viewer %U\n");
    write("user", "tools/runner.desktop",
          "[Desktop Entry]\nType=Application\nName=Runner\nExec=env A=1 fastrun --x\n");
    write("user", "ghost.desktop", "[Desktop Entry]\nType=Application\nName=Ghost\nHidden=true\n");
    write("system", "ghost.desktop", "[Desktop Entry]\nType=Application\nName=Old Ghost\n");
    write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=Not an app\n");
    DesktopEntries entries({root_ / "user", root_ / "system"});

    struct Case {
        ProgramHints hints;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {{"XTerm", "xterm", "xterm"}, "debian-xterm"},
        {{"ORG.EXAMPLE.VIEWER", "x", ""}, "org.example.Viewer"},
        {{"Something", "viewer", ""}, "org.example.Viewer"},  // Exec name == instance
        {{"Fast", "fast", "fastrun"}, "tools-runner"},        // Exec name == executable
        {{"Ghost", "ghost", ""}, std::nullopt},               // hidden in the first folder
        {{"XLogo", "xlogo", "xlogo"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = entries.match(c.hints);
        EXPECT_EQ(entry ? std::optional(entry->id) : std::nullopt, c.id) << c.hints.wmClass;
    }
    const auto xterm = entries.byId("debian-xterm");
    ASSERT_TRUE(xterm);
    EXPECT_EQ(xterm->name, "XTerm");
    EXPECT_EQ(xterm->path, (root_ / "user/applications/debian-xterm.desktop").string());
    EXPECT_FALSE(entries.byId("link"));
}

TEST_F(DesktopEntriesTest, PrefersTheLocalizedNameAndSeesNewFiles) {
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    write("user", "a.desktop", "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n");
    DesktopEntries entries({root_ / "user"});
    EXPECT_EQ(entries.byId("a")->name, "Dateien");
    EXPECT_FALSE(entries.byId("b"));
    write("user", "b.desktop", "[Desktop Entry]\nType=Application\nName=B\n");
    // A new file changes the folder's time stamp, which forces a re-read; allow for a coarse
    // file-system clock by also touching the folder.
    std::filesystem::last_write_time(
        root_ / "user/applications",
        std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_TRUE(entries.byId("b"));
}

}  // namespace
}  // namespace gridmoor::x11
