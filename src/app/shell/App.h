// Start-up: loading the stores, registering hotkeys and starting every service in a fixed order.
#pragma once

#include <functional>

namespace gridmoor::App {

// Loads settings.json (writing the defaults when there is none) and arrangements.json, then
// registers the hotkeys. Never throws: failures stay in the stores and are logged.
void loadAll();

// The start-up sequence. `listenForCommands` registers the handler of command URLs.
void start(const std::function<void()>& listenForCommands);

}  // namespace gridmoor::App
