// Edits of one saved arrangement: default or not, its name, its deletion and its hotkey.
#pragma once

#include <optional>
#include <string>

#include "app/arrangements/Arrangement.h"
#include "app/base/Report.h"

namespace gridmoor::ArrangementEdits {

// "<scope id>|<display key>".
std::string defaultKey(const Arrangement& a);
// "arrangement:<scope id>:<name>".
std::string bindingKey(const Arrangement& a);

// Whether `a` is the default of its scope on its display set under the settings in force.
bool isDefault(const Arrangement& a);
// Makes `a` the default (replacing any other) or, when it is one, leaves no default; the body
// of "Set Default". Throws.
Report toggleDefault(const Arrangement& a);
// Asks for a new name and renames every stored copy of `a`, carrying its default and hotkey;
// the body of "Rename". Nothing when cancelled or unchanged. Throws.
std::optional<Report> rename(const Arrangement& a);
// Asks for confirmation, then runs "Delete".
void remove(const Arrangement& a);
// Asks for a combo text (empty clears), then runs "Set Hotkey".
void setHotkey(const Arrangement& a);
// Stores `text` (trimmed; empty clears) as the hotkey of `a` and registers the hotkeys afresh;
// the body of "Set Hotkey". Throws ActionError::settings when the new hotkey was not registered.
Report storeHotkey(const Arrangement& a, const std::string& text);

}  // namespace gridmoor::ArrangementEdits
