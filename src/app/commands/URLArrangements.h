// The arrangement commands of URLs: save and restore by name for the front application.
#pragma once

#include <optional>
#include <string>

#include "app/base/Report.h"

namespace gridmoor::URLArrangements {

// The body of "Save Arrangement": saves or replaces the arrangement of that name. Throws.
Report save(const std::optional<std::string>& name);
// The body of "Restore": restores the arrangement of that name on these displays. Throws.
Report restore(const std::string& name);

}  // namespace gridmoor::URLArrangements
