// The settings entries that name an arrangement (its default and its hotkey), kept in step with
// renames and deletions.
#pragma once

#include <optional>
#include <string>

#include "app/arrangements/Arrangement.h"

namespace gridmoor {

namespace ArrangementKeys {
// After `a` was renamed (to `newName`) or deleted (no new name), carries its default entry and,
// when no arrangement of its scope keeps the old name, its hotkey over, or drops them.
void moved(const Arrangement& a, const std::optional<std::string>& newName);
}  // namespace ArrangementKeys

}  // namespace gridmoor
