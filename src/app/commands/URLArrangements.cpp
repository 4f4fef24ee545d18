// Saving and restoring arrangements by name from URLs.
#include "app/commands/URLArrangements.h"

#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/targets/FrontTracker.h"

namespace gridmoor::URLArrangements {

// Both commands work out their scope from the front application at the moment they run. Saving
// captures that scope and upserts the result, while restoring looks for the name among the
// arrangements the scope has for the current displays. Bad input leaves as an ActionError for the
// caller to report.
Report save(const std::optional<std::string>& name) {
    if (!name || name->empty()) throw ActionError::invalid("save needs &name=");
    const Scope scope = Scope::of(FrontTracker::shared().front());
    const Arrangement a = SaveRestore::capture(scope, *name);
    ArrangementStore::upsert(a);
    return Report::make("Saved \"" + *name + "\": " + std::to_string(a.windows.size()) +
                        " windows");
}

Report restore(const std::string& name) {
    const Scope scope = Scope::of(FrontTracker::shared().front());
    for (const Arrangement& a : ArrangementStore::forScope(scope.id, DisplayKey::current())) {
        if (a.name == name) return SaveRestore::restore(a, scope);
    }
    // Also reached when the name exists only for another display set, since the search covers just
    // the current one.
    throw ActionError::noArrangement("\"" + name + "\" for " + scope.name + " on these displays");
}

}  // namespace gridmoor::URLArrangements
