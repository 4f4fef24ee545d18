// The handlers of the built-in actions.
#include "app/commands/BuiltInRun.h"

#include "app/actions/CycleActions.h"
#include "app/actions/GatherActions.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/base/Report.h"
#include "app/restore/AutoRestore.h"

namespace gridmoor::BuiltInRun {

// Every handler from handlers() ends in this switch, so an action behaves the same whichever key
// started it.
void run(BuiltInAction action) {
    // No default branch: a new action in the table fails the build until it is handled here.
    switch (action) {
        case BuiltInAction::fit:
            LayoutActions::fit();
            return;
        case BuiltInAction::cascade:
            LayoutActions::cascade();
            return;
        case BuiltInAction::next:
            CycleActions::step(1, CycleActions::Pace::waitForReturn);
            return;
        case BuiltInAction::previous:
            CycleActions::step(-1, CycleActions::Pace::waitForReturn);
            return;
        case BuiltInAction::undo:
            // Undo hands back a report, which is posted here; it beeps only if that report lists
            // problems.
            Report::post(UndoStore::undo(), true);
            return;
        case BuiltInAction::gather:
            GatherActions::gather();
            return;
        case BuiltInAction::tidyAll:
            GatherActions::tidyAll();
            return;
        case BuiltInAction::restoreDefault:
            // No name is passed, in line with the table's rule that "restore" without one means
            // the default arrangement.
            AutoRestore::run(std::nullopt, false);
            return;
    }
}

std::map<std::string, std::function<void()>> handlers() {
    std::map<std::string, std::function<void()>> out;
    for (const BuiltInActionInfo& info : BuiltInActions::all()) {
        // The lambda keeps its own copy of the action, so it stays valid after the loop. Keys are
        // binding keys, not URL names: "tidyAll", not "tidyall".
        out[std::string(info.bindingKey)] = [action = info.action] { run(action); };
    }
    return out;
}

}  // namespace gridmoor::BuiltInRun
