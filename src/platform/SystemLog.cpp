// The log every backend writes to: syslog under the ident "Gridmoor", and standard error.
#include "platform/SystemLog.h"

#include <syslog.h>

#include <cstdio>

namespace gridmoor {

void writeSystemLog(const std::string& line) {
    static const bool opened = [] {
        openlog("Gridmoor", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    syslog(LOG_NOTICE, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace gridmoor
