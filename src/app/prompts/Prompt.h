// Modal prompts: a destructive confirmation and a name question that refuses bad answers.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/prompts/PromptUi.h"

namespace gridmoor::Prompt {

// A refusal message for an answer, or nothing when the answer is acceptable.
using Check = std::function<std::optional<std::string>(const std::string& answer)>;

// "Cancel" or "Delete" for `message`; true only for "Delete".
bool confirm(const std::string& message);
// Asks until `check` accepts the answer with spaces and tabs trimmed from both ends, showing each
// refusal in the dialog; the accepted answer, or nothing when the user cancels.
std::optional<std::string> ask(const std::string& message, const std::string& initial,
                               const Check& check);
// A warning that only needs to be read, such as a page that could not be opened.
void warn(const std::string& message, const std::string& informative);
// A notice that only needs to be read and holds nothing up: hotkeys, menu rows and commands go on
// while it shows.
void inform(const std::string& message, const std::string& informative);
// A question with two answers, `first` the default; true only when `first` was chosen.
bool choose(const std::string& message, const std::string& informative, const std::string& first,
            const std::string& second);
// Refuses an empty name and any name in `taken` (exact match).
Check name(std::set<std::string> taken);

// The user interface the prompts use; nullptr goes back to the Qt dialogs. Stays owned by the
// caller and must outlive its use.
void install(PromptUi* ui);
PromptUi& ui();

}  // namespace gridmoor::Prompt
