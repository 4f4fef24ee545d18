// Scopes of applications and arrangements.
#include "app/targets/Scope.h"

#include "app/arrangements/Arrangement.h"
#include "app/base/ActionError.h"
#include "app/settings/SettingsStore.h"
#include "platform/Platform.h"

namespace gridmoor {

// Turns an application or an arrangement into the bundle identifiers an action works on, then
// expands those into running applications and their windows. Group membership comes from the
// settings read during the call, so a scope already built keeps its old members after a group
// changes. Windows are gathered through Scope::apps, so they follow member order first and
// application order within a member.
Scope Scope::of(const RunningApp& app) {
    if (!app.bundleId) throw ActionError::noFrontApp();
    const Settings settings = SettingsStore::read();
    const std::string& bundleId = *app.bundleId;
    if (settings.actOnGroup) {
        for (const auto& [name, members] : settings.groups) {
            if (std::find(members.begin(), members.end(), bundleId) != members.end()) {
                // The first matching group wins when an application is in several. For a group
                // named Web the id is "group/Web", and the scope covers all its members, not just
                // this application.
                return Scope{std::string(groupPrefix) + name, name, members};
            }
        }
    }
    return Scope{bundleId, app.localizedName.value_or(bundleId), {bundleId}};
}

Scope Scope::of(const Arrangement& arrangement) {
    if (arrangement.bundleId.starts_with(groupPrefix)) {
        const std::string group = arrangement.bundleId.substr(groupPrefix.size());
        const Settings settings = SettingsStore::read();
        const auto it = settings.groups.find(group);
        if (it == settings.groups.end()) {
            // Groups are found by name, so an arrangement whose group no longer exists under that
            // name ends here.
            throw ActionError::noArrangement("group \"" + group + "\" (deleted)");
        }
        return Scope{arrangement.bundleId, group, it->second};
    }
    return Scope{arrangement.bundleId, arrangement.appName, {arrangement.bundleId}};
}

std::vector<RunningApp> Scope::apps(const Scope& scope) {
    std::vector<RunningApp> apps;
    for (const std::string& bundleId : scope.bundleIds) {
        auto running = Platform::ws().runningApps(bundleId);
        apps.insert(apps.end(), running.begin(), running.end());
    }
    return apps;
}

namespace AppWindows {
std::vector<AXWindow> of(const Scope& scope) {
    std::vector<AXWindow> windows;
    for (const RunningApp& app : Scope::apps(scope)) {
        auto more = all(app.pid);
        windows.insert(windows.end(), more.begin(), more.end());
    }
    return windows;
}
}  // namespace AppWindows

}  // namespace gridmoor
