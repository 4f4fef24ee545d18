// Texts that name displays and the set of connected displays.
#pragma once

#include <string>

#include "platform/WindowSystem.h"

namespace gridmoor::DisplayKey {

// "<vendor>-<model>-<serial>@<x>,<y>,<width>x<height>" of one display.
std::string describe(const Screen& screen);
// Every display described, sorted, joined by " ; ": the same for the same set of displays
// whatever order they are listed in.
std::string current();
// The displays' names in list order, joined by " + "; only shown to the user.
std::string label();

}  // namespace gridmoor::DisplayKey
