// Waiting on the Qt event loop for a condition, with a deadline.
#pragma once

#include <chrono>
#include <functional>

namespace gridmoor::testing {

// Runs the Qt event loop of this thread until `condition` holds or `timeout` passes; true when
// it held. Needs a QCoreApplication.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace gridmoor::testing
