// Start-up: loading the stores, registering hotkeys and starting every service in a fixed order.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace gridmoor::App {

// Loads settings.json (writing the defaults when there is none) and arrangements.json, then
// registers the hotkeys. Never throws: failures stay in the stores and are logged.
void loadAll();

// The start-up sequence. `listenForCommands` registers the handler of command URLs.
void start(const std::function<void()>& listenForCommands);

// What each built-in binding key runs.
std::map<std::string, std::function<void()>> builtInActions();

}  // namespace gridmoor::App
