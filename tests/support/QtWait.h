// Waiting on the Qt event loop for a condition, with a deadline.
#pragma once

#include <chrono>
#include <functional>

namespace gridmoor::testing {

// Runs the Qt event loop of this thread until `condition` holds or `timeout` passes; true when
// it held. Needs a QCoreApplication.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Makes the process's QCoreApplication when there is none yet, and keeps it for the whole run
// (the network manager and sockets outlive single tests); it is deleted when the last test has
// run. Only for programs run by GoogleTest.
// Always true, so a fixture can call it in its first member's initializer, before any member that
// needs the event loop.
bool ensureCoreApplication();

}  // namespace gridmoor::testing
