// Nothing runs inside a prompt: a modal dialog still lets hotkey presses, command URLs and menu
// choices through the event loop, but the edits assume nothing changes while they ask. Such work
// waits while a prompt is open and then runs in the order it came.
#pragma once

#include <functional>

namespace gridmoor::ModalGate {

// Held for as long as a modal prompt is open; holds nest.
class Hold {
  public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Whether a prompt is open.
bool held();
// Runs `work` now, or, while a prompt is open, after the last one closed (from the event loop,
// once the code that asked has finished with the answer).
void runOrQueue(std::function<void()> work);
// Forgets waiting work and holds.
void reset();

}  // namespace gridmoor::ModalGate
