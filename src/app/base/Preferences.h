// The few small preferences kept outside the JSON files, in QSettings
// ($XDG_CONFIG_HOME/Gridmoor/Gridmoor.conf).
#pragma once

#include <string>

namespace gridmoor::Preferences {

// The maker's web site, such as "https://example.org" (no trailing slash); empty when none is
// configured, which is the build's default unless GRIDMOOR_SITE_URL was given to CMake.
std::string site();
void setSite(const std::string& url);

}  // namespace gridmoor::Preferences
