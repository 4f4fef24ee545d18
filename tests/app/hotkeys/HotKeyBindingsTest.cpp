// Registration of the settings' hotkeys: ids, clashes, problems, refusals and presses.
#include <gtest/gtest.h>

#include <tuple>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/base/ModalGate.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Runs the hotkey bindings against a simulated desktop: a test prepares settings, arrangements or
// screens, calls reload, and compares what the desktop holds with the problems and combos
// reported. Reload turns the settings into registrations, whereas handlers and arrangements are
// looked up at the moment of a press. The bindings keep static state, so the fixture resets them
// around every test. Masks are sums of one bit per modifier: 0x1000 for ctrl, 0x800 for opt and
// 0x100 for cmd give 0x1900.
constexpr std::uint32_t kAll3 = 0x1900;  // ctrl+opt+cmd
constexpr std::uint32_t kCtrlOpt = 0x1800;
constexpr std::uint32_t kW = 13;

class HotKeyBindingsTest : public test::SimFixture {
  protected:
    HotKeyBindingsTest() {
        HotKeyBindings::reset();
        addMainScreen();
        desk.addApp("org.example.Editor", "Editor");
    }
    // The tests' handlers capture locals by reference, and those are gone once the test body
    // returns, so the bindings must not keep them any longer.
    ~HotKeyBindingsTest() override { HotKeyBindings::reset(); }

    // Merges into the hotkeys already set: a key named here replaces its text and the others keep
    // theirs, so naming fit overrides its default.
    static void bind(const std::map<std::string, std::string>& extra) {
        SettingsStore::update([&](Settings& s) {
            for (const auto& [key, text] : extra)
                s.hotkeys[key] = text;
        });
    }
    // The display key is read during the call, so the screens must be set up first; the
    // arrangement is no longer found once they change.
    static Arrangement arrangement(std::string name, std::string scope = "org.example.Editor") {
        Arrangement a;
        a.name = std::move(name);
        a.bundleId = std::move(scope);
        a.appName = "Editor";
        a.displayKey = DisplayKey::current();
        a.displayLabel = "Main";
        return a;
    }
    // (id, key code, modifiers) of every hotkey the desktop holds for Gridmoor.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> held() const {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> out;
        for (const auto& [id, key] : desk.hotKeys())
            out.emplace_back(id, key.keyCode, key.mods);
        return out;
    }
    std::vector<std::string> comboKeys() const {
        std::vector<std::string> out;
        for (const auto& entry : HotKeyBindings::combos())
            out.push_back(entry.first);
        return out;
    }
};

TEST_F(HotKeyBindingsTest, DefaultsRegisterInKeyOrderWithIdsFromOne) {
    HotKeyBindings::reload();
    // cascade c, fit f, gather g, next right, previous left, restoreDefault r, tidyAll a, undo z
    const decltype(held()) expected = {{1, 8, kAll3},   {2, 3, kAll3},   {3, 5, kAll3},
                                       {4, 124, kAll3}, {5, 123, kAll3}, {6, 15, kAll3},
                                       {7, 0, kAll3},   {8, 6, kAll3}};
    EXPECT_EQ(held(), expected);
    EXPECT_TRUE(HotKeyBindings::problems().empty());
    EXPECT_EQ(comboKeys(), HotKeyBindings::builtInKeys());
    EXPECT_EQ(HotKeyBindings::combos().at("fit"), KeyCombo::parse("ctrl+opt+cmd+f"));

    // A reload releases everything and numbers from 1 again.
    HotKeyBindings::reload();
    EXPECT_EQ(held(), expected);
}

// Clashes are judged on the parsed combination, so cmd+opt+ctrl+F meets fit's ctrl+opt+cmd+f. Fit
// wins although "arrangement:" sorts before it. On ctrl+opt+w the smaller key wins: group/Dev
// comes before org.example.Editor, even though Zed is listed first.
TEST_F(HotKeyBindingsTest, BuiltInsWinClashesThenEarlierKeys) {
    ArrangementStore::write(
        {arrangement("Work"), arrangement("Zed"), arrangement("Work", "group/Dev")});
    bind({{"arrangement:org.example.Editor:Work", "cmd+opt+ctrl+F"},
          {"arrangement:org.example.Editor:Zed", "ctrl+opt+w"},
          {"arrangement:group/Dev:Work", "opt+ctrl+w"}});
    HotKeyBindings::reload();

    EXPECT_EQ(HotKeyBindings::problems(),
              (std::vector<std::string>{
                  "cmd+opt+ctrl+F (\"Work\" (Editor)): also used by Fit Windows",
                  "ctrl+opt+w (\"Zed\" (Editor)): also used by \"Work\" (Group \"Dev\")"}));
    EXPECT_EQ(held().size(), 9u);
    EXPECT_TRUE(HotKeyBindings::combos().contains("fit"));
    EXPECT_TRUE(HotKeyBindings::combos().contains("arrangement:group/Dev:Work"));
    EXPECT_FALSE(HotKeyBindings::combos().contains("arrangement:org.example.Editor:Work"));
    EXPECT_FALSE(HotKeyBindings::combos().contains("arrangement:org.example.Editor:Zed"));
}

TEST_F(HotKeyBindingsTest, EachFaultyBindingIsReportedAndTheRestRegister) {
    // A key with no name after its scope, like arrangement:x, counts as an unknown action rather
    // than a missing arrangement. The problem with zoom comes before those of the arrangement
    // keys, although it sorts after them.
    bind({{"fit", "cmd+f"},
          {"zoom", "ctrl+opt+z"},
          {"arrangement:org.example.Editor:Gone", "ctrl+opt+g"},
          {"arrangement:x", "ctrl+opt+x"}});
    HotKeyBindings::reload();

    // Unparsable texts are reported first, as they are dropped before registration.
    EXPECT_EQ(
        HotKeyBindings::problems(),
        (std::vector<std::string>{"\"cmd+f\": needs ctrl or opt (or cmd+shift) (Fit Windows)",
                                  "ctrl+opt+z (zoom): unknown action",
                                  "ctrl+opt+g (\"Gone\" (Editor)): no arrangement by that name",
                                  "ctrl+opt+x (arrangement:x): unknown action"}));
    // Fit does not fall back to its default when its own text is refused, so 8 - 1 = 7 remain. The
    // last id is 7 too, as refused bindings use up no number.
    EXPECT_EQ(held().size(), 7u);
    EXPECT_EQ(std::get<0>(held().back()), 7u);
    EXPECT_FALSE(HotKeyBindings::combos().contains("fit"));
}

TEST_F(HotKeyBindingsTest, ABrokenArrangementFileIsTheReason) {
    // Invalid JSON leaves a LoadError in the store. The binding must report that text, since "no
    // arrangement by that name" would blame the binding for a file that could not be read.
    writeData("arrangements.json", "[{]");
    ArrangementStore::load();
    const auto* error = std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded());
    ASSERT_TRUE(error);
    bind({{"arrangement:org.example.Editor:Work", "ctrl+opt+w"}});
    HotKeyBindings::reload();
    EXPECT_EQ(HotKeyBindings::problems(),
              (std::vector<std::string>{"ctrl+opt+w (\"Work\" (Editor)): " + error->text}));
    EXPECT_EQ(held().size(), 8u);
}

TEST_F(HotKeyBindingsTest, ACombinationHeldElsewhereDoesNotStopTheOthers) {
    // Taken before the reload, because the desktop refuses fit (key code 3) at the moment it is
    // registered.
    desk.holdHotKeyElsewhere(3, kAll3);
    HotKeyBindings::reload();
    EXPECT_EQ(
        HotKeyBindings::problems(),
        (std::vector<std::string>{"ctrl+opt+cmd+f (Fit Windows): already used by another app"}));
    EXPECT_FALSE(HotKeyBindings::combos().contains("fit"));
    // The refused registration took no id: gather follows cascade directly.
    const auto ids = held();
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(ids[1], std::make_tuple(2u, 5u, kAll3));
    EXPECT_EQ(std::get<0>(ids.back()), 7u);
}

TEST_F(HotKeyBindingsTest, SettingsThatFailedToLoadRegisterNothing) {
    // Registering the defaults first makes the empty result below show that the second reload
    // released them.
    HotKeyBindings::reload();
    ASSERT_EQ(held().size(), 8u);
    writeData("settings.json", "{");
    SettingsStore::load();
    ASSERT_TRUE(std::holds_alternative<SettingsStore::LoadError>(SettingsStore::current()));
    HotKeyBindings::reload();
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(HotKeyBindings::problems().empty());
    EXPECT_TRUE(HotKeyBindings::combos().empty());
}

TEST_F(HotKeyBindingsTest, PressesReachTheirOwnHandlers) {
    std::vector<std::string> ran;
    HotKeyBindings::setActions(
        {{"fit", [&] { ran.push_back("fit"); }}, {"undo", [&] { ran.push_back("undo"); }}});
    HotKeyBindings::reload();
    // The result tells that the desktop holds the combination, not that a handler ran.
    EXPECT_TRUE(desk.pressHotKey(3, kAll3));
    EXPECT_TRUE(desk.pressHotKey(6, kAll3));
    EXPECT_EQ(ran, (std::vector<std::string>{"fit", "undo"}));

    // Registered without a handler: the press does nothing until start-up supplies one.
    EXPECT_TRUE(desk.pressHotKey(8, kAll3));
    EXPECT_EQ(ran.size(), 2u);
    // This replaces the whole set, so fit loses its handler and its last press adds nothing. No
    // reload is needed for cascade, as the handler is looked up when the key is pressed.
    HotKeyBindings::setActions({{"cascade", [&] { ran.push_back("cascade"); }}});
    desk.pressHotKey(8, kAll3);
    desk.pressHotKey(3, kAll3);
    EXPECT_EQ(ran, (std::vector<std::string>{"fit", "undo", "cascade"}));
}

// Nothing runs inside a prompt: presses made while one is open run in order once it closed.
TEST_F(HotKeyBindingsTest, PressesWaitWhileAPromptIsOpen) {
    std::vector<std::string> ran;
    HotKeyBindings::setActions(
        {{"fit", [&] { ran.push_back("fit"); }}, {"undo", [&] { ran.push_back("undo"); }}});
    HotKeyBindings::reload();
    {
        const ModalGate::Hold prompt;
        EXPECT_TRUE(desk.pressHotKey(3, kAll3));
        EXPECT_TRUE(desk.pressHotKey(6, kAll3));
        EXPECT_TRUE(ran.empty());
    }
    EXPECT_TRUE(ran.empty());  // not inside the code that asked, either
    // Advancing by zero runs what is already due: the waiting presses run from the clock, not from
    // the end of the Hold's scope.
    clock.advance(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"fit", "undo"}));
    desk.pressHotKey(3, kAll3);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(HotKeyBindingsTest, ArrangementHotkeyRestoresOnlyOnItsDisplays) {
    std::vector<std::string> restored;
    HotKeyBindings::setArrangementRestorer([&](const Arrangement& a) {
        restored.push_back(a.bundleId + "/" + a.name);
        return std::optional(Report::make("Restored " + a.name));
    });
    ArrangementStore::write({arrangement("Work")});
    bind({{"arrangement:org.example.Editor:Work", "ctrl+opt+w"}});
    HotKeyBindings::reload();
    ASSERT_TRUE(HotKeyBindings::problems().empty());

    ASSERT_TRUE(desk.pressHotKey(kW, kCtrlOpt));
    EXPECT_EQ(restored, (std::vector<std::string>{"org.example.Editor/Work"}));
    EXPECT_EQ(Report::last()->title, "Restored Work");

    // An ASSERT in here leaves only the lambda: it keeps the next lines from reading an empty
    // report, but the test goes on.
    const auto failedNoArrangement = [&] {
        ASSERT_TRUE(Report::last());
        EXPECT_EQ(Report::last()->title, "Hotkey failed");
        EXPECT_EQ(Report::last()->problems,
                  (std::vector<std::string>{"No arrangement \"Work\" on these displays"}));
    };
    // Other displays: the arrangement exists only for the earlier set.
    desk.clearScreens();
    desk.addScreen("Wide", Rect{0, 0, 2560, 1440});
    desk.pressHotKey(kW, kCtrlOpt);
    failedNoArrangement();
    // The first screens return, so that the next failure can come only from the deletion.
    desk.clearScreens();
    addMainScreen();

    // Deleted: the press fails until the next reload drops the binding.
    ArrangementStore::write({});
    // The press on the other screens left a report with the same title and problem; without this,
    // the check would pass even if the next press reported nothing.
    Report::resetLast();
    desk.pressHotKey(kW, kCtrlOpt);
    failedNoArrangement();
    EXPECT_EQ(restored.size(), 1u);
    HotKeyBindings::reload();
    EXPECT_EQ(
        HotKeyBindings::problems(),
        (std::vector<std::string>{"ctrl+opt+w (\"Work\" (Editor)): no arrangement by that name"}));
    EXPECT_FALSE(desk.pressHotKey(kW, kCtrlOpt));
}

// Here the arrangement is found and the restorer throws, so the title names the restore; a lookup
// that finds nothing is titled "Hotkey failed" instead.
TEST_F(HotKeyBindingsTest, AFailedRestoreIsReportedUnderItsRunnerName) {
    HotKeyBindings::setArrangementRestorer([](const Arrangement&) -> std::optional<Report> {
        throw ActionError::notRunning("Editor");
    });
    ArrangementStore::write({arrangement("Work")});
    bind({{"arrangement:org.example.Editor:Work", "ctrl+opt+w"}});
    HotKeyBindings::reload();
    desk.pressHotKey(kW, kCtrlOpt);
    ASSERT_TRUE(Report::last());
    EXPECT_EQ(Report::last()->title, "Restore Arrangement failed");
    EXPECT_EQ(Report::last()->problems, (std::vector<std::string>{"Editor is not running"}));
    EXPECT_EQ(desk.beeps(), 1);
}

// An empty result means that the key is no complete arrangement key, while a complete one whose
// arrangement is missing throws. The scope ends at the first colon after it, so Editor:a:b leaves
// the name a:b.
TEST_F(HotKeyBindingsTest, ArrangementActionOnlyForArrangementKeys) {
    ArrangementStore::write({arrangement("a:b")});
    EXPECT_FALSE(HotKeyBindings::arrangementAction("fit"));
    EXPECT_FALSE(HotKeyBindings::arrangementAction("arrangement:org.example.Editor"));
    EXPECT_FALSE(HotKeyBindings::arrangementAction("binding:org.example.Editor:a:b"));
    EXPECT_TRUE(HotKeyBindings::arrangementAction("arrangement:org.example.Editor:a:b"));
    EXPECT_THROW(HotKeyBindings::arrangementAction("arrangement:org.example.Viewer:a:b"),
                 ActionError);
}

}  // namespace
}  // namespace gridmoor
