// The name the user knows an application by, from its bundle identifier.
#pragma once

#include <string>

namespace gridmoor::AppNames {

// The running application's own name, else the installed application's display name, else the
// identifier itself.
std::string name(const std::string& bundleId);

}  // namespace gridmoor::AppNames
