// A clock that only moves when a test advances it, firing due timers in time order.
#pragma once

#include <map>

#include "platform/Clock.h"

namespace gridmoor {

class ManualClock final : public Clock {
  public:
    // Starts at 2025-03-01T09:30:00Z.
    ManualClock();

    WallTime now() override;
    double uptime() override { return elapsed_; }
    TimerId after(double seconds, std::function<void()> fn) override;
    TimerId every(double seconds, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward, running every timer that falls due on the way, in order.
    void advance(double seconds);
    // Runs timers until none is left or `limit` seconds have passed.
    void runUntilIdle(double limit = 60.0);
    std::size_t pendingTimers() const { return timers_.size(); }
    void setWallStart(WallTime start) { wallStart_ = start; }

  private:
    struct Timer {
        double due;
        double interval;  // 0 for one-shot timers
        std::function<void()> fn;
    };

    double elapsed_ = 0;
    WallTime wallStart_;
    TimerId nextId_ = 1;
    std::map<TimerId, Timer> timers_;
};

}  // namespace gridmoor
