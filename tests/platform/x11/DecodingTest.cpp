// Decoding of titles, EDID blocks, struts, key tables and desktop entries, and the pure rules of
// identity and frame writing: no X server needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/WindowSystem.h"
#include "platform/x11/CompoundText.h"
#include "platform/x11/Edid.h"
#include "platform/x11/FrameWriter.h"
#include "platform/x11/KeyTable.h"
#include "platform/x11/ManagerTraits.h"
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

TEST(VisibleArea, TheManagersWorkAreaCountsWhereNoStrutExplainsIt) {
    const Size root{1920, 1080};
    const Rect whole{0, 0, 1920, 1080};
    const Rect left{0, 0, 960, 1080}, right{960, 0, 960, 1080};
    const Rect upper{0, 0, 1920, 540}, lower{0, 540, 1920, 540};
    const Strut leftBottom{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 799};
    const Strut fullTop{0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0};
    struct Case {
        const char* what;
        Rect monitor;
        std::vector<Strut> struts;
        std::optional<Rect> workArea;
        Rect visible;
    };
    const std::vector<Case> cases{
        // One monitor: a toolbar the manager draws itself shows only in its work area.
        {"one monitor, manager's own bottom toolbar",
         whole,
         {},
         Rect{0, 0, 1920, 1060},
         Rect{0, 0, 1920, 1060}},
        {"one monitor, work area and strut agree",
         whole,
         {fullTop},
         Rect{0, 30, 1920, 1050},
         Rect{0, 30, 1920, 1050}},
        {"one monitor, a strut beyond the work area",
         whole,
         {fullTop},
         whole,
         Rect{0, 30, 1920, 1050}},
        {"one monitor, no work area", whole, {fullTop}, std::nullopt, Rect{0, 30, 1920, 1050}},
        // Two monitors, a panel on the left one only: the manager's single rectangle loses the
        // panel's 40 rows everywhere, but the strut explains them, so the right one keeps them.
        {"panel on the left: left",
         left,
         {leftBottom},
         Rect{0, 0, 1920, 1040},
         Rect{0, 0, 960, 1040}},
        {"panel on the left: right", right, {leftBottom}, Rect{0, 0, 1920, 1040}, right},
        // A work area spanning both, narrowed by the manager's own toolbar: each gets its part.
        {"spanning both: left", left, {}, Rect{0, 0, 1920, 1060}, Rect{0, 0, 960, 1060}},
        {"spanning both: right", right, {}, Rect{0, 0, 1920, 1060}, Rect{960, 0, 960, 1060}},
        {"spanning both, left edge", left, {}, Rect{64, 0, 1856, 1080}, Rect{64, 0, 896, 1080}},
        {"spanning both, left edge: right", right, {}, Rect{64, 0, 1856, 1080}, right},
        // Stacked monitors: a top toolbar cuts only the monitor that reaches the root's top.
        {"stacked, top toolbar: upper", upper, {}, Rect{0, 24, 1920, 1056}, Rect{0, 24, 1920, 516}},
        {"stacked, top toolbar: lower", lower, {}, Rect{0, 24, 1920, 1056}, lower},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleArea(c.monitor, c.struts, root, c.workArea), c.visible) << c.what;
}

TEST(ManagerTraits, TilingManagersAreToldApartByTheirAnnouncedName) {
    const struct {
        const char* name;
        bool tiles;
    } cases[] = {
        {"i3", true},
        {"bspwm", true},
        {"xmonad", true},
        {"I3", true},
        {"Openbox", false},
        {"Fluxbox", false},
        {"Xfwm4", false},
        {"Metacity", false},
        {"Mutter", false},
        {"KWin", false},
        {"", false},
        {"i3-like", false},
        {"IceWM 3.3.1 (Linux/x86_64)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(traitsOf(c.name).tiles, c.tiles) << c.name;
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

// A window that keeps a width-to-height ratio is only ever made smaller than asked, and its height
// follows its width last, so that a manager fitting one to the other keeps the size as sent.
TEST(SizeHints, RatiosShrinkIntoTheSizeAsked) {
    auto ratio = [](int minX, int minY, int maxX, int maxY) {
        xcb_size_hints_t h{};
        xcb_icccm_size_hints_set_aspect(&h, minX, minY, maxX, maxY);
        return h;
    };
    const xcb_size_hints_t video = ratio(16, 9, 16, 9), portrait = ratio(1, 2, 1, 2),
                           screen = ratio(4, 3, 4, 3), range = ratio(1, 1, 2, 1),
                           broken = ratio(4, 0, 4, 3);
    xcb_size_hints_t based = ratio(2, 1, 2, 1);  // the ratio is of the size less the base
    xcb_icccm_size_hints_set_base_size(&based, 40, 20);
    xcb_size_hints_t atLeast = ratio(2, 1, 2, 1);
    xcb_icccm_size_hints_set_min_size(&atLeast, 400, 400);
    xcb_size_hints_t stepped = ratio(1, 1, 1, 1);  // steps still round down afterwards
    xcb_icccm_size_hints_set_resize_inc(&stepped, 10, 10);

    struct Case {
        const xcb_size_hints_t& hints;
        Size wanted, got;
    };
    const std::vector<Case> cases{
        {video, {957, 1080}, {957, 538}},      // too tall: the height shrinks
        {portrait, {957, 1080}, {540, 1080}},  // too wide: the width shrinks
        {screen, {1000, 500}, {666, 499}},     // and the height follows the width
        {screen, {956, 717}, {956, 717}},      // already there
        {range, {957, 1080}, {957, 957}},     {range, {1500, 600}, {1200, 600}},
        {range, {800, 600}, {800, 600}},      {based, {440, 420}, {440, 220}},
        {atLeast, {500, 1000}, {500, 400}},  // the minimum wins over the ratio
        {stepped, {505, 333}, {330, 330}},    {broken, {300, 200}, {300, 200}},
    };
    for (const auto& c : cases) {
        const Size got = constrainToHints(c.hints, c.wanted);
        EXPECT_EQ(got.width, c.got.width) << c.wanted.width << "x" << c.wanted.height;
        EXPECT_EQ(got.height, c.got.height) << c.wanted.width << "x" << c.wanted.height;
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

TEST_F(DesktopEntriesTest, MatchesByWmClassThenIdButNeverByExecAlone) {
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
        {{"Something", "viewer", ""}, std::nullopt},  // Exec name == instance
        {{"Fast", "fast", "fastrun"}, std::nullopt},  // Exec name == executable
        {{"Ghost", "ghost", ""}, std::nullopt},       // hidden in the first folder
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

TEST(MatchEntry, OnlyWhatTheWindowSaysNamesAnEntry) {
    auto entry = [](std::string id, std::string exec, std::string wmClass = {}) {
        return DesktopEntry{id, "/apps/" + id + ".desktop", id, std::move(wmClass),
                            std::move(exec)};
    };
    const std::vector<DesktopEntry> entries{
        entry("python3.11", "python3.11"),  // NoDisplay and Terminal: an interpreter
        entry("vim", "vim"),                // Terminal
        entry("debian-xterm", "xterm", "XTerm"),
        entry("org.example.Editor", "editor"),
        entry("org.example.Viewer", "viewer"),
        entry("firefox", "firefox"),
        entry("shared-a", "a", "Shared"),
        entry("shared-b", "b", "Shared"),
        entry("alpha", "alpha", "Beta"),  // claims windows of class Beta only
    };
    struct Case {
        const char* what;
        ProgramHints hints;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {"a Tk program run by the interpreter", {"Alpha", "alpha.py", "python3.11"}, {}},
        {"another one", {"Gamma", "gamma", "python3.11"}, {}},
        {"a terminal entry by executable", {"Gvim", "gvim", "vim"}, {}},
        {"StartupWMClass", {"XTerm", "xterm", "xterm"}, "debian-xterm"},
        {"StartupWMClass, executable elsewhere", {"XTerm", "x", "other"}, "debian-xterm"},
        {"id equal to the class", {"Firefox", "Navigator", ""}, "firefox"},
        {"id equal to the instance", {"Firefox-esr", "firefox", ""}, "firefox"},
        {"the executable chooses among matches", {"Shared", "s", "b"}, "shared-b"},
        {"else the first match", {"Shared", "s", "c"}, "shared-a"},
        {"an id whose entry claims another class", {"alpha", "alpha", "alpha"}, {}},
        {"_GTK_APPLICATION_ID",
         {"Editor-window", "e", "", "org.example.Editor"},
         "org.example.Editor"},
        {"_KDE_NET_WM_DESKTOP_FILE",
         {"V", "v", "", "", "org.example.Viewer"},
         "org.example.Viewer"},
        {"_KDE_NET_WM_DESKTOP_FILE as a file name",
         {"V", "v", "", "", "org.example.Viewer.desktop"},
         "org.example.Viewer"},
        {"BAMF_DESKTOP_FILE_HINT", {"V", "v", "", "", "", "/elsewhere/firefox.desktop"}, "firefox"},
        {"a declared entry that is not installed",
         {"XTerm", "xterm", "", "org.gone"},
         "debian-xterm"},
        {"nothing said", {"", "", "python3.11"}, {}},
    };
    for (const auto& c : cases) {
        const auto found = matchEntry(entries, c.hints);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.what;
    }
}

TEST(FrameRules, SequenceNumbersCompareAcrossTheWrap) {
    struct Case {
        std::uint16_t event, request;
        bool after;
    };
    const std::vector<Case> cases{
        {100, 100, true},    {101, 100, true},
        {99, 100, false},    {5, 65530, true},  // wrapped past zero
        {65530, 5, false},                      // made before a request that wrapped
        {32867, 100, true},  // 32767 later: the farthest that still counts as later
        {32868, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(madeAfter(c.event, c.request), c.after) << c.event << " vs " << c.request;
}

TEST(FrameRules, EdgesRoundSoNeighboursNeverOverlap) {
    struct Case {
        Rect planned, pixels;
    };
    const std::vector<Case> cases{
        {{1084.5, 0, 355.5, 900}, {1085, 0, 355, 900}},  // ends on a 1440-wide area's edge
        {{729, 0, 355.5, 900}, {729, 0, 356, 900}},      // its left neighbour meets it at 1085
        {{10.4, 20.6, 100.4, 50.4}, {10, 21, 101, 50}},  // size follows the rounded edges
        {{-0.5, -10.5, 100, 100}, {0, -10, 100, 100}},   // halves round up on both sides of 0
        {{0, 0, 0.4, 0.4}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rect got = roundEdges(c.planned);
        EXPECT_EQ(got, c.pixels) << c.planned.x << "," << c.planned.y << " " << c.planned.width
                                 << "x" << c.planned.height;
    }
    // Three columns across 1440 pixels with 5-pixel gaps of their own: the gaps stay whole.
    const double gap = 5, width = (1440 - 4 * gap) / 3;
    std::vector<Rect> columns;
    for (int i = 0; i < 3; ++i)
        columns.push_back(roundEdges(Rect{gap + i * (width + gap), 0, width, 100}));
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(columns[i + 1].x - (columns[i].x + columns[i].width), gap - 1) << i;
    EXPECT_LE(columns[2].x + columns[2].width, 1440 - gap);
}

TEST(FrameRules, AFrameLandsWhenItIsTheOneAskedForOrWhatTheHintsAllow) {
    WindowFrame decorated;  // a 4-pixel border and a 20-pixel title bar
    decorated.left = decorated.right = decorated.bottom = 4;
    decorated.top = 24;
    auto frameAt = [&](Rect outer, std::int32_t top = 24) {
        WindowFrame f = decorated;
        f.outer = outer;
        f.top = top;
        return f;
    };
    xcb_size_hints_t cells{};  // 10-pixel cells from a 0 base
    cells.flags = XCB_ICCCM_SIZE_HINT_P_RESIZE_INC | XCB_ICCCM_SIZE_HINT_BASE_SIZE;
    cells.width_inc = cells.height_inc = 10;
    const Rect target{100, 50, 508, 428};  // client 500x400
    const Rect cellFrame{100, 50, 508, 428};
    const Rect shrunk{100, 50, 498, 418};  // client 490x390: whole cells below 495x395
    const std::array<std::int32_t, 4> asked{4, 4, 24, 4};
    struct Case {
        const char* what;
        FrameAnswer answer;
        Landing landing;
    };
    const std::vector<Case> cases{
        {"the frame asked for", {target, asked, false, frameAt(target)}, Landing::landed},
        {"within half a pixel",
         {{100.4, 50, 508, 428}, asked, false, frameAt(target)},
         Landing::landed},
        {"elsewhere, hints not read yet",
         {target, asked, false, frameAt({0, 0, 300, 200})},
         Landing::askHints},
        {"decorations changed under the request",
         {target, asked, false, frameAt({100, 50, 508, 448}, 44)},
         Landing::resend},
        {"decorations changed again after a resend",
         {target, asked, true, frameAt({100, 50, 508, 448}, 44)},
         Landing::askHints},
        {"what the hints allow, the manager agreeing",
         {{100, 50, 503, 423}, asked, false, frameAt(shrunk), &cells, shrunk},
         Landing::landed},
        {"what the hints allow, the manager's frame still moving",
         {{100, 50, 503, 423}, asked, false, frameAt(shrunk), &cells, cellFrame},
         Landing::waiting},
        {"what the hints allow, not resized since the request, the manager's frame unread",
         {{100, 50, 503, 423}, asked, false, frameAt(shrunk), &cells, std::nullopt, shrunk.size()},
         Landing::askHints},
        {"what the hints allow, resized since the request, the manager's frame wider",
         {{100, 50, 503, 423},
          asked,
          false,
          frameAt(shrunk),
          &cells,
          Rect{90, 40, 518, 438},
          Size{300, 200}},
         Landing::landed},
        {"neither asked for nor allowed",
         {target, asked, false, frameAt({0, 0, 300, 200}), &cells, Rect{0, 0, 300, 200}},
         Landing::waiting},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgeLanding(c.answer), c.landing) << c.what;
}

}  // namespace
}  // namespace gridmoor::x11
