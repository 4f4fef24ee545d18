// The window system and clock in force for the whole process, installed once at start-up.
#pragma once

#include "platform/Clock.h"
#include "platform/WindowSystem.h"

namespace gridmoor::Platform {

// Both stay owned by the caller and must outlive every use.
void install(WindowSystem& windowSystem, Clock& clock);
WindowSystem& ws();
Clock& clock();

}  // namespace gridmoor::Platform
