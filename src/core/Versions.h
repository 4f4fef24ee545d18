// The one rule for ordering version strings such as "1.2" and "2.0.1", used by news and updates.
#pragma once

#include <string_view>

namespace gridmoor {

// Compares two dotted version strings: -1 when `a` is older, 0 when equal, 1 when newer.
// Pieces are split at "." with empty pieces dropped; a piece that is not a decimal integer
// counts as 0, and a missing position counts as 0, so "1.2" equals "1.2.0" and "missing" is 0.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace gridmoor
