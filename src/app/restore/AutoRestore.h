// Default arrangements coming back on demand, after a display change, and after an app launch.
#pragma once

#include <functional>
#include <optional>

#include "app/base/Report.h"
#include "app/settings/Settings.h"
#include "platform/WindowSystem.h"

namespace gridmoor::AutoRestore {

// Follows display changes and application launches for the life of the process.
void start();
// Runs `work` once, the restore delay after now, if the switch is on; the switch and the delay
// are read now, everything else when the work runs.
void later(bool Settings::*enabled, std::function<void()> work);
// Restores the default of every running regular application's scope, each scope once, quietly.
void allApps();
// The default arrangement of the application's scope (the front application when none) on the
// current displays. Quiet runs give nothing when there is no default. Throws ActionError.
std::optional<Report> restoreDefault(const std::optional<RunningApp>& app, bool quiet);
// "Restore Default" through the runner.
void run(const std::optional<RunningApp>& app, bool quiet);

}  // namespace gridmoor::AutoRestore
