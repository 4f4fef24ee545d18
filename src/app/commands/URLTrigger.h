// Runs one `gridmoor://` command URL and leaves its outcome in the last-report file.
#pragma once

#include <functional>
#include <string>

namespace gridmoor::URLTrigger {

// Runs the command; every outcome is a posted report, and the last-report file is written
// afterwards whatever happened. Text that is not a URL is ignored.
void handle(const std::string& url);

// What the "settings" command opens; until a settings window is set, the command fails.
void setSettingsOpener(std::function<void()> open);
// Opens the settings window, or reports that there is none yet.
void openSettings();

}  // namespace gridmoor::URLTrigger
