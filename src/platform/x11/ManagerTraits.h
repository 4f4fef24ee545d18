// What Gridmoor must know of the running window manager, told apart by the name it announces.
#pragma once

#include <chrono>
#include <string_view>

namespace gridmoor::x11 {

// Every treatment one manager needs and the others do not lives here, so that the rest of the
// backend asks about a trait, never about a manager by name.
struct ManagerTraits {
    // The manager decides every window's place and size itself (a tiling manager): written
    // frames do not stay.
    bool tiles = false;
    // How long to wait for the manager to answer a frame request before taking the frame as it
    // is. Most answer within 15 ms even on a busy machine (80 ms at worst seen); the compositing
    // managers draw before they answer and took up to 190 ms. Only a request the manager
    // ignores costs the whole wait, once per batch.
    std::chrono::milliseconds answerTimeout{250};
};

// The traits of the manager that announces `name` (the _NET_WM_NAME of the window that
// _NET_SUPPORTING_WM_CHECK names): its first word, matched without regard to case. An unknown
// or empty name has none.
ManagerTraits traitsOf(std::string_view name);

}  // namespace gridmoor::x11
