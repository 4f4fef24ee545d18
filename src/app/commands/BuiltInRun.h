// What each built-in action does when a hotkey, a command URL or the menu starts it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/base/BuiltInActions.h"

namespace gridmoor::BuiltInRun {

// Runs the action for the front application, through the runner.
void run(BuiltInAction action);
// Binding key → handler, for every built-in action.
std::map<std::string, std::function<void()>> handlers();

}  // namespace gridmoor::BuiltInRun
