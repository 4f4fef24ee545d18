// The status menu as rows: its sections, titles, check marks, enabled states and actions for
// states of the settings, the arrangements, the hotkeys and the last report.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/Preferences.h"
#include "app/base/Report.h"
#include "app/edits/ArrangementEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/menu/BrackwenLinks.h"
#include "app/menu/StatusMenu.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "app/targets/FrontTracker.h"

namespace gridmoor {
namespace {

using Titles = std::vector<std::string>;

// A row as one line: disabled rows in brackets, check marks and shortcuts after the title.
std::string describe(const MenuRow& row) {
    // Separators return early, so any title or flag one might carry never reaches the expected
    // lists.
    if (row.kind == MenuRow::Kind::separator) return "---";
    std::string text = row.title;
    if (row.checked) text += " [x]";
    if (!row.shortcut.empty()) text += " <" + row.shortcut + ">";
    if (row.kind == MenuRow::Kind::submenu) text += " >";
    // The brackets go on last and so enclose the mark, the shortcut and the arrow too: a disabled
    // Undo row reads "(Undo <Ctrl+Alt+Super+Z>)".
    return row.enabled ? text : "(" + text + ")";
}

// Keeps one string per row in menu order, so comparing the result with a whole list also catches
// missing, extra and reordered rows.
Titles titles(const std::vector<MenuRow>& rows) {
    Titles out;
    for (const MenuRow& row : rows)
        out.push_back(describe(row));
    return out;
}

// Matches by prefix because some titles carry changing parts, such as the count in "Arrangements
// (4)". The first match wins, and report lines stand above the actions, so a prefix that also
// begins the last report's title would find the heading instead. The row is returned by value and
// so outlives a temporary menu passed in.
MenuRow find(const std::vector<MenuRow>& rows, const std::string& prefix) {
    for (const MenuRow& row : rows) {
        if (row.title.starts_with(prefix)) return row;
    }
    // Throwing makes a missing row fail the test by name. It also means this function cannot be
    // used to check that a row is absent; tests loop over the rows for that.
    throw std::runtime_error("no row " + prefix);
}

class StatusMenuTest : public test::SimFixture {
  protected:
    StatusMenuTest() {
        // This sets the default for the whole process, so text formatted through a default QLocale
        // does not vary with the machine's language.
        QLocale::setDefault(QLocale::c());
        addMainScreen();
        SettingsStore::load();
        ArrangementStore::load();
        // Bindings are made from the settings, so this comes after the settings are loaded. Tests
        // that change hotkeys later repeat the same order: update, then reload.
        HotKeyBindings::reload();
        // Editor has a single focused window and is frontmost, which makes it the "(front)" scope
        // in the tests and gives the fit report its "1 windows".
        editor = desk.addApp("org.example.Editor", "Editor");
        desk.setFocused(editor, desk.addWindow(editor, {10, 40, 300, 300}, "e"));
        desk.setFrontmost(editor);
        // Answered, so the rows start with the status section; the usage question's row is
        // tested with the usage counts.
        Preferences::setShareUsage(false);
    }

    // With only a name given, the arrangement belongs to the front application on the current
    // displays. Passing a display such as "K9" moves it to another display set labelled "Desk K9".
    Arrangement make(std::string name, std::string scope = "org.example.Editor",
                     std::string appName = "Editor", std::string display = "") {
        Arrangement a;
        a.name = std::move(name);
        a.bundleId = std::move(scope);
        a.appName = std::move(appName);
        a.displayKey = display.empty() ? DisplayKey::current() : display;
        a.displayLabel = display.empty() ? DisplayKey::label() : "Desk " + display;
        a.windows = {SavedWindow{"w", 0, Rect{1, 2, 3, 4}, std::nullopt}};
        // A fixed moment, 24 * 365 * 55 = 481800 hours after the clock's epoch, so any arrangement
        // made here has the same time and make("x").updated can supply the expected date for all
        // of them.
        a.updated = Clock::WallTime{} + std::chrono::hours(24 * 365 * 55);
        return a;
    }

    // Builds the rows afresh on each call. Rows kept in a variable go on showing the state from
    // when they were built, so tests call this again after a change.
    std::vector<MenuRow> menu() const { return StatusMenu::rows(); }
    std::vector<MenuRow> arrangementsMenu() const { return find(menu(), "Arrangements").items(); }

    Pid editor;
    // Records each warning as a pair of title and text in warned, in order, so the tests can count
    // them as well as read them.
    test::ScriptedPromptUi prompts;
};

TEST_F(StatusMenuTest, SectionsInOrderForAPlainStart) {
    EXPECT_EQ(titles(menu()), (Titles{
                                  "Fit Windows <Ctrl+Alt+Super+F>",
                                  "Overlap Windows <Ctrl+Alt+Super+C>",
                                  "Next Window <Ctrl+Alt+Super+Right>",
                                  "Previous Window <Ctrl+Alt+Super+Left>",
                                  "Gather Here <Ctrl+Alt+Super+G>",
                                  "Tidy Screen <Ctrl+Alt+Super+A>",
                                  "(Undo <Ctrl+Alt+Super+Z>)",
                                  "---",
                                  "Arrangements (0) >",
                                  "Restore Default <Ctrl+Alt+Super+R>",
                                  "App Group >",
                                  "---",
                                  "Check for Updates…",
                                  "Settings…",
                                  "Quit Gridmoor",
                              }));
    // No front scope's rows beyond "For …" and its own scope item holding only "Save".
    const auto arrangements = arrangementsMenu();
    EXPECT_EQ(titles(arrangements),
              (Titles{"(For " + DisplayKey::label() + ")", "Editor (0)  (front) >"}));
    EXPECT_EQ(titles(arrangements[1].items()), (Titles{"Save Arrangement…"}));
}

TEST_F(StatusMenuTest, ShortcutsFollowTheRegisteredBindings) {
    // One binding is removed and another is written with its modifiers in a different order from
    // the one displayed: "shift+ctrl+opt+space" must come out as Ctrl+Alt+Shift+Space.
    SettingsStore::update([](Settings& s) {
        s.hotkeys.erase("fit");
        s.hotkeys["cascade"] = "shift+ctrl+opt+space";
    });
    HotKeyBindings::reload();
    const auto rows = menu();
    EXPECT_EQ(describe(rows[0]), "Fit Windows");
    EXPECT_EQ(describe(rows[1]), "Overlap Windows <Ctrl+Alt+Shift+Space>");
    // A binding that could not be registered (it clashes with "cascade") shows no combination.
    SettingsStore::update([](Settings& s) { s.hotkeys["gather"] = "ctrl+opt+shift+space"; });
    HotKeyBindings::reload();
    EXPECT_EQ(describe(find(menu(), "Gather Here")), "Gather Here");
}

TEST_F(StatusMenuTest, ProblemLinesStopAtTwelveWithAnOverflowRow) {
    const auto problems = [](int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i)
            out.push_back("p" + std::to_string(i));
        return out;
    };
    // Tries both sides of the limit. With 12 problems, rows 1 to 12 hold them and row 13 is the
    // separator; with 13, row 13 says "1 more" (13 - 12) and the separator moves to row 14.
    for (const int n : {12, 13}) {
        Report::post(Report::make("Fit Editor: 2 windows", problems(n)), false);
        const auto rows = menu();
        // The time is read back from the posted report, since it differs from run to run.
        EXPECT_EQ(describe(rows[0]),
                  "(Fit Editor: 2 windows, " + MenuText::time(Report::last()->at) + ")");
        EXPECT_EQ(describe(rows[1]), "(  p1)");
        EXPECT_EQ(describe(rows[12]), "(  p12)");
        if (n == 12) {
            EXPECT_EQ(describe(rows[13]), "---");
        } else {
            EXPECT_EQ(describe(rows[13]), "(  …and 1 more (journalctl -t Gridmoor))");
            EXPECT_EQ(describe(rows[14]), "---");
        }
    }
    // A report without problems adds no heading row.
    Report::post(Report::make("Fit Editor: 2 windows"), false);
    EXPECT_EQ(describe(menu()[0]), "Fit Windows <Ctrl+Alt+Super+F>");
}

TEST_F(StatusMenuTest, BrokenFilesShowAsProblemLinesAndDropTheGroupSection) {
    // The fixture has already loaded both files, so the damaged text takes effect only through the
    // two load calls below.
    writeData("settings.json", "{");
    writeData("arrangements.json", "[");
    SettingsStore::load();
    ArrangementStore::load();
    // Adds a third problem from a different source, to show that the file problems are listed
    // ahead of the report's own.
    Report::post(Report::make("Undo", {"w: wanted 1 got 2"}), false);
    const auto rows = menu();
    // Stops the test here if rows are missing, because the fixed indexes below would otherwise
    // read past the end.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_TRUE(rows[1].title.starts_with("  settings.json: the file is not valid JSON"));
    EXPECT_TRUE(rows[2].title.starts_with("  arrangements.json: "));
    EXPECT_EQ(rows[3].title, "  w: wanted 1 got 2");
    EXPECT_EQ(describe(find(rows, "Arrangements")), "Arrangements (0) >");
    // The row stays enabled but shows no combination, unlike in a plain start.
    EXPECT_EQ(describe(find(rows, "Restore Default")), "Restore Default");
    for (const MenuRow& row : rows)
        EXPECT_FALSE(row.title.starts_with("App Group")) << row.title;
}

TEST_F(StatusMenuTest, WithoutWindowAccessTheFirstRowExplains) {
    desk.setTrusted(false);
    auto rows = menu();
    EXPECT_EQ(titles(rows)[0], "Window Access Unavailable (No EWMH Window Manager)…");
    EXPECT_EQ(titles(rows)[1], "---");
    // Running the row first asks for access, and warns only because the request is not granted.
    // Both counters run on through the test, so later checks expect totals.
    rows[0].run();
    EXPECT_EQ(desk.trustRequests(), 1);
    ASSERT_EQ(prompts.warned.size(), 1u);
    EXPECT_EQ(prompts.warned[0].first, "Gridmoor cannot reach other applications' windows");
    EXPECT_TRUE(prompts.warned[0].second.starts_with("No window manager that follows the EWMH"));

    // Another desktop's reason, in its own words, on the row and in the explanation.
    desk.setAccessProblem({"Extension Off", "the extension is off", "Turn it on", "Like so."});
    rows = menu();
    EXPECT_EQ(titles(rows)[0], "Window Access Unavailable (Extension Off)…");
    rows[0].run();
    EXPECT_EQ(desk.trustRequests(), 2);
    ASSERT_EQ(prompts.warned.size(), 2u);
    EXPECT_EQ(prompts.warned[1], (std::pair<std::string, std::string>{"Turn it on", "Like so."}));

    // A desktop that grants access when asked leaves nothing to explain.
    desk.setTrustedOnRequest(true);
    // The request count rises to 3 while the warnings stay at 2, and the next menu starts with the
    // ordinary first row again.
    menu()[0].run();
    EXPECT_EQ(desk.trustRequests(), 3);
    EXPECT_EQ(prompts.warned.size(), 2u);
    EXPECT_EQ(titles(menu())[0], "Fit Windows <Ctrl+Alt+Super+F>");
}

TEST_F(StatusMenuTest, ArrangementsByScopeDisplaySetAndPlainOrder) {
    // Written out of menu order on purpose: "work" precedes "Work" here, but the menu lists "Work"
    // first.
    ArrangementStore::write({
        make("work"),
        make("Work"),
        make("Zed", "org.example.Viewer", "Viewer"),
        make("Dev", "group/Tools", "Tools"),
        make("Away", "org.example.Editor", "Editor", "K9"),
    });
    ArrangementEdits::toggleDefault(make("Dev", "group/Tools", "Tools"));
    const auto rows = arrangementsMenu();
    // Counted when the menu is built, but made only when the submenu opens: a menu of thousands
    // of arrangements costs nothing until someone looks into it.
    const MenuRow top = find(menu(), "Arrangements");
    // Five arrangements are stored, but the one for K9 is left out of this count and appears under
    // "Other Displays (1)" instead.
    EXPECT_EQ(top.title, "Arrangements (4)");
    EXPECT_TRUE(top.children.empty());
    EXPECT_TRUE(top.later);
    EXPECT_EQ(titles(rows),
              (Titles{"(For " + DisplayKey::label() + ")", "Editor (2)  (front) >", "---",
                      "Group \"Tools\" (1) >", "Viewer (1) >", "---", "Other Displays (1) >"}));
    EXPECT_EQ(titles(rows[1].items()), (Titles{"Work >", "work >", "---", "Save Arrangement…"}));
    const auto group = rows[3].items();
    // There is no "Save Arrangement…" row here, as this group is not the front scope.
    EXPECT_EQ(titles(group), (Titles{"Dev  (default) >"}));
    EXPECT_EQ(
        titles(group[0].items()),
        (Titles{"Restore", "Update with Current Windows", "Default for This Group and Displays [x]",
                "Set Hotkey…", "Rename…", "---", "Delete…",
                "(1 windows, saved " + MenuText::dateTime(make("x").updated) + ")"}));
    const auto other = rows[6].items();
    EXPECT_EQ(titles(other), (Titles{"Desk K9 >"}));
    EXPECT_EQ(titles(other[0].items()), (Titles{"Editor (1) >"}));
    // The path goes from the display set to the scope and then to the arrangement "Away". For
    // displays that are not current, its rows offer only renaming and deleting, with no restore,
    // update, default or hotkey.
    EXPECT_EQ(titles(other[0].items()[0].items()[0].items()),
              (Titles{"Rename…", "---", "Delete…",
                      "(1 windows, saved " + MenuText::dateTime(make("x").updated) + ")"}));
}

TEST_F(StatusMenuTest, ArrangementRowsRunTheirEdits) {
    ArrangementStore::write({make("Work")});
    // The key joins "arrangement", the scope and the name with colons, which ties the combination
    // to this one arrangement.
    SettingsStore::update(
        [](Settings& s) { s.hotkeys["arrangement:org.example.Editor:Work"] = "ctrl+opt+cmd+1"; });
    HotKeyBindings::reload();
    const auto work = arrangementsMenu()[1].items()[0].items();
    EXPECT_EQ(describe(work[0]), "Restore <Ctrl+Alt+Super+1>");
    work[2].run();  // the default row, through the runner
    EXPECT_EQ(Report::last()->title,
              "\"Work\" is the default for Editor on " + DisplayKey::label());
    // The menu is built again because the rows in work predate the change and would still be
    // unchecked.
    EXPECT_TRUE(arrangementsMenu()[1].items()[0].items()[2].checked);
}

TEST_F(StatusMenuTest, TheGroupSectionFollowsTheFrontApplication) {
    // Editor is a member of "Write" only, so the other two groups are offered for adding and
    // "Write" for removal.
    SettingsStore::update([](Settings& s) {
        s.groups = {{"Write", {"org.example.Editor"}}, {"Art", {}}, {"Code", {}}};
    });
    const MenuRow group = find(menu(), "App Group");
    EXPECT_EQ(group.title, "App Group: Write");
    EXPECT_EQ(titles(group.items()),
              (Titles{"Add Editor to \"Art\"", "Add Editor to \"Code\"", "New Group with Editor…",
                      "---", "Remove Editor from \"Write\"", "---", "Act on Whole App Group [x]"}));
    // The scope of the front application is its group.
    EXPECT_EQ(describe(arrangementsMenu()[1]), "Group \"Write\" (0)  (front) >");

    // Nothing but Gridmoor has been in front: no group section and no front scope.
    desk.setOwnPid(editor);
    // Clears the front application remembered so far; the line above makes the editor's process
    // count as Gridmoor's own, so it is not picked up again.
    FrontTracker::shared().reset();
    for (const MenuRow& row : menu())
        EXPECT_FALSE(row.title.starts_with("App Group")) << row.title;
    // The one row left is the "For …" line.
    EXPECT_EQ(arrangementsMenu().size(), 1u);
}

TEST_F(StatusMenuTest, UndoIsEnabledWhileSomethingIsRecorded) {
    const MenuRow fit = find(menu(), "Fit Windows");
    // Undo is disabled in a plain start, so a real action has to run first to record something.
    fit.run();
    EXPECT_EQ(Report::last()->title, "Fit Editor: 1 windows");
    EXPECT_TRUE(find(menu(), "Undo").enabled);
}

TEST_F(StatusMenuTest, MakerLinksWithASiteAndOpeningFailures) {
    Preferences::setSite("https://example.org/");
    // Clearing in a destructor also covers the early exits, a failed ASSERT or a throw from find,
    // so the site does not outlast this test.
    struct ClearSite {
        ~ClearSite() { Preferences::setSite(""); }
    } clear;
    const MenuRow links = find(menu(), "Brackwen");
    EXPECT_EQ(titles(links.items()), (Titles{"Gridmoor on example.org", "Support", "Privacy Policy",
                                             "Terms", "---", "All Brackwen apps"}));
    links.items()[1].run();
    // The site ends in a slash, and the path is joined to it without doubling that slash.
    EXPECT_EQ(desk.openedURLs().back(), "https://example.org/gridmoor/support");

    BrackwenLinks::open("not a link");
    ASSERT_EQ(prompts.warned.size(), 1u);
    EXPECT_EQ(prompts.warned[0], (std::pair<std::string, std::string>{
                                     "Could not open the page", "not a link is not a valid link"}));
    // The log line repeats the warning's text after the "Gridmoor link: " prefix.
    EXPECT_EQ(desk.logLines().back(), "Gridmoor link: not a link is not a valid link");
}

}  // namespace
}  // namespace gridmoor
