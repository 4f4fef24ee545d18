// Combo texts: parsing and its refusals, the key table, key presses to texts, display, labels.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "app/base/ActionError.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/KeyCodes.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/hotkeys/KeyNames.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Checks the way from hotkey texts to key codes and masks, the way back from key presses to texts,
// and the symbols and labels shown to people, mostly through tables of cases. For the refusals,
// parseError returns the message of the ActionError thrown by parse, after checking its kind, or
// "(accepted)" when nothing was thrown, so that one table can hold both outcomes.
std::string parseError(const std::string& text) {
    try {
        KeyCombo::parse(text);
    } catch (const ActionError& error) {
        EXPECT_EQ(error.kind(), ActionError::Kind::hotkey) << text;
        return error.message();
    }
    return "(accepted)";
}

// Empty pieces between plus signs are dropped, so doubled, leading and trailing signs change
// nothing. A repeated modifier sets its bit once: ctrl+ctrl is still 0x1000, and opt and cmd bring
// it to 0x1900.
TEST(KeyComboParse, CaseAndOrderDoNotMatter) {
    for (const char* text : {"ctrl+opt+cmd+f", "CTRL+OPT+CMD+F", "cmd+ctrl+opt+f",
                             "ctrl++opt+cmd+f+", "+ctrl+ctrl+opt+cmd+f"}) {
        const KeyCombo combo = KeyCombo::parse(text);
        EXPECT_EQ(combo.keyCode, 3u) << text;
        EXPECT_EQ(combo.carbonMods, 0x1900u) << text;
        EXPECT_EQ(combo.menuMods, MenuMods::control | MenuMods::option | MenuMods::command) << text;
        EXPECT_EQ(combo.menuKey, "f") << text;
    }
}

// The masks are sums of 0x100 for cmd, 0x200 for shift, 0x800 for opt or alt and 0x1000 for ctrl,
// so cmd+shift+ctrl is 0x1300. Key code 0 is the letter a, so zero cannot stand for a missing key.
TEST(KeyComboParse, ModifierMasksAndMenuKeys) {
    struct Case {
        const char* text;
        std::uint32_t keyCode;
        std::uint32_t carbonMods;
        std::uint32_t menuMods;
        const char* menuKey;
    };
    const Case cases[] = {
        {"alt+x", 7, 0x800, MenuMods::option, "x"},
        {"cmd+shift+a", 0, 0x300, MenuMods::command | MenuMods::shift, "a"},
        {"cmd+shift+ctrl+a", 0, 0x1300, MenuMods::command | MenuMods::shift | MenuMods::control,
         "a"},
        {"ctrl+9", 25, 0x1000, MenuMods::control, "9"},
        {"ctrl+opt+left", 123, 0x1800, MenuMods::control | MenuMods::option, "\uF702"},
        {"ctrl+opt+right", 124, 0x1800, MenuMods::control | MenuMods::option, "\uF703"},
        {"ctrl+up", 126, 0x1000, MenuMods::control, "\uF700"},
        {"ctrl+down", 125, 0x1000, MenuMods::control, "\uF701"},
        {"opt+space", 49, 0x800, MenuMods::option, " "},
        {"ctrl+opt+return", 36, 0x1800, MenuMods::control | MenuMods::option, "\r"},
    };
    for (const Case& c : cases) {
        const KeyCombo combo = KeyCombo::parse(c.text);
        EXPECT_EQ(combo.keyCode, c.keyCode) << c.text;
        EXPECT_EQ(combo.carbonMods, c.carbonMods) << c.text;
        EXPECT_EQ(combo.menuMods, c.menuMods) << c.text;
        EXPECT_EQ(combo.menuKey, c.menuKey) << c.text;
        EXPECT_EQ(combo.id(), (ComboID{c.keyCode, c.carbonMods})) << c.text;
    }
}

// The last non-empty piece is the key, so "ctrl+" fails on the key "ctrl". The key is checked
// before the modifier rule: cmd+opt is an unknown key, not a lone cmd. Spaces are not trimmed, and
// an unknown modifier is named in lower case although the text is quoted as passed.
TEST(KeyComboParse, RefusalsCarryTheTextAsPassed) {
    const std::pair<const char*, const char*> cases[] = {
        {"cmd+a", "\"cmd+a\": needs ctrl or opt (or cmd+shift)"},
        {"shift+a", "\"shift+a\": needs ctrl or opt (or cmd+shift)"},
        {"a", "\"a\": needs ctrl or opt (or cmd+shift)"},
        {"Cmd+Shift+Cmd+Shift+A", "(accepted)"},
        {"cmd+opt", "\"cmd+opt\": unknown key"},
        {"ctrl+f1", "\"ctrl+f1\": unknown key"},
        {"ctrl+tab", "\"ctrl+tab\": unknown key"},
        {"ctrl+", "\"ctrl+\": unknown key"},
        {"", "\"\": unknown key"},
        {"+++", "\"+++\": unknown key"},
        {"ctrl+F ", "\"ctrl+F \": unknown key"},
        {"HYPER+f", "\"HYPER+f\": unknown modifier \"hyper\""},
        {"ctrl+ opt+f", "\"ctrl+ opt+f\": unknown modifier \" opt\""},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(parseError(text), message) << text;
}

// 26 letters, 10 digits, 4 arrows, space and return make 42. As many distinct codes as names means
// that a code leads back to a single name.
TEST(KeyCodes, TableHoldsTheSupportedKeysWithDistinctCodes) {
    const auto& keys = KeyCodes::map();
    EXPECT_EQ(keys.size(), 42u);
    std::set<std::uint32_t> codes;
    for (const auto& [name, key] : keys)
        codes.insert(key.code);
    EXPECT_EQ(codes.size(), 42u);
    EXPECT_EQ(keys.at("q").code, 12u);
    EXPECT_EQ(keys.at("0").code, 29u);
    EXPECT_EQ(keys.at("5").code, 23u);
    EXPECT_EQ(keys.at("6").code, 22u);
    EXPECT_EQ(&keys, &KeyCodes::map());
}

// Caps lock, function and numeric pad bits leave no trace in the text. The bare "0" shows that the
// modifier rule of parse is not applied here.
TEST(KeyNamesText, PressesBecomeTextsInFixedModifierOrder) {
    using F = ModifierFlags;
    const std::tuple<std::uint32_t, std::uint32_t, const char*> cases[] = {
        {3, F::control | F::option | F::command, "ctrl+opt+cmd+f"},
        {3, F::command | F::shift | F::option | F::control, "ctrl+opt+shift+cmd+f"},
        {123, F::control | F::option, "ctrl+opt+left"},
        {36, F::capsLock | F::function | F::numericPad | F::option, "opt+return"},
        {29, 0, "0"},
    };
    for (const auto& [code, bits, text] : cases)
        EXPECT_EQ(KeyNames::text(code, ModifierFlags{bits}), text);
}

TEST(KeyNamesText, KeysOutsideTheTableAreRefused) {
    // F5 and Tab.
    for (const std::uint32_t code : {96u, 48u}) {
        try {
            // Control is held so that only the key can be the reason for the refusal.
            KeyNames::text(code, ModifierFlags{ModifierFlags::control});
            ADD_FAILURE() << code;
        } catch (const ActionError& error) {
            EXPECT_EQ(error, ActionError::hotkey("that key is not supported (letters, digits, "
                                                 "arrows, space, return)"));
        }
    }
}

// The text is mapped piece by piece in its own order, without parsing, so several keys pass. The
// lookup is case-sensitive: "Ctrl" is not known and becomes CTRL.
TEST(KeyNamesPretty, SymbolsForKnownPartsUpperCaseForOthers) {
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+opt+cmd+f", "\u2303\u2325\u2318F"},
        {"cmd+shift+space", "\u2318\u21E7Space"},
        {"ctrl+opt+return", "\u2303\u2325\u21A9"},
        {"ctrl+opt+cmd+left", "\u2303\u2325\u2318\u2190"},
        {"alt+up+down+right", "\u2325\u2191\u2193\u2192"},
        {"Ctrl+x", "CTRLX"},
        {"ctrl++1+", "\u23031"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(KeyNames::pretty(text), shown) << text;
}

class LabelTest : public test::SimFixture {};

// No arrangement is stored, so a label needs only the key and the app's name, or the bundle id
// when the app is unknown. Extra colons before the scope are skipped, but those after its end
// belong to the name, hence ":Work". A key without a name is shown unchanged.
TEST_F(LabelTest, BuiltInArrangementAndOtherKeys) {
    desk.addApp("org.example.Editor", "Editor");
    const std::pair<const char*, const char*> cases[] = {
        {"fit", "Fit Windows"},
        {"cascade", "Overlap Windows"},
        {"next", "Next Window"},
        {"previous", "Previous Window"},
        {"undo", "Undo"},
        {"gather", "Gather Here"},
        {"tidyAll", "Tidy Screen"},
        {"restoreDefault", "Restore Default"},
        {"arrangement:group/Dev:Work", "\"Work\" (Group \"Dev\")"},
        {"arrangement:org.example.Editor:Work", "\"Work\" (Editor)"},
        {"arrangement:org.example.Editor:a:b", "\"a:b\" (Editor)"},
        {"arrangement::org.example.Editor::Work", "\":Work\" (Editor)"},
        {"arrangement:org.example.Gone:Work", "\"Work\" (org.example.Gone)"},
        {"arrangement:org.example.Editor:", "arrangement:org.example.Editor:"},
        {"zoom", "zoom"},
        {"Fit", "Fit"},
    };
    for (const auto& [key, label] : cases)
        EXPECT_EQ(HotKeyBindings::label(key), label) << key;
}

}  // namespace
}  // namespace gridmoor
