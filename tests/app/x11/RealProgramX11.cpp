// Real programs tiled under real window managers: what shows of them lands flush with the usable
// area and the gap apart, and undo and restoring an arrangement give the same frames back.
#include "app/x11/RealProgramX11.h"

#include <algorithm>
#include <filesystem>

#include "app/actions/GatherActions.h"
#include "app/actions/UndoStore.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/ScreenMap.h"
#include "app/targets/FrontTracker.h"
#include "app/targets/Scope.h"
#include "app/targets/Target.h"

namespace gridmoor::testing {

// Tiles two real programs side by side and checks the part of each window that users see. shown()
// supplies the measurements: it takes a window's frame and strips the margins that programs
// drawing their own shadows announce. The test launches both, waits until they settle, tidies,
// captures the tiled arrangements, undoes and then restores. That order matters: capture needs the
// tiled state, and restore proves something only after undo has moved the windows back.
Rect RealProgramX11Test::shown(xcb_window_t w) {
    const Rect x = session().shownFrameOf(w).value_or(Rect{});
    const auto m = session().cardinals(w, "_GTK_FRAME_EXTENTS");
    // Without all four margins the whole frame counts as shown.
    if (!m || m->size() < 4) return x;
    const auto& v = *m;
    // The margins come as left, right, top, bottom: a 400x300 frame at 100,100 with margins 10,
    // 10, 8, 12 shows 380x280 at 110,108.
    return Rect{x.x + v[0], x.y + v[2], x.width - v[0] - v[1], x.height - v[2] - v[3]};
}

std::string caseName(const ::testing::TestParamInfo<RealProgramCase>& info) {
    return info.param.name;
}

// googletest finds this by argument-dependent lookup and describes a failing case with it rather
// than dumping its bytes.
void PrintTo(const RealProgramCase& c, std::ostream* out) {
    *out << c.first.name << " and " << c.second.name << " under " << nameOf(c.manager);
}

TEST_P(RealProgramX11Test, TidiedFlushAndGivenBackByUndoAndRestore) {
    const RealProgramCase& c = GetParam();
    const RealProgram* programs[] = {&c.first, &c.second};
    for (const RealProgram* p : programs) {
        // Both are looked for before either is launched, so a missing one skips the case without
        // starting the other.
        if (!std::filesystem::exists(p->executable))
            GTEST_SKIP() << p->executable << " is not installed (" << p->installedBy << ")";
    }
    std::vector<Client> clients;
    for (const RealProgram* p : programs) {
        const auto client = session().launchGroup(p->command(session()), p->startTimeout);
        ASSERT_TRUE(client) << p->name << " showed no window within " << p->startTimeout.count()
                            << " s";
        clients.push_back(*client);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!programs[i]->drawsShadows) continue;
        // The margins are what such a program is here for.
        ASSERT_TRUE(session().waitUntil([&] {
            const auto m = session().cardinals(clients[i].window, "_GTK_FRAME_EXTENTS");
            return m && m->size() == 4 && (*m)[0] > 0;
        })) << programs[i]->name
            << " draws no shadows";
    }
    activate(clients[0]);
    // Programs settle after mapping (mutter moves a new window once more to keep what shows on
    // the screen; larger programs size themselves again): wait until neither has moved for half
    // a second and the backend reads what shows.
    for (const Client& client : clients) {
        Rect last = shown(client.window);
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(session().waitUntil(
            [&] {
                const Rect now = shown(client.window);
                // Any change starts the half second afresh.
                if (now != last) last = now, since = std::chrono::steady_clock::now();
                // Only the position is checked against the backend; width and height come from now
                // on both sides.
                const auto p = ws().attribute(Element{client.window}, Attr::position);
                return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500) &&
                       p &&
                       near(now, Rect{std::get<Point>(*p).x, std::get<Point>(*p).y, now.width,
                                      now.height});
            },
            std::chrono::seconds(30)));
    }
    const Rect before[] = {shown(clients[0].window), shown(clients[1].window)};

    FrontTracker::shared().forced = appOf(clients[0]);
    GatherActions::tidyAll();
    ASSERT_TRUE(Report::last());
    // Compared with an empty list, not tested for emptiness, so that a failure prints the
    // problems.
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    const Rect area = ScreenMap::ax(Target::resolve(appOf(clients[0])).screen.visibleFrame);
    // Which program lands on the left is not fixed, so the sides are read from the result.
    std::size_t left = 0, right = 1;
    if (shown(clients[1].window).minX() < shown(clients[0].window).minX()) std::swap(left, right);
    const Rect a = shown(clients[left].window), b = shown(clients[right].window);
    // Flush with the usable area, 6 apart, within a pixel.
    EXPECT_NEAR(a.minX(), area.minX(), 1) << programs[left]->name;
    EXPECT_NEAR(b.maxX(), area.maxX(), 1) << programs[right]->name;
    // On an area 1920 wide from 0, each gets (1920 - 6) / 2 = 957: the left one ends at 957 and
    // the right one starts at 963.
    EXPECT_NEAR(b.minX() - a.maxX(), 6, 1);
    for (std::size_t i : {left, right}) {
        const Rect r = shown(clients[i].window);
        EXPECT_NEAR(r.minY(), area.minY(), 1) << programs[i]->name;
        EXPECT_NEAR(r.maxY(), area.maxY(), 1) << programs[i]->name;
    }
    // Indexed by program, as before[] is, and not by side, so the last loop can compare directly.
    const Rect tiled[] = {shown(clients[0].window), shown(clients[1].window)};
    std::vector<std::pair<Arrangement, Scope>> saved;
    for (std::size_t i = 0; i < 2; ++i) {
        const Scope scope = Scope::of(appOf(clients[i]));
        saved.emplace_back(SaveRestore::capture(scope, "Tiled"), scope);
    }

    // undo() hands its report back; posting it makes the check below read this one rather than the
    // one from tidyAll().
    Report::post(UndoStore::undo(), true);
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{});
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(near(shown(clients[i].window), before[i])) << programs[i]->name;

    for (std::size_t i = 0; i < 2; ++i) {
        // Each program has an arrangement of its own and is restored with the scope it was
        // captured under.
        const Report restored = SaveRestore::restore(saved[i].first, saved[i].second);
        EXPECT_EQ(restored.problems, std::vector<std::string>{}) << programs[i]->name;
        EXPECT_TRUE(near(shown(clients[i].window), tiled[i])) << programs[i]->name;
    }
}

}  // namespace gridmoor::testing
