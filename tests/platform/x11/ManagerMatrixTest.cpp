// Fit and undo of three windows under each common window manager: the tiles land on the plan,
// inside that manager's work area, and the old frames come back.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

constexpr double tolerance = 2.0;

bool near(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() &&
           inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

std::string describe(const Rect& r) {
    std::ostringstream out;
    PrintTo(r, &out);
    return out.str();
}

bool installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

const char* programOf(WindowManager wm) {
    switch (wm) {
        case WindowManager::xfwm4:
            return "xfwm4";
        case WindowManager::kwin:
            return "kwin_x11";
        default:
            return nameOf(wm);
    }
}

class ManagerMatrixTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
  protected:
    // The screen of a small laptop, as users of these desktops often have.
    ManagerMatrixTest() : X11Test(SessionOptions{GetParam(), 1440, 900}) {}

    void SetUp() override {
        // KWin is opt-in (`make test-kwin` installs it): it brings a whole desktop with it.
        if (GetParam() == WindowManager::kwin && !installed(programOf(GetParam())))
            GTEST_SKIP() << "kwin_x11 is not installed";
        X11Test::SetUp();
    }

    // The manager's own work area for the current desktop, root coordinates.
    std::optional<Rect> managerWorkArea() {
        auto desktop = session().cardinals(session().root(), "_NET_CURRENT_DESKTOP");
        auto area = session().cardinals(session().root(), "_NET_WORKAREA");
        const std::size_t i = desktop && !desktop->empty() ? (*desktop)[0] : 0;
        if (!area || area->size() < 4 * (i + 1)) return std::nullopt;
        return Rect{double(std::int32_t((*area)[4 * i])), double(std::int32_t((*area)[4 * i + 1])),
                    double((*area)[4 * i + 2]), double((*area)[4 * i + 3])};
    }
};

TEST_P(ManagerMatrixTest, FitLandsOnThePlanInsideTheWorkAreaAndUndoRestoresIt) {
    std::vector<Client> clients;
    for (int i = 0; i < 3; ++i) {
        auto c = session().launchXlogo();
        ASSERT_TRUE(c) << "xlogo " << i;
        clients.push_back(*c);
    }
    EXPECT_FALSE(ws().managerTiles());

    // The visible frame, turned to the top-left coordinates frames are written in.
    const auto screens = ws().screens();
    ASSERT_EQ(screens.size(), 1u);
    const Rect& visible = screens[0].visibleFrame;
    const Rect area{visible.x, screens[0].frame.height - visible.maxY(), visible.width,
                    visible.height};
    // Whatever panel the manager keeps, its own work area leaves it out, and so must ours. A
    // manager that announces none (KWin without panels) leaves the whole screen.
    const auto workArea = managerWorkArea().value_or(Rect{0, 0, 1440, 900});
    EXPECT_TRUE(inside(area, workArea)) << describe(area) << " in " << describe(workArea);

    std::vector<Rect> before;
    for (const Client& c : clients) {
        auto f = axFrame(ws(), Element{c.window});
        ASSERT_TRUE(f);
        before.push_back(*f);
    }

    // Three columns with gaps, planned in fractions as the planner plans them.
    const double gap = 10;
    const double width = (area.width - 4 * gap) / 3;
    std::vector<Rect> plan;
    for (int i = 0; i < 3; ++i)
        plan.push_back(Rect{area.x + gap + i * (width + gap), area.y + gap, width,
                            area.height - 2 * gap - 40 * i});
    for (std::size_t i = 0; i < clients.size(); ++i)
        writeFrame(ws(), Element{clients[i].window}, plan[i]);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto read = axFrame(ws(), Element{clients[i].window});
        ASSERT_TRUE(read);
        EXPECT_TRUE(near(*read, plan[i]))
            << "wanted " << describe(plan[i]) << ", got " << describe(*read);
        const Rect onScreen = session().shownFrameOf(clients[i].window).value_or(Rect{});
        EXPECT_TRUE(near(onScreen, *read))
            << "read " << describe(*read) << ", on screen " << describe(onScreen);
        EXPECT_TRUE(inside(onScreen, workArea)) << describe(onScreen) << " covers a panel";
    }

    for (std::size_t i = 0; i < clients.size(); ++i)
        writeFrame(ws(), Element{clients[i].window}, before[i]);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto read = axFrame(ws(), Element{clients[i].window});
        ASSERT_TRUE(read);
        EXPECT_TRUE(near(*read, before[i]))
            << "wanted " << describe(before[i]) << ", got " << describe(*read);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagerMatrixTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::fluxbox,
                                           WindowManager::icewm, WindowManager::xfwm4,
                                           WindowManager::metacity, WindowManager::mutter,
                                           WindowManager::kwin),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// A tiling manager keeps every window where it wants it; the application learns so in one
// question instead of a mismatch per window.
class TilingManagerTest : public X11Test {
  protected:
    TilingManagerTest() : X11Test(WindowManager::i3) {}
};

TEST_F(TilingManagerTest, ATilingManagerIsToldApart) {
    auto a = session().launchXlogo();
    ASSERT_TRUE(a);
    EXPECT_TRUE(ws().managerTiles());
}

}  // namespace
}  // namespace gridmoor::testing
