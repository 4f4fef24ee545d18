// Command URLs: parsing, dispatch, the named application, and the reports scripts read.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/Paths.h"
#include "app/base/Report.h"
#include "app/base/Text.h"
#include "app/commands/CommandURL.h"
#include "app/commands/URLTrigger.h"
#include "app/settings/LoginItem.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"
#include "app/targets/FrontTracker.h"

namespace gridmoor {
namespace {

// Checks command URLs from text to outcome: first the parser on its own, then whole commands run
// by URLTrigger against a simulated desktop. A command ends in a Report, which is also written to
// last-report.json, and the tests compare both. The fixture's desktop decides the window counts in
// the titles, and commands in one test act on what earlier ones left behind. A table for
// Text::isPlain covers the rule that names in URLs must meet.
TEST(CommandURLTest, TakesActionAndQueryApartExactly) {
    using Query = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Query items keep their order and their duplicates. An item without "=" has no value, while
    // "name=" has an empty one. Decoding comes after the split at "=", so on=a%3Db gives "a=b".
    // URLs with nothing where a host would stand still parse, with an empty action, and are left
    // for the dispatch to refuse.
    const struct {
        const char* text;
        const char* action;
        Query query;
    } cases[] = {
        {"gridmoor://fit", "fit", {}},
        {"gridmoor://tidyAll", "tidyAll", {}},
        {"gridmoor://save?name=My%20Work&name=B", "save", {{"name", "My Work"}, {"name", "B"}}},
        {"gridmoor://restore?name=", "restore", {{"name", ""}}},
        {"gridmoor://restore?name", "restore", {{"name", std::nullopt}}},
        {"gridmoor://fit?bundle=org.example.Editor#frag",
         "fit",
         {{"bundle", "org.example.Editor"}}},
        {"gridmoor:fit", "", {}},
        {"gridmoor://", "", {}},
        {"gridmoor:///fit", "", {}},
        {"gridmoor://login?on=a%3Db", "login", {{"on", "a=b"}}},
    };
    for (const auto& c : cases) {
        const auto url = CommandURL::parse(c.text);
        // ASSERT stops here when parsing fails, before the result is dereferenced.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->action, c.action) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
    }
    // Refused outright: no scheme, an empty scheme, a bare space, and a scheme that starts with a
    // digit, which URL syntax does not allow.
    for (const char* bad : {"fit", "", "://fit", "gridmoor://fit now", "1x://fit"}) {
        EXPECT_FALSE(CommandURL::parse(bad)) << bad;
    }
}

TEST(CommandURLTest, TheFirstItemOfANameWins) {
    EXPECT_EQ(CommandURL::parse("g://x?name=A&name=B")->value("name"), "A");
    // The first item counts even when it has no value, so the later B is not used. value() gives
    // the same answer for this as for a name that is absent; only the query list tells them apart.
    EXPECT_EQ(CommandURL::parse("g://x?name&name=B")->value("name"), std::nullopt);
    EXPECT_EQ(CommandURL::parse("g://x?other=1")->value("name"), std::nullopt);
}

// A desktop with two running applications, and a helper that runs one URL and returns what a
// script would read from the report file.
class URLTriggerTest : public test::SimFixture {
  protected:
    // The counts expected below come from here: Editor has two windows and Viewer one, so tidying
    // the screen handles three. Viewer is in front, so commands that name no application act on
    // it.
    URLTriggerTest() {
        addMainScreen();
        SettingsStore::load();
        editor = desk.addApp("org.example.Editor", "Editor");
        viewer = desk.addApp("org.example.Viewer", "Viewer");
        desk.setFocused(editor, desk.addWindow(editor, {10, 40, 300, 300}, "e1"));
        desk.addWindow(editor, {400, 40, 300, 300}, "e2");
        desk.setFocused(viewer, desk.addWindow(viewer, {10, 40, 500, 500}, "v"));
        desk.setFrontmost(viewer);
        LoginItem::setExecutable("/usr/bin/gridmoor");
    }

    // Returns the title and problems as read back from last-report.json, which must already be
    // written when handle() returns. An unreadable file gives an empty title, which then fails the
    // comparison with the report in memory.
    std::pair<std::string, std::vector<std::string>> run(const std::string& url) {
        URLTrigger::handle(url);
        const QJsonObject file = QJsonDocument::fromJson(readData("last-report.json")).object();
        std::vector<std::string> problems;
        for (const QJsonValue& p : file["problems"].toArray()) {
            problems.push_back(p.toString().toStdString());
        }
        // The file and the report in memory must agree; "none" is the title the file carries when
        // nothing has been reported.
        EXPECT_EQ(file["title"].toString().toStdString(),
                  Report::last() ? Report::last()->title : "none");
        return {file["title"].toString().toStdString(), problems};
    }

    Pid editor;
    Pid viewer;
};

TEST_F(URLTriggerTest, ANamedApplicationIsActedOnForThatCommandOnly) {
    EXPECT_EQ(run("gridmoor://fit?bundle=org.example.Editor").first, "Fit Editor: 2 windows");
    // The named application is put in force for the duration of one command. If it stayed, the
    // plain fit on the next line would act on Editor instead of Viewer.
    EXPECT_FALSE(FrontTracker::shared().forced);
    EXPECT_EQ(run("gridmoor://fit").first, "Fit Viewer: 1 windows");
}

// Action names are matched by case: tidyAll is unknown while tidyall runs. A query name that is
// not plain text is quoted in its encoded form, as with %C0%AF, so the bad bytes do not reach the
// report.
TEST_F(URLTriggerTest, ReportsOfTheCommandTable) {
    using Outcome = std::pair<std::string, std::vector<std::string>>;
    // The cases run in order on one desktop, and some need earlier ones: restore?name=Work finds
    // what save?name=Work stored, and undo has that restore to take back. Moving or removing a
    // case can change the outcome of later ones.
    const std::vector<std::pair<std::string, Outcome>> cases = {
        {"gridmoor://fit?bundle=org.example.Gone",
         {"URL gridmoor://fit?bundle=org.example.Gone failed",
          {"org.example.Gone is not running"}}},
        {"gridmoor://tidyAll", {"URL failed", {"unknown action in gridmoor://tidyAll"}}},
        {"gridmoor://", {"URL failed", {"unknown action in gridmoor://"}}},
        {"gridmoor://save", {"Save Arrangement failed", {"save needs &name="}}},
        {"gridmoor://save?name=Work", {"Saved \"Work\": 1 windows", {}}},
        {"gridmoor://save?name=Work&name=Other", {"Saved \"Work\": 1 windows", {}}},
        {"gridmoor://restore?name=",
         {"Restore failed", {"No arrangement \"\" for Viewer on these displays"}}},
        {"gridmoor://restore?name=Work", {"Restore \"Work\": 1 windows", {}}},
        {"gridmoor://restore",
         {"Restore Default failed",
          {"No arrangement set as default for Viewer on these displays"}}},
        {"gridmoor://login?on=true", {"URL failed", {"login: on must be 0 or 1, got true"}}},
        {"gridmoor://login", {"Launch at Login on", {}}},
        {"gridmoor://login?on=0", {"Launch at Login off", {}}},
        {"gridmoor://groupadd", {"URL failed", {"groupadd needs &app=<bundle id>"}}},
        {"gridmoor://groupadd?app=org.example.Nowhere",
         {"URL failed", {"groupadd: no app with bundle id org.example.Nowhere is installed"}}},
        {"gridmoor://groupremove?app=org.example.Editor",
         {"URL failed", {"groupremove needs &app= and &name="}}},
        {"gridmoor://undo", {"Undo: 1 windows", {}}},
        {"gridmoor://tidyall", {"Tidy Screen Main: 3 windows", {}}},
        {"gridmoor://cascade", {"Overlap Viewer: 1 windows", {}}},
        {"gridmoor://gather", {"Gather Viewer: 1 windows", {}}},
        {"gridmoor://dump", {"Dumped 1 windows", {}}},
        {"gridmoor://next", {"Zoomed \"v\"", {}}},
        // Names that could be saved but never asked for again, or would cut a line short.
        {"gridmoor://save?name=%ff%fe",
         {"URL failed", {"\"name\" must be UTF-8 text without control characters"}}},
        {"gridmoor://save?name=Wo%00rk",
         {"URL failed", {"\"name\" must be UTF-8 text without control characters"}}},
        {"gridmoor://restore?name=a%0Ab",
         {"URL failed", {"\"name\" must be UTF-8 text without control characters"}}},
        {"gridmoor://fit?%C0%AF=1",
         {"URL failed", {"\"%C0%AF\" must be UTF-8 text without control characters"}}},
        {"gridmoor://save?name=Caf%C3%A9%20%F0%9F%98%80", {"Saved \"Café 😀\": 1 windows", {}}},
    };
    for (const auto& [url, outcome] : cases)
        EXPECT_EQ(run(url), outcome) << url;
}

TEST(TextTest, PlainTextIsWellFormedUTF8WithoutControls) {
    // Overlong forms decode to a character that has a shorter spelling: the payload bits of c0 af
    // are 00000 and 101111, which make 0x2F, the "/". f4 90 80 80 works out at 0x110000, one past
    // the last code point. The text with a NUL is given its length, because the constructor would
    // otherwise stop at the zero.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"Work 2", true},
        {"Caf\xc3\xa9", true},
        {"\xf0\x9f\x98\x80", true},       // U+1F600
        {"\xef\xbf\xbd", true},           // U+FFFD itself is a character
        {"\xff\xfe", false},              // not UTF-8
        {"\xc0\xaf", false},              // overlong "/"
        {"\xe0\x80\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},          // a surrogate
        {"\xf4\x90\x80\x80", false},      // past U+10FFFF
        {"\xe2\x82", false},              // cut short
        {std::string("a\0b", 3), false},  // NUL
        {"a\tb", false},
        {"\x7f", false},
        {"\xc2\x85", false},  // NEL, a C1 control
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(Text::isPlain(text), plain) << ::testing::PrintToString(text);
}

TEST_F(URLTriggerTest, GroupCommandsEditGroups) {
    // Installed but not running, which is enough for groupadd; an id that is not installed is
    // refused in the table above.
    desk.addInstalledApp("org.example.Mail",
                         {"/usr/share/applications/org.example.Mail.desktop", "Mail"});
    // A missing name passes the URL's own checks and is refused by the group edit, hence the
    // different title.
    EXPECT_EQ(run("gridmoor://groupadd?app=org.example.Mail").first, "App Group failed");
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{"A group name is needed."});
    run("gridmoor://groupadd?app=org.example.Mail&name=Work");
    EXPECT_EQ(Report::last()->title, "org.example.Mail is in group \"Work\"");
    EXPECT_EQ(SettingsStore::read().groups.at("Work"),
              std::vector<std::string>{"org.example.Mail"});
    run("gridmoor://groupremove?app=org.example.Mail&name=Work");
    // Removing the last member leaves an empty group. at() would throw if the group itself had
    // gone.
    EXPECT_TRUE(SettingsStore::read().groups.at("Work").empty());
}

TEST_F(URLTriggerTest, TheFileIsWrittenEvenWhenNothingWasReported) {
    EXPECT_EQ(run("gridmoor://settings").first, "Settings failed");
    // Clears the failure just reported, so its title cannot reach the file again.
    Report::resetLast();
    bool opened = false;
    URLTrigger::setSettingsOpener([&] { opened = true; });  // opening a window reports nothing
    // Moves the time on, so a file left over from the first call would carry an older "at" and
    // fail below.
    clock.advance(3);
    URLTrigger::handle("gridmoor://settings");
    // The opener outlives this test and holds a reference to a local variable, so it is taken out
    // before that variable goes.
    URLTrigger::setSettingsOpener(nullptr);
    EXPECT_TRUE(opened);
    const QJsonObject file = QJsonDocument::fromJson(readData("last-report.json")).object();
    EXPECT_EQ(file["title"].toString(), "none");
    EXPECT_DOUBLE_EQ(file["at"].toDouble(),
                     std::chrono::duration<double>(clock.now().time_since_epoch()).count());

    const std::uint64_t posts = Report::postCount();
    // Text that does not parse as a URL is dropped without a report.
    URLTrigger::handle("not a url");
    EXPECT_EQ(Report::postCount(), posts);
}

}  // namespace
}  // namespace gridmoor
