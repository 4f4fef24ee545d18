// Automatic and on-demand restore of default arrangements.
#include "app/restore/AutoRestore.h"

#include <set>

#include "app/actions/LayoutActions.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/FrontTracker.h"
#include "platform/Platform.h"

namespace gridmoor::AutoRestore {

// Restores default arrangements after a display change, after an application launch or on request.
// The two callbacks registered here go through later, which reads the switch and the delay and
// puts the work on the clock. The work ends in run, directly for a launched application or scope
// by scope through allApps, and run hands restoreDefault to LayoutActions. The launched
// application is captured by copy, because the work runs after the callback has returned.
void start() {
    WindowSystem& ws = Platform::ws();
    ws.onScreensChanged([] { later(&Settings::restoreOnDisplayChange, allApps); });
    ws.onAppLaunched([](const RunningApp& app) {
        later(&Settings::restoreOnAppLaunch, [app] { run(app, true); });
    });
}

void later(bool Settings::*enabled, std::function<void()> work) {
    // When the store holds something other than Settings this is null, and no work is scheduled.
    const auto* settings = std::get_if<Settings>(&SettingsStore::current());
    if (settings == nullptr || !(settings->*enabled)) return;
    Platform::clock().after(settings->restoreDelaySeconds, std::move(work));
}

void allApps() {
    std::set<std::string> handled;
    for (const RunningApp& app : Platform::ws().runningApps()) {
        if (app.policy != ActivationPolicy::regular) continue;
        std::string scopeId;
        try {
            scopeId = Scope::of(app).id;
        } catch (const std::exception&) {
            // One application without a usable scope must not keep the others from being restored.
            continue;
        }
        // Two running applications of one scope give the same id; insert then reports false and
        // the second is skipped.
        if (!handled.insert(scopeId).second) continue;
        run(app, true);
    }
}

std::optional<Report> restoreDefault(const std::optional<RunningApp>& given, bool quiet) {
    const RunningApp app = FrontTracker::shared().front(given);
    const Scope scope = Scope::of(app);
    const std::string display = DisplayKey::current();
    const std::vector<Arrangement> candidates = ArrangementStore::forScope(scope.id, display);
    const Settings settings = SettingsStore::read();
    if (auto entry = settings.defaults.find(scope.id + "|" + display);
        entry != settings.defaults.end()) {
        // The default is stored as a name. If no arrangement of this scope and display key bears
        // it any longer, the search ends as if no default were set: nothing when quiet, an error
        // otherwise.
        for (const Arrangement& a : candidates) {
            if (a.name == entry->second) return SaveRestore::restore(a, scope);
        }
    }
    if (quiet) return std::nullopt;
    throw ActionError::noArrangement("set as default for " + scope.name + " on these displays");
}

void run(const std::optional<RunningApp>& app, bool quiet) {
    LayoutActions::run("Restore Default", {.quiet = quiet},
                       [&] { return restoreDefault(app, quiet); });
}

}  // namespace gridmoor::AutoRestore
