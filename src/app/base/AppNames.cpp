// Application display names.
#include "app/base/AppNames.h"

#include "platform/Platform.h"

namespace gridmoor::AppNames {

std::string name(const std::string& bundleId) {
    const auto running = Platform::ws().runningApps(bundleId);
    if (!running.empty() && running.front().localizedName) return *running.front().localizedName;
    // Desktop entries already carry a display name, not a file name, so there is no file
    // extension to strip from it.
    if (const auto installed = Platform::ws().installedApp(bundleId)) return installed->displayName;
    return bundleId;
}

}  // namespace gridmoor::AppNames
