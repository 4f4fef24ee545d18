// The backend each kind of session gets.
#include <gtest/gtest.h>

#include <vector>

#include "core/BackendChoice.h"

namespace gridmoor {
namespace {

// Runs chooseBackend on made-up session facts, with a callback in place of the question to the
// bus. The first test fixes the callback's answer for each case and checks the chosen backend, the
// Xwayland flag and whether there is an error. The second records what the callback is asked, so
// it covers the questions and not the choice.
struct Case {
    const char* what;
    SessionFacts facts;
    bool onBus;  // whether the compositor asked about answers
    // Compared even when an error is expected: the unknown forced name still has to yield x11.
    Backend backend;
    // Expected where a Wayland session falls back to x11 by itself, but not where x11 was forced.
    bool xwaylandOnly;
    bool error;
};

// A forced name outranks the desktop, so kwin is chosen in a GNOME session. It also rules out
// falling back: a forced backend that doesn't answer is an error, whereas an announced one that is
// silent gives way to x11. A session type of x11 outweighs an inherited Wayland display.
TEST(BackendChoiceTest, FollowsTheSessionAndTheForcedName) {
    const Case cases[] = {
        {"X11 session", {"", "", ":0", "x11", "XFCE"}, false, Backend::x11, false, false},
        {"Plasma on Wayland",
         {"", "wayland-0", ":1", "wayland", "KDE"},
         true,
         Backend::kwin,
         false,
         false},
        {"Plasma on Wayland, no Xwayland",
         {"", "wayland-0", "", "wayland", "KDE"},
         true,
         Backend::kwin,
         false,
         false},
        {"Plasma announced, KWin silent",
         {"", "wayland-0", ":1", "wayland", "KDE"},
         false,
         Backend::x11,
         true,
         false},
        {"other compositor with Xwayland",
         {"", "wayland-0", ":1", "wayland", "sway"},
         false,
         Backend::x11,
         true,
         false},
        {"other compositor without Xwayland",
         {"", "wayland-0", "", "wayland", "sway"},
         false,
         Backend::x11,
         true,
         true},
        {"X11 session that inherited WAYLAND_DISPLAY",
         {"", "wayland-0", ":0", "x11", "KDE"},
         true,
         Backend::x11,
         false,
         false},
        {"several desktop names",
         {"", "wayland-0", ":1", "", "ubuntu:KDE"},
         true,
         Backend::kwin,
         false,
         false},
        {"forced x11 in Plasma",
         {"x11", "wayland-0", ":1", "wayland", "KDE"},
         true,
         Backend::x11,
         false,
         false},
        {"forced kwin without KWin",
         {"kwin", "wayland-0", ":1", "wayland", "GNOME"},
         false,
         Backend::kwin,
         false,
         true},
        {"forced kwin",
         {"kwin", "wayland-0", ":1", "wayland", "GNOME"},
         true,
         Backend::kwin,
         false,
         false},
        {"forced unknown",
         {"mir", "wayland-0", ":1", "wayland", "KDE"},
         true,
         Backend::x11,
         false,
         true},
        {"GNOME on Wayland",
         {"", "wayland-0", ":1", "wayland", "GNOME"},
         true,
         Backend::gnome,
         false,
         false},
        {"GNOME's variant names",
         {"", "wayland-0", "", "wayland", "ubuntu:GNOME"},
         true,
         Backend::gnome,
         false,
         false},
        {"GNOME announced, the shell silent",
         {"", "wayland-0", ":1", "wayland", "GNOME"},
         false,
         Backend::x11,
         true,
         false},
        {"GNOME on X11", {"", "", ":0", "x11", "GNOME"}, true, Backend::x11, false, false},
        {"forced gnome",
         {"gnome", "wayland-0", ":1", "wayland", "KDE"},
         true,
         Backend::gnome,
         false,
         false},
        {"forced gnome without the shell",
         {"gnome", "wayland-0", ":1", "wayland", "GNOME"},
         false,
         Backend::gnome,
         false,
         true},
        {"forced gnome on X11",
         {"gnome", "", ":0", "x11", "GNOME"},
         true,
         Backend::gnome,
         false,
         true},
        {"nothing at all", {"", "", "", "", ""}, false, Backend::x11, false, true},
    };
    for (const Case& c : cases) {
        // The callback ignores which backend it is asked about, so this test can't notice a
        // question about the wrong one.
        const BackendChoice choice = chooseBackend(c.facts, [&](Backend) { return c.onBus; });
        EXPECT_EQ(choice.backend, c.backend) << c.what;
        EXPECT_EQ(choice.xwaylandOnly, c.xwaylandOnly) << c.what;
        // Only the presence of an error text is compared, so its wording can change freely; the
        // text is printed if the check fails.
        EXPECT_EQ(!choice.error.empty(), c.error) << c.what << ": " << choice.error;
    }
}

TEST(BackendChoiceTest, AsksTheBusOnlyAboutTheAnnouncedCompositor) {
    std::vector<Backend> asked;
    // The comma operator records the question and then answers yes, as push_back itself returns
    // nothing.
    const auto answers = [&](Backend b) { return asked.push_back(b), true; };
    chooseBackend({"", "", ":0", "x11", "KDE"}, answers);
    chooseBackend({"", "wayland-0", ":0", "x11", "GNOME"}, answers);
    chooseBackend({"", "wayland-0", ":1", "wayland", "sway"}, answers);
    // Has to come before the next call, because the list keeps growing across calls.
    EXPECT_TRUE(asked.empty());
    chooseBackend({"", "wayland-0", ":1", "wayland", "GNOME"}, answers);
    // Comparing the whole list also rules out a repeated question or one about kwin.
    EXPECT_EQ(asked, std::vector<Backend>{Backend::gnome});
}

}  // namespace
}  // namespace gridmoor
