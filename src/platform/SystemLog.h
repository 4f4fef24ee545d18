// The log every backend writes to: syslog under the ident "Gridmoor", and standard error.
#pragma once

#include <string>

namespace gridmoor {

// Writes one line that WindowSystem::log has already made safe.
void writeSystemLog(const std::string& line);

}  // namespace gridmoor
