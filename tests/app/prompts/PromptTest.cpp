// The name question's loop and checks over a scripted user, and application display names.
#include <gtest/gtest.h>

#include "app/base/AppNames.h"
#include "app/prompts/Prompt.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

class PromptTest : public test::SimFixture {
  protected:
    // Installed as the prompt interface while each test runs, so no real dialog opens; once its
    // script is used up, the user cancels.
    test::ScriptedPromptUi user;
};

// The newline in "\tWork\n" survives while the tab goes. An empty answer is returned as it is,
// since refusing it is up to the check, and this one accepts everything.
TEST_F(PromptTest, AskTrimsSpacesAndTabsOnly) {
    user.answers = {"  Work  ", "\tWork\n", ""};
    const auto accept = [](const std::string&) { return std::optional<std::string>{}; };
    EXPECT_EQ(Prompt::ask("Name?", "", accept), "Work");
    EXPECT_EQ(Prompt::ask("Name?", "", accept), "Work\n");
    EXPECT_EQ(Prompt::ask("Name?", "", accept), "");
}

// The answer is trimmed before it is checked, so " " is refused as an empty name.
TEST_F(PromptTest, ARefusalKeepsTheDialogOpenAndIsShown) {
    user.answers = {"Work", " ", "Home"};
    const auto answer = Prompt::ask("Save Arrangement", "Untitled", Prompt::name({"Work"}));
    EXPECT_EQ(answer, "Home");
    ASSERT_EQ(user.asked.size(), 1u);
    EXPECT_EQ(user.asked[0].message, "Save Arrangement");
    EXPECT_EQ(user.asked[0].initial, "Untitled");
    // One dialog is run three times: first without a message, then with the refusal of the answer
    // before.
    EXPECT_EQ(user.asked[0].runs,
              (std::vector<std::string>{"", "\"Work\" exists already.", "A name is needed."}));
}

TEST_F(PromptTest, CancelGivesNothingWhateverWasRefusedBefore) {
    user.answers = {"Work", std::nullopt, "never read"};
    EXPECT_EQ(Prompt::ask("Name?", "", Prompt::name({"Work"})), std::nullopt);
    // The entry left in the script shows that the loop stopped at the cancel and did not ask
    // again.
    EXPECT_EQ(user.answers.size(), 1u);
}

// Names are compared exactly: "work" is free beside "Work". "Work " passes too because the check
// does not trim; ask() does that before calling it.
TEST_F(PromptTest, NameCheck) {
    const Prompt::Check check = Prompt::name({"Work"});
    EXPECT_EQ(check("Work"), "\"Work\" exists already.");
    EXPECT_EQ(check(""), "A name is needed.");
    EXPECT_EQ(check("work"), std::nullopt);
    EXPECT_EQ(check("Work "), std::nullopt);
}

TEST_F(PromptTest, ConfirmIsTrueOnlyForDelete) {
    user.confirmations = {true, false};
    EXPECT_TRUE(Prompt::confirm("Delete \"Work\"?"));
    EXPECT_FALSE(Prompt::confirm("Delete \"Home\"?"));
    // The script holds two answers for three questions, so this one counts as cancelled.
    EXPECT_FALSE(Prompt::confirm("Delete \"Away\"?"));
    EXPECT_EQ(user.confirmed.size(), 3u);
}

// Editor has both names and Nameless only the installed one. Viewer is not running but is
// installed, Bare runs without any name, and Gone is unknown; the last two fall back to their
// identifiers.
TEST_F(PromptTest, AppNamesPreferTheRunningNameThenTheInstalledOne) {
    desk.addApp("org.example.Editor", "Text Editor");
    desk.addInstalledApp("org.example.Editor",
                         InstalledApp{"/usr/share/applications/e.desktop", "Editor (installed)"});
    desk.addApp("org.example.Nameless", std::nullopt);
    desk.addInstalledApp("org.example.Nameless",
                         InstalledApp{"/usr/share/applications/n.desktop", "Nameless"});
    desk.addInstalledApp("org.example.Viewer",
                         InstalledApp{"/usr/share/applications/v.desktop", "Viewer"});
    desk.addApp("org.example.Bare", std::nullopt);

    EXPECT_EQ(AppNames::name("org.example.Editor"), "Text Editor");
    EXPECT_EQ(AppNames::name("org.example.Nameless"), "Nameless");
    EXPECT_EQ(AppNames::name("org.example.Viewer"), "Viewer");
    EXPECT_EQ(AppNames::name("org.example.Bare"), "org.example.Bare");
    EXPECT_EQ(AppNames::name("org.example.Gone"), "org.example.Gone");
}

}  // namespace
}  // namespace gridmoor
