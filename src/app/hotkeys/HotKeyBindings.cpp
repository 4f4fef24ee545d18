// Turning the settings' hotkey map into registered hotkeys, with problems for the user.
#include "app/hotkeys/HotKeyBindings.h"

#include <algorithm>

#include "app/actions/LayoutActions.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/base/AppNames.h"
#include "app/base/BuiltInActions.h"
#include "app/hotkeys/HotKeyCenter.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/Scope.h"
#include "core/HotkeyClash.h"

namespace gridmoor::HotKeyBindings {
namespace {

// A reload drops every registration, then parses the entries, sorts out clashes, picks a handler
// for each and registers it. An entry that fails on the way adds a line to the problem list and
// the rest carry on. Handlers for built-in actions and the arrangement restorer are supplied
// separately and looked up at the press, so they may be set before or after a reload. The combos
// and problems kept here describe the latest reload, and reset empties all of this state.
std::map<std::string, Handler> actions;
// May be empty, in which case a press restores nothing and gives no report.
Restorer restorer;
// Holds only entries that were actually registered, not everything the settings list.
std::map<std::string, KeyCombo> registeredCombos;
std::vector<std::string> problemList;

constexpr std::string_view arrangementPrefix = "arrangement:";

// Split at ":" at most twice, empty pieces dropped, so an arrangement name may hold ":".
std::vector<std::string> keyParts(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= key.size()) {
        // Once two pieces are found, the rest is taken whole: "arrangement:app:a:b" gives
        // "arrangement", "app" and "a:b". With an empty scope, "arrangement::x" gives only two
        // pieces and so is not accepted as an arrangement key.
        const std::size_t colon = parts.size() < 2 ? key.find(':', start) : std::string::npos;
        const std::size_t end = colon == std::string::npos ? key.size() : colon;
        if (end > start) parts.push_back(key.substr(start, end - start));
        // After the last piece this is one past the key's size, which ends the loop.
        start = end + 1;
    }
    return parts;
}

void pressArrangement(const std::string& scopeId, const std::string& name) {
    std::optional<Arrangement> found;
    try {
        // Looked up at the press rather than at registration, because the displays may have
        // changed in between and the same name can stand for another arrangement there.
        for (const Arrangement& a : ArrangementStore::forScope(scopeId, DisplayKey::current())) {
            if (a.name == name) {
                found = a;
                break;
            }
        }
    } catch (const std::exception& error) {
        Report::fail("Hotkey", error);
        return;
    }
    if (!found) {
        Report::fail("Hotkey", ActionError::noArrangement("\"" + name + "\" on these displays"));
        return;
    }
    // The lambda owns its copy of the arrangement, so it does not depend on the store's list.
    LayoutActions::run("Restore Arrangement", {}, [arrangement = *found] {
        return restorer ? restorer(arrangement) : std::nullopt;
    });
}

}  // namespace

const std::vector<std::string>& builtInKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const BuiltInActionInfo& action : BuiltInActions::all())
            out.emplace_back(action.bindingKey);
        return out;
    }();
    return keys;
}

void setActions(std::map<std::string, Handler> handlers) {
    actions = std::move(handlers);
}

void setArrangementRestorer(Restorer restore) {
    restorer = std::move(restore);
}

std::string label(const std::string& key) {
    if (const auto builtIn = BuiltInActions::byBindingKey(key))
        return std::string(BuiltInActions::info(*builtIn).label);
    const std::vector<std::string> parts = keyParts(key);
    // A key of any other shape is shown as it stands, so problem lines can still name unknown
    // entries.
    if (parts.size() != 3) return key;
    const std::string& scope = parts[1];
    const std::string scopeLabel = scope.starts_with(groupPrefix)
                                       ? "Group \"" + scope.substr(groupPrefix.size()) + "\""
                                       : AppNames::name(scope);
    return "\"" + parts[2] + "\" (" + scopeLabel + ")";
}

std::optional<Handler> arrangementAction(const std::string& key) {
    const std::vector<std::string> parts = keyParts(key);
    if (parts.size() != 3 || parts[0] != "arrangement") return std::nullopt;
    const std::vector<Arrangement>& stored = ArrangementStore::list();
    // One match on any display set is enough to register the hotkey; whether the current displays
    // have one is decided at each press.
    const bool exists = std::any_of(stored.begin(), stored.end(), [&](const Arrangement& a) {
        return a.bundleId == parts[1] && a.name == parts[2];
    });
    if (!exists) throw ActionError::hotkey("no arrangement by that name");
    // Only the scope and name are captured, so a press uses the arrangement as it is stored then.
    return Handler([scopeId = parts[1], name = parts[2]] { pressArrangement(scopeId, name); });
}

void reload() {
    // Done before the settings are looked at, so settings that failed to load leave no old hotkeys
    // active.
    HotKeyCenter::clear();
    problemList.clear();
    registeredCombos.clear();
    const auto* settings = std::get_if<Settings>(&SettingsStore::current());
    // The load error itself says what is wrong; registering defaults instead would hide it.
    if (!settings) return;
    const std::map<std::string, std::string> hotkeys = settings->hotkeys;

    // The map yields its entries in key order and the partition keeps that order within each half,
    // so the clash check gets the same sequence for the same settings.
    std::vector<std::pair<std::string, std::string>> entries(hotkeys.begin(), hotkeys.end());
    // Built-in actions must win clashes over arrangement hotkeys.
    std::stable_partition(entries.begin(), entries.end(), [](const auto& entry) {
        return !entry.first.starts_with(arrangementPrefix);
    });

    std::vector<std::pair<std::string, KeyCombo>> parsed;
    for (const auto& [key, text] : entries) {
        try {
            parsed.emplace_back(key, KeyCombo::parse(text));
        } catch (const std::exception& error) {
            // The label goes in parentheses here as in the later problem lines;
            // ArrangementEdits::storeHotkey searches for that form.
            problemList.push_back(describe(error) + " (" + label(key) + ")");
        }
    }

    // Entries that did not parse are absent, so they cannot block another hotkey.
    std::vector<std::pair<std::string, ComboID>> ids;
    for (const auto& [key, combo] : parsed)
        ids.emplace_back(key, combo.id());
    const std::map<std::string, std::string> clashes = hotkeyClashes(ids);

    for (const auto& entry : parsed) {
        const std::string& key = entry.first;
        const KeyCombo& combo = entry.second;
        // The text as written in the settings, for the messages. The key came from this same map,
        // so the lookup cannot fail.
        const std::string& text = hotkeys.at(key);
        const auto problem = [&](const std::string& reason) {
            problemList.push_back(text + " (" + label(key) + "): " + reason);
        };
        // A key listed here gives way to the key it maps to, and is skipped even if that other one
        // is later refused.
        if (const auto clash = clashes.find(key); clash != clashes.end()) {
            problem("also used by " + label(clash->second));
            continue;
        }
        Handler handler;
        if (BuiltInActions::byBindingKey(key)) {
            // Looked up at the press, so handlers supplied after a reload still take effect.
            handler = [key] {
                const auto action = actions.find(key);
                // With no handler supplied, the press does nothing.
                if (action == actions.end() || !action->second) return;
                // Run from a copy, so a handler that replaces or clears the action map does not
                // destroy itself while running.
                const Handler run = action->second;
                run();
            };
        } else {
            try {
                const std::optional<Handler> restore = arrangementAction(key);
                // An absent handler means the key is neither built-in nor an arrangement key; a
                // missing arrangement has already thrown its own error.
                if (!restore) throw ActionError::hotkey("unknown action");
                handler = *restore;
            } catch (const std::exception& error) {
                problem(describe(error));
                continue;
            }
        }
        // A returned value is the reason for the refusal, and the entry then stays out of the
        // registered combos.
        if (const auto refusal = HotKeyCenter::registerCombo(combo, std::move(handler))) {
            problem(*refusal);
            continue;
        }
        registeredCombos[key] = combo;
    }
}

const std::map<std::string, KeyCombo>& combos() {
    return registeredCombos;
}

const std::vector<std::string>& problems() {
    return problemList;
}

void reset() {
    // Unlike a reload, this also forgets the handlers and the restorer, so they must be supplied
    // again before presses have any effect.
    HotKeyCenter::reset();
    actions.clear();
    restorer = nullptr;
    registeredCombos.clear();
    problemList.clear();
}

}  // namespace gridmoor::HotKeyBindings
