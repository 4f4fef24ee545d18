// Start-up: loading the stores, registering hotkeys and starting every service in a fixed order.
#pragma once

#include <functional>

namespace gridmoor::App {

// Loads settings.json (writing the defaults when there is none) and arrangements.json, then
// registers the hotkeys. Never throws: failures stay in the stores and are logged.
void loadAll();

// Puts every owner of process-wide state back as it was before start-up: the settings and
// arrangements in force, the hotkeys, the front application, the last report, the undo record,
// the cycling state, the animation, the settings window's opener, the updater, the news
// entries, the usage problems and the daily timers. The one reset every test fixture calls, so
// none can forget an owner.
void resetState();

// The start-up sequence. `listenForCommands` registers the handler of command URLs;
// `displayLost` is called when the window system's connection goes, and must not return.
void start(const std::function<void()>& listenForCommands,
           const std::function<void()>& displayLost);

// The orderly way out, after the event loop has returned and while the application object still
// lives: the tray icon and its menu go while the toolkit can still take them off the screen.
void stop();

}  // namespace gridmoor::App
