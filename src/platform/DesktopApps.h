// What every backend answers alike about applications: from the desktop's entries, from the
// applications running, and through the desktop's URL handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/WindowSystem.h"

namespace gridmoor {

// The running applications of one bundle identifier, in the order given.
std::vector<RunningApp> appsWithBundle(std::vector<RunningApp> running, std::string_view bundleId);
// The installed application of a bundle identifier: its desktop entry, or else a running
// application of that identifier, known by the executable and the name it runs under.
std::optional<InstalledApp> installedApp(DesktopEntries& entries, std::string_view bundleId,
                                         const std::vector<RunningApp>& running);
// Every visible desktop entry, by id.
std::vector<std::pair<std::string, InstalledApp>> installedApps(DesktopEntries& entries);
// Names a process from what its window says of itself (its class, the desktop-file id it
// declares): the matching desktop entry, else that id or class. As the Wayland desktops tell it.
void nameFromWindow(RunningApp& app, DesktopEntries& entries, const std::string& wmClass,
                    const std::string& desktopId);
// Hands a URL to the desktop's handler; false when it could not be handed over.
bool openWithDesktop(std::string_view url);

}  // namespace gridmoor
