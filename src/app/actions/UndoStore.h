// One level of undo: the frames the windows of the last action had before it.
#pragma once

#include <vector>

#include "app/actions/Apply.h"
#include "app/ax/AXWindow.h"
#include "app/base/Report.h"

namespace gridmoor::UndoStore {

// Replaces the record with the windows' current frames and whether each is maximized;
// unreadable windows are left out.
void record(const std::vector<AXWindow>& windows);
// Puts the recorded windows back, itself recording what it moves, so undo undoes an undo.
Report undo();
const std::vector<Apply::Pair>& saved();
void reset();

}  // namespace gridmoor::UndoStore
