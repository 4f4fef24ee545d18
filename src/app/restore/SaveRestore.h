// Snapshots of a scope's windows, putting live windows back where a snapshot says, and the
// user actions built on them.
#pragma once

#include <string>

#include "app/arrangements/Arrangement.h"
#include "app/base/Report.h"
#include "app/targets/Scope.h"

namespace gridmoor {

namespace SaveRestore {
// An arrangement of every readable standard window of the scope, on every screen, in reading
// order. Throws ActionError.
Arrangement capture(const Scope& scope, const std::string& name);
// Moves the scope's live windows to the saved frames, matching application by application.
// Throws ActionError::noPermission.
Report restore(const Arrangement& arrangement, const Scope& scope);
}  // namespace SaveRestore

namespace ArrangementActions {
// "Save Arrangement": asks for a name and stores a new arrangement for the front application.
void saveNew();
// "Update Arrangement": captures the scope again under the same name on the current displays.
void update(const Arrangement& arrangement);
// "Restore Arrangement".
void restore(const Arrangement& arrangement);
// The body of "Restore Arrangement", for callers that run it under the runner themselves.
Report restoreBody(const Arrangement& arrangement);
}  // namespace ArrangementActions

}  // namespace gridmoor
