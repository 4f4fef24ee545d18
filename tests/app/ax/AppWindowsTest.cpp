// Listing windows and reading their attributes.
#include <gtest/gtest.h>

#include <unordered_set>

#include "app/ax/AXWindow.h"
#include "app/support/SimFixture.h"
#include "app/targets/Scope.h"

namespace gridmoor {
namespace {

// Builds applications and windows on the simulated desktop, then checks what AppWindows and the
// attribute readers make of them. The tests change a window's or application's state through desk
// between adding and reading it, to stand for missing attributes, closed windows and applications
// that have quit or do not answer. Such states must give an empty list or no value, not an error.
// Order matters in the results: windows of one application come as they were added, and those of a
// scope follow the scope's list.
class AppWindowsTest : public test::SimFixture {
  protected:
    // Runs after the base fixture is constructed, so desk is ready. GoogleTest builds a new
    // fixture object per test, so each one adds its own Editor.
    Pid pid = desk.addApp("org.example.Editor", "Editor");
};

TEST_F(AppWindowsTest, ListsOnlyStandardWindowsButFocusedMayBeADialog) {
    const Element normal = desk.addWindow(pid, {0, 0, 400, 300}, "Doc");
    const Element dialog = desk.addWindow(pid, {50, 50, 200, 100}, "Save?");
    // The subrole alone separates the dialog from the standard window. all() goes by it, while
    // focused() returns the window that has the focus whatever its subrole.
    desk.window(dialog).subrole = "AXDialog";
    desk.setFocused(pid, dialog);

    const auto all = AppWindows::all(pid);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].element, normal);
    EXPECT_EQ(all[0].title, "Doc");

    const auto focused = AppWindows::focused(pid);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->element, dialog);
    EXPECT_EQ(focused->title, "Save?");
}

TEST_F(AppWindowsTest, FiltersByMinimizedStateAndSubrole) {
    const Element minimized = desk.addWindow(pid, {}, "min");
    desk.window(minimized).minimized = true;
    const Element unknownMinimized = desk.addWindow(pid, {}, "unknown");
    // An unknown minimized state counts as not minimized, so this window stays in the list.
    desk.window(unknownMinimized).minimized.reset();
    const Element noSubrole = desk.addWindow(pid, {}, "none");
    // An unknown subrole goes the other way: the window cannot be shown to be standard and is left
    // out.
    desk.window(noSubrole).subrole.reset();
    const Element untitled = desk.addWindow(pid, {});

    const auto all = AppWindows::all(pid);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].element, unknownMinimized);
    EXPECT_EQ(all[1].element, untitled);
    // A missing title is no reason to leave a window out; it is listed with an empty one.
    EXPECT_EQ(all[1].title, "");
}

TEST_F(AppWindowsTest, GoneOrSilentApplicationsHaveNoWindows) {
    desk.addWindow(pid, {}, "a");
    const Pid silent = desk.addApp("org.example.Slow");
    desk.addWindow(silent, {}, "b");
    // The application is still running and has a window, but its requests time out, and the result
    // is the same empty list as for one that quit.
    desk.app(silent).timesOut = true;
    desk.quitApp(pid);

    EXPECT_TRUE(AppWindows::all(pid).empty());
    EXPECT_FALSE(AppWindows::focused(pid));
    EXPECT_TRUE(AppWindows::all(silent).empty());
}

TEST_F(AppWindowsTest, WindowsAreTheSameByElementWhateverTheirTitles) {
    const Element e = desk.addWindow(pid, {}, "old");
    // Equality ignores the title, so the hash has to ignore it too. Otherwise equal windows could
    // land in different buckets and the set would hold both.
    std::unordered_set<AXWindow> set{AXWindow{e, pid, "old"}, AXWindow{e, pid, "new"}};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ((AXWindow{e, pid, "old"}), (AXWindow{e, pid, "new"}));
}

// The same visible title can be spelt with different bytes. With one canonical form, an ordinary
// string comparison finds them equal.
TEST_F(AppWindowsTest, TitlesAreBroughtToOneCanonicalForm) {
    desk.addWindow(pid, {}, "Cafe\xCC\x81");  // e + combining acute accent
    const auto all = AppWindows::all(pid);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title, "Caf\xC3\xA9");  // precomposed e acute
}

TEST_F(AppWindowsTest, ReadersGiveNothingForWrongKindsAndClosedWindows) {
    const Element e = desk.addWindow(pid, {10, 20, 300, 200}, "t");
    // The title is text and the minimized state a boolean. Asking for the wrong kind gives no
    // value; nothing is converted.
    EXPECT_EQ(axBool(e, Attr::title), std::nullopt);
    EXPECT_EQ(axString(e, Attr::minimized), std::nullopt);
    EXPECT_EQ(axFrame(e), (Rect{10, 20, 300, 200}));
    desk.window(e).frameReadable = false;
    EXPECT_EQ(axFrame(e), std::nullopt);
    // Made readable again, so the missing values below can only come from closing the window.
    desk.window(e).frameReadable = true;
    desk.closeWindow(e);
    EXPECT_EQ(axPoint(e), std::nullopt);
    EXPECT_EQ(axSize(e), std::nullopt);
}

TEST_F(AppWindowsTest, ScopeWindowsComeApplicationByApplication) {
    const Pid other = desk.addApp("org.example.Viewer", "Viewer");
    const Element v = desk.addWindow(other, {}, "v");
    const Element e = desk.addWindow(pid, {}, "e");
    // Viewer stands before Editor here although Editor was added to the desktop first, so the
    // expected order can only come from the scope. The entry that is not running adds nothing and
    // does not stop the listing.
    const Scope scope{
        "group/Work", "Work", {"org.example.Viewer", "org.example.Missing", "org.example.Editor"}};
    const auto windows = AppWindows::of(scope);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].element, v);
    EXPECT_EQ(windows[1].element, e);
}

}  // namespace
}  // namespace gridmoor
