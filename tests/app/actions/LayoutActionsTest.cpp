// The runner, report posting, the last-report file and the error messages.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/actions/LayoutActions.h"
#include "app/base/ActionError.h"
#include "app/base/Paths.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Checks how results reach the user: LayoutActions::run turns a returned report or a thrown error
// into a posted Report, and posting keeps it as the last one, logs it, writes last-report.json and
// may beep. The tests read these outputs side by side after each call. Because the log is compared
// by exact line count, anything that adds a line, such as a failed file write, shows up as a
// failure. The error messages are checked apart from this in a plain table test that needs no
// desktop.
class RunnerTest : public test::SimFixture {
  protected:
    // The report writer expects this folder to exist. Without it each post would add a "could not
    // write" line, and the exact line counts below would fail.
    RunnerTest() { QDir().mkpath(Paths::dataDir()); }

    // Text that does not parse gives a null document, whose object is empty. A damaged file
    // therefore appears as missing keys and wrong values, not as a crash.
    QJsonObject lastReportFile() const {
        return QJsonDocument::fromJson(readData("last-report.json")).object();
    }
};

TEST_F(RunnerTest, NothingReturnedMeansNothingPosted) {
    // An empty optional is the way for an action to end without a word. The four checks cover each
    // output of a post, so none of them may happen before the result is known to hold a report.
    LayoutActions::run("Fit Windows", {}, [] { return std::optional<Report>{}; });
    EXPECT_FALSE(Report::last());
    EXPECT_EQ(desk.beeps(), 0);
    EXPECT_TRUE(desk.logLines().empty());
    EXPECT_FALSE(dataExists("last-report.json"));
}

TEST_F(RunnerTest, AReportIsKeptLoggedWrittenAndBeepedForProblems) {
    LayoutActions::run("Fit Windows", {}, [] {
        return std::optional(Report::make("Fit Editor: 2 windows", {"a is off", "b is off"}));
    });
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Fit Editor: 2 windows");
    // One beep for the report as a whole, although it carries two problems.
    EXPECT_EQ(desk.beeps(), 1);
    ASSERT_EQ(desk.logLines().size(), 1u);
    // The log puts the problems on the title's line, joined by " | ", while the file keeps them as
    // an array.
    EXPECT_EQ(desk.logLines()[0], "Gridmoor: Fit Editor: 2 windows a is off | b is off");

    const QJsonObject file = lastReportFile();
    // Counting the keys makes an added field fail this test, so the file's format cannot grow
    // unnoticed.
    EXPECT_EQ(file.size(), 3);
    EXPECT_EQ(file["title"].toString(), "Fit Editor: 2 windows");
    EXPECT_EQ(file["problems"].toArray(), (QJsonArray{"a is off", "b is off"}));
    // The time is in seconds since the epoch of the test clock. The clock stands still between the
    // post and this check, so both sides read the same moment.
    EXPECT_DOUBLE_EQ(file["at"].toDouble(),
                     std::chrono::duration<double>(clock.now().time_since_epoch()).count());
}

TEST_F(RunnerTest, ThrownErrorsBecomeFailureReports) {
    struct Case {
        bool quiet;
        int beeps;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        // The counter runs on across the cases, so each one measures the difference. Quiet changes
        // the beep alone: the report is posted with the same title and problem either way.
        const int before = desk.beeps();
        // The lambda names its return type because its body just throws; a deduced type would be
        // void, which is not what the runner takes.
        LayoutActions::run("Restore Default", {.quiet = c.quiet},
                           []() -> std::optional<Report> { throw ActionError::noFrontApp(); });
        ASSERT_TRUE(Report::last());
        // The title never carries the quiet marker.
        EXPECT_EQ(Report::last()->title, "Restore Default failed");
        EXPECT_EQ(Report::last()->problems, std::vector<std::string>{"No frontmost app found"});
        EXPECT_EQ(desk.beeps() - before, c.beeps) << "quiet " << c.quiet;
    }
}

TEST_F(RunnerTest, BeepsOnlyWhenAskedAndThereAreProblems) {
    // Each call meets one of the two conditions: the first has a problem but does not ask for a
    // beep, the second asks but has no problem.
    Report::post(Report::make("x", {"p"}), false);
    Report::post(Report::make("y"), true);
    EXPECT_EQ(desk.beeps(), 0);
    EXPECT_EQ(desk.logLines().back(), "Gridmoor: y ");
}

// Names come from outside: whatever a report carries reaches the log escaped and cut, never
// cut short by a NUL or run over many kilobytes.
TEST_F(RunnerTest, ReportsReachTheLogEscapedAndCut) {
    using namespace std::string_literals;
    // The cut must fall inside the long name. The line stays within 1024 bytes, yet its end, with
    // the closing quote and the window count, survives.
    Report::post(Report::make("Saved \"" + std::string(64 * 1024, 'n') + "\": 2 windows"), false);
    // The s suffix builds the string with its full length. A plain literal would be converted up
    // to the NUL and lose the rest, and the escaping would go untested. In the log the NUL becomes
    // \x00 and the line break \n, so one report stays one line.
    Report::post(Report::make("Saved \"A\0B\nC\": 1 windows"s), false);
    ASSERT_EQ(desk.logLines().size(), 2u);
    EXPECT_LE(desk.logLines()[0].size(), 1024u);
    EXPECT_TRUE(desk.logLines()[0].ends_with("nnn\": 2 windows ")) << desk.logLines()[0];
    EXPECT_EQ(desk.logLines()[1], "Gridmoor: Saved \"A\\x00B\\nC\": 1 windows ");
}

// A command still running when the display goes is told so, not that access was refused.
TEST_F(RunnerTest, ActionsAfterTheDisplayWentAwaySaySo) {
    desk.fireConnectionLost();
    // The loss of the connection is looked at before anything about windows or apps. No app was
    // added here, and yet the problem is not that there is no frontmost app.
    LayoutActions::fit();
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->problems,
              std::vector<std::string>{"The display went away; Gridmoor is quitting"});
}

TEST_F(RunnerTest, ForeignErrorsAppearByTheirOwnDescription) {
    // The error is not an ActionError, but it is reported in the same way: the given name becomes
    // the title with "failed" added, and the error's own text becomes the one problem.
    Report::fail("Launch at Login", FileError("disk full"));
    EXPECT_EQ(Report::last()->title, "Launch at Login failed");
    EXPECT_EQ(Report::last()->problems, std::vector<std::string>{"disk full"});
    EXPECT_EQ(desk.beeps(), 1);
}

TEST_F(RunnerTest, FileWithoutAnyReportSaysNone) {
    // Moving the clock first separates the time of writing from the start of the clock, and the
    // half second shows that fractions are kept.
    clock.advance(12.5);
    ReportFile::write();
    const QJsonObject file = lastReportFile();
    EXPECT_EQ(file["title"].toString(), "none");
    EXPECT_TRUE(file["problems"].toArray().isEmpty());
    EXPECT_DOUBLE_EQ(file["at"].toDouble(),
                     std::chrono::duration<double>(clock.now().time_since_epoch()).count());
}

// The report is written without waiting for the disk, still through a file of its own that
// replaces the old one: a shorter report leaves no tail of a longer one, and nothing else stays.
TEST_F(RunnerTest, EachReportReplacesTheFileWhole) {
    // The first report is much longer than the second. If the file were overwritten in place, the
    // rest of the long one would follow the new text, parsing would fail and the title would come
    // back empty.
    Report::post(Report::make("Fit Editor: 24 windows", {std::string(4000, 'x'), "b is off"}),
                 false);
    Report::post(Report::make("Undo"), false);
    const QJsonObject file = lastReportFile();
    EXPECT_EQ(file["title"].toString(), "Undo");
    EXPECT_TRUE(file["problems"].toArray().isEmpty());
    // Hidden entries are listed too, so a leftover temporary file would be found even if its name
    // began with a dot.
    EXPECT_EQ(
        QDir(Paths::dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"last-report.json"});
}

TEST_F(RunnerTest, AnUnwritableReportFileIsOnlyLogged) {
    QDir(Paths::dataDir()).removeRecursively();  // the writer does not make the folder
    Report::post(Report::make("t"), true);
    // The first line is the report, the second the failed write. The failure is logged directly
    // and not posted as a report, which would call the writer again and replace the report just
    // kept.
    ASSERT_EQ(desk.logLines().size(), 2u);
    EXPECT_TRUE(desk.logLines()[1].starts_with("Gridmoor: could not write last-report.json: "));
    EXPECT_TRUE(Report::last());
}

TEST(ActionErrorTest, Messages) {
    // Some kinds wrap their argument in a sentence and others, such as invalid and hotkey, pass it
    // through unchanged. An arrangement's argument brings its own quotes. In noAccess the flag
    // decides: with true the reason is dropped for the display message, with false the text is the
    // same as from noPermission.
    const std::vector<std::pair<ActionError, std::string>> cases = {
        {ActionError::noFocusedWindow("Mail"),
         "Mail has no focused standard window (a dialog or nothing is in front)"},
        {ActionError::offScreen("Inbox"), "Window \"Inbox\" is not on any screen"},
        {ActionError::noWindows("Mail"), "Mail has no standard windows on this screen"},
        {ActionError::settings("gap is 40.0, allowed 0.0 to 30.0"),
         "settings.json: gap is 40.0, allowed 0.0 to 30.0"},
        {ActionError::noArrangement("\"Work\" on these displays"),
         "No arrangement \"Work\" on these displays"},
        {ActionError::invalid("bad"), "bad"},
        {ActionError::hotkey("unknown action"), "unknown action"},
        {ActionError::notRunning("Mail"), "Mail is not running"},
        {ActionError::noPermission("no EWMH window manager running"),
         "Window access not granted to Gridmoor (no EWMH window manager running)"},
        {ActionError::noFrontApp(), "No frontmost app found"},
        {ActionError::noAccess(true, "no EWMH window manager running"),
         "The display went away; Gridmoor is quitting"},
        {ActionError::noAccess(false, "Gridmoor's KWin script is not answering"),
         "Window access not granted to Gridmoor (Gridmoor's KWin script is not answering)"},
    };
    for (const auto& [error, message] : cases)
        EXPECT_EQ(error.message(), message);
}

}  // namespace
}  // namespace gridmoor
