// The window system and clock in force for the whole process.
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace gridmoor::Platform {
namespace {
WindowSystem* installedWs = nullptr;
Clock* installedClock = nullptr;

[[noreturn]] void notInstalled(const char* what) {
    std::fprintf(stderr, "Gridmoor: no %s installed\n", what);
    std::abort();
}
}  // namespace

void install(WindowSystem& windowSystem, Clock& clock) {
    installedWs = &windowSystem;
    installedClock = &clock;
}

WindowSystem& ws() {
    if (installedWs == nullptr) notInstalled("window system");
    return *installedWs;
}

Clock& clock() {
    if (installedClock == nullptr) notInstalled("clock");
    return *installedClock;
}

}  // namespace gridmoor::Platform
