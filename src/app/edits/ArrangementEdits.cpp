// Editing saved arrangements through the prompts and the runner.
#include "app/edits/ArrangementEdits.h"

#include "app/actions/LayoutActions.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/edits/ArrangementKeys.h"
#include "app/edits/GroupEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/prompts/Prompt.h"
#include "app/settings/SettingsStore.h"

namespace gridmoor::ArrangementEdits {
namespace {

// Each edit changes the arrangement store, the settings or both, and gives its result as a Report.
// Renaming and deleting write the store first and then call ArrangementKeys::moved, which relies
// on seeing the changed list. Removal and hotkey entry prompt first and start the runner only
// after an answer, whereas toggleDefault, rename and storeHotkey are bodies that throw to their
// caller.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool sameIdentity(const Arrangement& x, const Arrangement& y) {
    return x.bundleId == y.bundleId && x.displayKey == y.displayKey && x.name == y.name;
}

}  // namespace

std::string defaultKey(const Arrangement& a) {
    return a.bundleId + "|" + a.displayKey;
}

// The display key is left out, so arrangements of one scope that share a name on different
// displays also share one hotkey; the press picks the one for the current displays.
std::string bindingKey(const Arrangement& a) {
    return "arrangement:" + a.bundleId + ":" + a.name;
}

bool isDefault(const Arrangement& a) {
    // Without loaded settings nothing counts as a default.
    const auto* settings = std::get_if<Settings>(&SettingsStore::current());
    if (!settings) return false;
    const auto it = settings->defaults.find(defaultKey(a));
    return it != settings->defaults.end() && it->second == a.name;
}

Report toggleDefault(const Arrangement& a) {
    // Read before the update, because afterwards isDefault would give the opposite answer, and
    // both the edit and the report depend on the old state.
    const bool was = isDefault(a);
    SettingsStore::update([&](Settings& settings) {
        if (was) {
            settings.defaults.erase(defaultKey(a));
        } else {
            settings.defaults[defaultKey(a)] = a.name;
        }
    });
    if (was) return Report::make("No default for " + a.appName + " on " + a.displayLabel);
    return Report::make(quoted(a.name) + " is the default for " + a.appName + " on " +
                        a.displayLabel);
}

std::optional<Report> rename(const Arrangement& a) {
    std::set<std::string> taken;
    for (const Arrangement& other : ArrangementStore::forScope(a.bundleId, a.displayKey)) {
        // The arrangement's own name is not counted as taken, so keeping it ends as "unchanged"
        // instead of a clash.
        if (other.name != a.name) taken.insert(other.name);
    }
    const auto newName = Prompt::ask("Rename " + quoted(a.name), a.name, Prompt::name(taken));
    if (!newName || *newName == a.name) return std::nullopt;
    std::vector<Arrangement> list = ArrangementStore::list();
    for (Arrangement& stored : list) {
        if (sameIdentity(stored, a)) stored.name = *newName;
    }
    ArrangementStore::write(list);
    // Must follow the write: moved looks in the stored list to see whether the old name is still
    // in use.
    ArrangementKeys::moved(a, *newName);
    return Report::make("Renamed to " + quoted(*newName));
}

void remove(const Arrangement& a) {
    if (!Prompt::confirm("Delete " + quoted(a.name) + " for " + a.appName + "?")) return;
    LayoutActions::run("Delete", {}, [&] {
        ArrangementStore::remove(a);
        // The arrangement has to be out of the store by now, or it would itself count as a holder
        // of the name and its hotkey would be kept.
        ArrangementKeys::moved(a, std::nullopt);
        return std::optional(Report::make("Deleted " + quoted(a.name)));
    });
}

void setHotkey(const Arrangement& a) {
    std::string current;
    if (const auto* settings = std::get_if<Settings>(&SettingsStore::current())) {
        if (const auto it = settings->hotkeys.find(bindingKey(a)); it != settings->hotkeys.end())
            current = it->second;
    }
    const auto text =
        Prompt::ask("Hotkey for " + quoted(a.name) + " (e.g. ctrl+opt+cmd+1, empty to clear)",
                    current, [](const std::string& answer) -> std::optional<std::string> {
                        // Empty text passes because it clears the hotkey. Other text must parse,
                        // and the parser's message becomes the prompt's objection; whether the
                        // combo can be registered is only known once storeHotkey has reloaded the
                        // bindings.
                        if (answer.empty()) return std::nullopt;
                        try {
                            KeyCombo::parse(answer);
                        } catch (const ActionError& error) {
                            return error.message();
                        }
                        return std::nullopt;
                    });
    if (!text) return;
    LayoutActions::run("Set Hotkey", {}, [&] { return std::optional(storeHotkey(a, *text)); });
}

Report storeHotkey(const Arrangement& a, const std::string& untrimmed) {
    const std::string text = GroupEdits::trimmed(untrimmed);
    const std::string key = bindingKey(a);
    SettingsStore::update([&](Settings& settings) {
        if (text.empty()) {
            settings.hotkeys.erase(key);
        } else {
            settings.hotkeys[key] = text;
        }
    });
    // Rebuilds the problem list that is searched just below.
    HotKeyBindings::reload();
    // Problem lines carry the label of their own key in parentheses, so for the label "Work"
    // (Mail) the mark is ("Work" (Mail)). A line that merely names this hotkey after "also used
    // by" has no such outer parentheses and does not match.
    const std::string mark = "(" + HotKeyBindings::label(key) + ")";
    for (const std::string& problem : HotKeyBindings::problems()) {
        // The text is already stored at this point; the error tells why it is not active, and the
        // entry stays in the settings.
        if (problem.find(mark) != std::string::npos) throw ActionError::settings(problem);
    }
    if (text.empty()) return Report::make("Hotkey cleared");
    return Report::make(text + " restores " + quoted(a.name));
}

}  // namespace gridmoor::ArrangementEdits
