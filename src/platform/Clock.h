// Time and timers as the logic sees them, so tests can step animations and delays.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace gridmoor {

class Clock {
  public:
    using TimerId = std::uint64_t;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Wall-clock time, for report dates and saved arrangements.
    virtual WallTime now() = 0;
    // Monotonic seconds since an arbitrary start, for measuring intervals.
    virtual double uptime() = 0;
    // Calls `fn` once, `seconds` from now, on the main thread. Never calls it from inside this
    // call.
    virtual TimerId after(double seconds, std::function<void()> fn) = 0;
    // Calls `fn` every `seconds` until cancelled.
    virtual TimerId every(double seconds, std::function<void()> fn) = 0;
    // Stops a timer; unknown or finished timers are ignored.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace gridmoor
