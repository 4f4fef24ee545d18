// Arrangement edits on real settings and arrangements files: defaults, renames, deletions and
// hotkeys, through the scripted prompts and the runner.
#include <gtest/gtest.h>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/Report.h"
#include "app/edits/ArrangementEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Runs the arrangement edits as a user would, with a scripted prompt giving the answers, and reads
// the outcome back from the store, the settings and the last report. A test writes its
// arrangements first, queues answers or confirmations, then calls the edit. Renames and deletions
// touch two places, the arrangements and the settings entries that point at them, and the tests
// check that both move together. The key layout explains most results: a default belongs to one
// display set, while a hotkey is shared by all display sets with the same name.
constexpr const char* kEditor = "org.example.Editor";

// Starts from loaded settings and a loaded store on one screen, and keeps the scripted prompt for
// as long as the test runs.
class ArrangementEditsTest : public test::SimFixture {
  protected:
    ArrangementEditsTest() {
        addMainScreen();
        SettingsStore::load();
        ArrangementStore::load();
    }

    static Arrangement make(std::string name, std::string display = "K1",
                            std::string scope = kEditor) {
        Arrangement a;
        a.name = std::move(name);
        a.bundleId = std::move(scope);
        a.appName = "Editor";
        // Has to come before the next line, which moves from display; afterwards the comparison
        // with "K1" could no longer be relied on.
        a.displayLabel = display == "K1" ? "Main" : "Desk";
        a.displayKey = std::move(display);
        a.windows = {SavedWindow{"w", 0, Rect{1, 2, 3, 4}, std::nullopt}};
        return a;
    }

    // Name and display key in store order, so a test sees both what is stored and whether an entry
    // changed its place.
    static std::vector<std::string> stored() {
        std::vector<std::string> out;
        for (const Arrangement& a : ArrangementStore::list())
            out.push_back(a.name + "@" + a.displayKey);
        return out;
    }
    static Settings settings() { return SettingsStore::read(); }
    static std::string lastTitle() { return Report::last() ? Report::last()->title : ""; }

    // Writes the entry straight into the settings, passing by the prompt, so a test can start with
    // a hotkey in place.
    void setHotkey(const Arrangement& a, const std::string& text) {
        SettingsStore::update(
            [&](Settings& s) { s.hotkeys[ArrangementEdits::bindingKey(a)] = text; });
    }

    // Hands out the queued answers and confirmations and records what was asked. An empty optional
    // as an answer means that the prompt was cancelled.
    test::ScriptedPromptUi prompts;
};

TEST_F(ArrangementEditsTest, ADefaultReplacesTheOtherAndTogglesOff) {
    const Arrangement work = make("Work"), home = make("Home");
    ArrangementStore::write({work, home});
    EXPECT_EQ(ArrangementEdits::toggleDefault(work).title,
              "\"Work\" is the default for Editor on Main");
    EXPECT_TRUE(ArrangementEdits::isDefault(work));
    // There is one default entry per scope and display set, so setting Home replaces Work without
    // a separate step to clear it.
    ArrangementEdits::toggleDefault(home);
    EXPECT_FALSE(ArrangementEdits::isDefault(work));
    EXPECT_TRUE(ArrangementEdits::isDefault(home));
    EXPECT_EQ(ArrangementEdits::toggleDefault(home).title, "No default for Editor on Main");
    // Switching the default off erases the entry; an empty name is not left behind.
    EXPECT_TRUE(settings().defaults.empty());
}

TEST_F(ArrangementEditsTest, RenameIsRefusedOnlyOnTheSameDisplaySet) {
    const Arrangement work = make("Work");
    ArrangementStore::write({work, make("Home"), make("Away", "K2")});
    // Both answers go to one prompt. "Home" is taken on K1, so the prompt shows again with the
    // reason, and "  Away  " is trimmed and accepted although K2 has an Away.
    prompts.answers = {"Home", "  Away  "};
    EXPECT_EQ(ArrangementEdits::rename(work)->title, "Renamed to \"Away\"");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Rename \"Work\"");
    EXPECT_EQ(prompts.asked[0].initial, "Work");
    // One entry for each time the prompt was shown, with the message it carried: none at first,
    // then the refusal.
    EXPECT_EQ(prompts.asked[0].runs, (std::vector<std::string>{"", "\"Home\" exists already."}));
    // The renamed arrangement keeps its place in the list.
    EXPECT_EQ(stored(), (std::vector<std::string>{"Away@K1", "Home@K1", "Away@K2"}));

    prompts.answers = {std::nullopt};
    EXPECT_FALSE(ArrangementEdits::rename(make("Home")));
    prompts.answers = {"Home"};
    // Entering the current name is not treated as a clash with itself.
    EXPECT_FALSE(ArrangementEdits::rename(make("Home")));  // unchanged: nothing to report
}

TEST_F(ArrangementEditsTest, RenameCarriesTheDefaultAndMovesTheHotkeyOnlyWhenUnshared) {
    const Arrangement work = make("Work"), elsewhere = make("Work", "K2");
    ArrangementStore::write({work, elsewhere});
    ArrangementEdits::toggleDefault(work);
    // The entry's key has no display key in it, so this is the hotkey of the Work on K2 as well.
    setHotkey(work, "ctrl+opt+cmd+1");

    // Another display set still has a "Work": the hotkey stays with that name.
    prompts.answers = {"Home"};
    ArrangementEdits::rename(work);
    // The default does not wait for the other display set: it belongs to K1 alone and follows the
    // rename at once.
    EXPECT_EQ(settings().defaults.at(ArrangementEdits::defaultKey(work)), "Home");
    EXPECT_EQ(settings().hotkeys.at("arrangement:org.example.Editor:Work"), "ctrl+opt+cmd+1");
    EXPECT_FALSE(settings().hotkeys.contains("arrangement:org.example.Editor:Home"));

    // The last "Work": its hotkey moves to the new name.
    prompts.answers = {"Office"};
    ArrangementEdits::rename(elsewhere);
    EXPECT_FALSE(settings().hotkeys.contains("arrangement:org.example.Editor:Work"));
    // The hotkey was set through the K1 arrangement but moves with the K2 one, since that was the
    // last to bear the name.
    EXPECT_EQ(settings().hotkeys.at("arrangement:org.example.Editor:Office"), "ctrl+opt+cmd+1");
}

TEST_F(ArrangementEditsTest, DeletingTheDefaultDropsItAndKeepsASharedHotkey) {
    const Arrangement work = make("Work"), elsewhere = make("Work", "K2");
    ArrangementStore::write({work, elsewhere});
    ArrangementEdits::toggleDefault(work);
    setHotkey(work, "ctrl+opt+cmd+1");

    // No confirmation is queued yet, and that counts as a refusal, so both arrangements must still
    // be there.
    ArrangementEdits::remove(work);  // the script cancels
    EXPECT_EQ(stored().size(), 2u);

    prompts.confirmations = {true};
    ArrangementEdits::remove(work);
    EXPECT_EQ(prompts.confirmed.back(), "Delete \"Work\" for Editor?");
    EXPECT_EQ(lastTitle(), "Deleted \"Work\"");
    EXPECT_EQ(stored(), (std::vector<std::string>{"Work@K2"}));
    EXPECT_TRUE(settings().defaults.empty());
    // Work on K2 still uses the name and therefore the hotkey.
    EXPECT_EQ(settings().hotkeys.at("arrangement:org.example.Editor:Work"), "ctrl+opt+cmd+1");

    prompts.confirmations = {true};
    ArrangementEdits::remove(elsewhere);
    // Nothing bears the name any more, so the entry goes with the last arrangement.
    EXPECT_FALSE(settings().hotkeys.contains("arrangement:org.example.Editor:Work"));
}

TEST_F(ArrangementEditsTest, HotkeysAreTrimmedClearedRefusedAndClashesReported) {
    const Arrangement work = make("Work");
    ArrangementStore::write({work});
    const std::string key = ArrangementEdits::bindingKey(work);

    // "cmd+1" breaks the modifier rule and makes the same prompt show again; the second answer is
    // accepted once its spaces are trimmed.
    prompts.answers = {"cmd+1", " ctrl+opt+cmd+1 "};
    ArrangementEdits::setHotkey(work);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message,
              "Hotkey for \"Work\" (e.g. ctrl+opt+cmd+1, empty to clear)");
    ASSERT_EQ(prompts.asked[0].runs.size(), 2u);
    // Checks only that a reason was shown, leaving its wording free.
    EXPECT_NE(prompts.asked[0].runs[1], "");  // the modifier rule's message
    EXPECT_EQ(lastTitle(), "ctrl+opt+cmd+1 restores \"Work\"");
    EXPECT_EQ(settings().hotkeys.at(key), "ctrl+opt+cmd+1");
    EXPECT_TRUE(HotKeyBindings::combos().contains(key));

    // The combination of "fit": stored, not registered, and reported.
    prompts.answers = {"ctrl+opt+cmd+f"};
    ArrangementEdits::setHotkey(work);
    // The prompt starts from the stored hotkey, so it can be edited instead of typed anew.
    EXPECT_EQ(prompts.asked.back().initial, "ctrl+opt+cmd+1");
    EXPECT_EQ(lastTitle(), "Set Hotkey failed");
    ASSERT_EQ(Report::last()->problems.size(), 1u);
    EXPECT_EQ(Report::last()->problems[0],
              "settings.json: ctrl+opt+cmd+f (\"Work\" (org.example.Editor)): also used by Fit "
              "Windows");
    // The report says failed, yet the entry is saved: the clash only keeps the combination from
    // being registered. The earlier ctrl+opt+cmd+1 is overwritten.
    EXPECT_EQ(settings().hotkeys.at(key), "ctrl+opt+cmd+f");
    EXPECT_FALSE(HotKeyBindings::combos().contains(key));

    // Trimmed to nothing, which clears the hotkey and erases its entry.
    prompts.answers = {"   "};
    ArrangementEdits::setHotkey(work);
    EXPECT_EQ(lastTitle(), "Hotkey cleared");
    EXPECT_FALSE(settings().hotkeys.contains(key));
}

TEST_F(ArrangementEditsTest, ABrokenSettingsFileFailsTheEditsThatNeedIt) {
    const Arrangement work = make("Work");
    ArrangementStore::write({work});
    writeData("settings.json", "{");
    SettingsStore::load();
    // A question about the default answers no when the settings cannot be read, while an edit
    // throws.
    EXPECT_FALSE(ArrangementEdits::isDefault(work));
    EXPECT_THROW(ArrangementEdits::toggleDefault(work), std::exception);
    // The broken text is kept byte for byte, so what the user wrote there is not lost to the
    // failed edit.
    EXPECT_EQ(readData("settings.json"), "{");
}

}  // namespace
}  // namespace gridmoor
