// Usage counts on the simulated desktop: consent and its alert, what the runner counts, the
// feature keys, and a usage file that fails to load.
#include "app/usage/UsageStore.h"

#include <gtest/gtest.h>

#include "app/actions/LayoutActions.h"
#include "app/menu/StatusMenu.h"
#include "app/support/PhoneHomeFixture.h"
#include "app/usage/UsageConsent.h"

namespace gridmoor {
namespace {

// Checks when features are counted, under which key and day, and what happens to usage.json when
// consent is refused or the file is damaged. Counts arrive through LayoutActions, which records
// the outcome of an action, or directly through UsageStore::count, and nothing is written until
// sharing is allowed. Declining deletes the file together with a recorded problem. The fixture
// puts an editor with one focused window in front, so that a fit has something to act on. The
// simulated day is 2025-03-01.
class UsageStoreTest : public test::PhoneHomeFixture {
  protected:
    UsageStoreTest() {
        addMainScreen();
        editor = desk.addApp("org.example.Editor", "Editor");
        desk.setFocused(editor, desk.addWindow(editor, {10, 40, 300, 300}, "e"));
        desk.setFrontmost(editor);
    }

    // Fits twice, then fails once because no application is in front.
    void fitTwiceAndFailOnce() {
        LayoutActions::fit(std::nullopt);
        LayoutActions::fit(std::nullopt);
        // With the editor gone no application is in front, so the next fit fails and is counted
        // under its own key.
        desk.quitApp(editor);
        LayoutActions::fit(std::nullopt);
    }

    Pid editor;
};

// The question is still unanswered in the first half and answered with no in the second. Both
// leave no file behind, so a missing answer is treated like a refusal.
TEST_F(UsageStoreTest, CountsAreKeptByDayAndFeatureOnlyWithConsent) {
    fitTwiceAndFailOnce();
    EXPECT_FALSE(dataExists("usage.json"));

    Preferences::setShareUsage(false);
    LayoutActions::fit(std::nullopt);
    EXPECT_FALSE(dataExists("usage.json"));
}

TEST_F(UsageStoreTest, TwoFitsAndAFailureWithConsent) {
    Preferences::setShareUsage(true);
    fitTwiceAndFailOnce();
    // An action that returns no report leaves no count. The same action throwing is counted as
    // failed, so the expected text holds restore_default_auto_failed once and no
    // restore_default_auto.
    LayoutActions::run("Restore Default", {true, true}, [] { return std::optional<Report>(); });
    LayoutActions::run("Restore Default", {true, true},
                       []() -> std::optional<Report> { throw std::runtime_error("no"); });
    // This one succeeds, but its options keep it out of the counts, and no "undo" key appears
    // below.
    LayoutActions::run("Undo", {false, false}, [] { return std::optional(Report::make("Undo")); });
    // Written compactly; the day is the clock's day in the user's time zone.
    EXPECT_EQ(readData("usage.json"), R"({"2025-03-01":{"fit_windows":2,"fit_windows_failed":1,)"
                                      R"("restore_default_auto_failed":1}})");
    EXPECT_FALSE(UsageStore::problem());
}

TEST_F(UsageStoreTest, FeatureKeys) {
    // Letters are lower-cased, also beyond ASCII, and a run of other characters becomes one
    // underscore, with none left at either end. The cut to 32 characters comes last, so
    // "..._failed", 34 characters long, ends in "_fail". The last case keeps an underscore at its
    // end because the cut falls right after it.
    const std::pair<std::string, std::string> cases[] = {
        {"Fit Windows", "fit_windows"},
        {"Next/Previous Window failed", "next_previous_window_failed"},
        {"Restore Default auto", "restore_default_auto"},
        {"  --Save  \"Work\"!! ", "save_work"},
        {"Größe Ändern 2", "größe_ändern_2"},
        {"", ""},
        {"Update with Current Windows failed", "update_with_current_windows_fail"},
        {"Update with Current Windows forever", "update_with_current_windows_fore"},
        {"abcdefghijklmnopqrstuvwxyz abcde fgh", "abcdefghijklmnopqrstuvwxyz_abcde"},
        {"abcdefghijklmnopqrstuvwxyz abcd efgh", "abcdefghijklmnopqrstuvwxyz_abcd_"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(UsageStore::key(name), key) << name;

    // Two long names that share their first 32 characters count under one key.
    Preferences::setShareUsage(true);
    UsageStore::count("Update with Current Windows failed");
    UsageStore::count("Update with Current Windows failed again");
    // Both calls add to the one shortened key, giving 2.
    EXPECT_EQ(UsageStore::load().at("2025-03-01").at("update_with_current_windows_fail"), 2);
}

TEST_F(UsageStoreTest, AFileThatFailsToLoadIsNeverOverwritten) {
    Preferences::setShareUsage(true);
    // The outer object is never closed. The text is 34 bytes long, so the offset 34 in the message
    // below is the end of the file.
    const QByteArray broken = "{\"2025-02-28\": {\"fit_windows\": 3},";
    writeData("usage.json", broken);
    // One count comes through the runner and one directly, and neither may write. Starting again
    // from an empty store would wipe out the earlier day's counts.
    LayoutActions::fit(std::nullopt);
    UsageStore::count("Gather Here");
    EXPECT_EQ(readData("usage.json"), broken);
    const std::string problem =
        "usage.json: the file is not valid JSON (unterminated object at offset 34)";
    EXPECT_EQ(UsageStore::problem(), problem);
    EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + problem);
    EXPECT_EQ(MenuSections::phoneHomeErrors(), (std::vector<std::string>{problem}));

    // Valid JSON of the wrong shape fails the same way.
    for (const QByteArray& shape : {QByteArray("[]"), QByteArray(R"({"2025-02-28":3})"),
                                    QByteArray(R"({"2025-02-28":{"fit_windows":1.5}})"),
                                    QByteArray(R"({"2025-02-28":{"fit_windows":"1"}})")}) {
        // The shapes fail at different depths: the root is not an object, a day is not an object,
        // and a count is a fraction or a text instead of a whole number.
        writeData("usage.json", shape);
        UsageStore::count("Fit Windows");
        EXPECT_EQ(readData("usage.json"), shape);
        EXPECT_TRUE(UsageStore::problem()) << shape.toStdString();
    }

    // Declining removes the file and the problem with it.
    UsageConsent::set(false);
    EXPECT_FALSE(dataExists("usage.json"));
    EXPECT_FALSE(UsageStore::problem());
}

TEST_F(UsageStoreTest, TheConsentAlertAsksOnceAndDecliningDeletesTheCounts) {
    Preferences::setShareUsage(true);
    UsageStore::count("Fit Windows");
    ASSERT_TRUE(dataExists("usage.json"));
    // The alert names just the host, so this address appears in the text below as example.org.
    Preferences::setSite("https://example.org");
    // false stands for the second button, "Don't Share".
    prompts.choices = {false};
    UsageConsent::ask();
    ASSERT_EQ(prompts.chosen.size(), 1u);
    const auto& alert = prompts.chosen[0];
    EXPECT_EQ(alert.message, "Help improve Gridmoor?");
    EXPECT_EQ(alert.informative,
              "Gridmoor can send example.org a count, once a day, of which features you used "
              "(for example Fit Windows 4 times), with the app version, the Linux distribution's "
              "version, a random number made for this purpose only, and whether this copy is the "
              "one Brackwen signed.\n\nIt never sends window titles, app names, files or "
              "keystrokes. Counts are added to daily totals. You can change this at any time in "
              "Settings.");
    EXPECT_EQ(alert.first, "Share Counts");
    EXPECT_EQ(alert.second, "Don't Share");
    // The answer is optional, so this expects a recorded no, which differs from not having
    // answered.
    EXPECT_EQ(UsageConsent::answer(), false);
    EXPECT_FALSE(dataExists("usage.json"));

    // Calling ask() again shows the alert again and replaces the earlier answer, after which
    // counting begins with a new file.
    prompts.choices = {true};
    UsageConsent::ask();
    EXPECT_EQ(UsageConsent::answer(), true);
    LayoutActions::fit(std::nullopt);
    EXPECT_TRUE(dataExists("usage.json"));
}

TEST_F(UsageStoreTest, TheMenuAsksUntilTheQuestionIsAnsweredEitherWay) {
    // Builds the rows afresh on each call, so the title reflects the consent at that moment and
    // not the one at the start.
    const auto first = [] { return StatusMenu::rows().at(0); };
    ASSERT_EQ(first().title, "Help Improve Gridmoor…");
    EXPECT_EQ(StatusMenu::rows().at(1).kind, MenuRow::Kind::separator);
    prompts.choices = {false};
    first().run();
    ASSERT_EQ(prompts.chosen.size(), 1u);
    EXPECT_EQ(UsageConsent::answer(), false);
    // The question's row is gone after a no as well as after a yes, which moves the ordinary first
    // row back to the top.
    EXPECT_EQ(first().title, "Fit Windows");
    UsageConsent::set(true);
    EXPECT_EQ(first().title, "Fit Windows");
}

TEST_F(UsageStoreTest, TheInstallationNumberIsMadeOnceAsAnUpperCaseUuid) {
    const std::string install = Preferences::usageInstall();
    // 32 hex digits and four hyphens.
    EXPECT_EQ(install.size(), 36u);
    EXPECT_EQ(install, QString::fromStdString(install).toUpper().toStdString());
    EXPECT_EQ(install[8], '-');
    // A second call returns the stored number. A new one each time would make one installation
    // look like many.
    EXPECT_EQ(Preferences::usageInstall(), install);
}

}  // namespace
}  // namespace gridmoor
