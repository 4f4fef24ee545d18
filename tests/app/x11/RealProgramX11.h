// Real programs tiled under real window managers: what shows of them lands flush with the usable
// area and the gap apart, and undo and restoring an arrangement give the same frames back.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/x11/AppX11Fixture.h"

namespace gridmoor::testing {

struct RealProgram {
    std::string name;         // as the test's messages call it
    std::string executable;   // its absence skips the test
    std::string installedBy;  // what installs it, for the skip's message
    // Its command line in the session (whose home holds whatever the program keeps).
    std::function<std::vector<std::string>(const X11Session&)> command;
    // It draws client-side decorations with shadows where the manager composites.
    bool drawsShadows = false;
    std::chrono::seconds startTimeout{15};
};

struct RealProgramCase {
    std::string name;  // the test case's suffix
    WindowManager manager;
    RealProgram first, second;
};

// Parameterized by the case; each test program instantiates it with its own cases.
class RealProgramX11Test : public AppX11Test,
                           public ::testing::WithParamInterface<RealProgramCase> {
  protected:
    SessionOptions sessionOptions() const override {
        return {
            .windowManager = GetParam().manager, .width = 1440, .height = 900, .compositor = true};
    }
    // The frame as it shows: the manager's frame less the margins the client draws.
    Rect shown(xcb_window_t w);
};

std::string caseName(const ::testing::TestParamInfo<RealProgramCase>& info);
// Names a case in test listings rather than dumping its bytes.
void PrintTo(const RealProgramCase& c, std::ostream* out);

}  // namespace gridmoor::testing
