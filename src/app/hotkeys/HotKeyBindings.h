// The hotkeys of the settings in force: built-in actions and arrangement restores.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/arrangements/Arrangement.h"
#include "app/base/Report.h"
#include "app/hotkeys/KeyCombo.h"

namespace gridmoor::HotKeyBindings {

using Handler = std::function<void()>;
using Restorer = std::function<std::optional<Report>(const Arrangement&)>;

// The eight built-in binding keys, in key order.
const std::vector<std::string>& builtInKeys();

// Handlers of the built-in keys, supplied by start-up. A built-in key without one still counts as
// built in: its hotkey is registered and a press does nothing.
void setActions(std::map<std::string, Handler> actions);
// Restores one arrangement; an arrangement hotkey runs it under "Restore Arrangement".
void setArrangementRestorer(Restorer restorer);

// Releases every hotkey and registers those of the settings in force afresh, rebuilding
// `combos` and `problems`. Nothing is registered while the settings failed to load.
void reload();

// "Fit Windows" for a built-in key; "\"<name>\" (<scope label>)" for an arrangement key; any
// other key is its own label.
std::string label(const std::string& key);

// The handler that restores the arrangement a binding key names; nothing for a key that is not
// an arrangement binding key. Throws the store's load error, or ActionError::hotkey when no
// arrangement of the scope has that name on any display set.
std::optional<Handler> arrangementAction(const std::string& key);

// Binding key → the combo registered for it by the last reload.
const std::map<std::string, KeyCombo>& combos();
// One text per binding the last reload could not register, in processing order.
const std::vector<std::string>& problems();

// Forgets bindings, handlers and problems, and the hotkeys' registration state; for tests.
void reset();

}  // namespace gridmoor::HotKeyBindings
