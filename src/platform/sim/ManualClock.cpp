// A clock for tests, moved by hand.
#include "platform/sim/ManualClock.h"

#include <algorithm>
#include <limits>

namespace gridmoor {

// Keeps simulated time in elapsed_, which moves only while advance runs, and a map of timers keyed
// by rising ids. after and every store due times measured from elapsed_, advance runs those that
// fall due, and runUntilIdle calls advance repeatedly, each time up to the earliest due time. now
// adds elapsed_ to wallStart_.
ManualClock::ManualClock()
    : wallStart_(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9} +
                 std::chrono::minutes{30}) {}

Clock::WallTime ManualClock::now() {
    return wallStart_ +
           std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(elapsed_));
}

Clock::TimerId ManualClock::after(double seconds, std::function<void()> fn) {
    const TimerId id = nextId_++;
    timers_[id] = Timer{elapsed_ + std::max(0.0, seconds), 0.0, std::move(fn)};
    return id;
}

Clock::TimerId ManualClock::every(double seconds, std::function<void()> fn) {
    const TimerId id = nextId_++;
    // A zero interval would never let time move on.
    const double interval = std::max(seconds, 1e-6);
    timers_[id] = Timer{elapsed_ + interval, interval, std::move(fn)};
    return id;
}

void ManualClock::cancel(TimerId id) {
    timers_.erase(id);
}

void ManualClock::advance(double seconds) {
    const double end = elapsed_ + seconds;
    // Small tolerance so that 0.015 added up fifteen times still reaches a timer due at 0.225.
    constexpr double epsilon = 1e-9;
    while (true) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // The strict comparison gives a tie to the lower id, so timers due at the same moment
            // run in the order they were created.
            if (next == timers_.end() || it->second.due < next->second.due) next = it;
        }
        if (next == timers_.end() || next->second.due > end + epsilon) break;
        elapsed_ = std::max(elapsed_, next->second.due);
        // The function is copied and its timer moved on or erased before the call, because fn may
        // cancel its own timer or add new ones.
        auto fn = next->second.fn;
        if (next->second.interval > 0) {
            // Counted from the old due time, so a 0.5 s timer runs four times in advance(2).
            next->second.due += next->second.interval;
        } else {
            timers_.erase(next);
        }
        fn();
    }
    elapsed_ = std::max(elapsed_, end);
}

void ManualClock::runUntilIdle(double limit) {
    const double end = elapsed_ + limit;
    while (!timers_.empty() && elapsed_ < end) {
        double due = std::numeric_limits<double>::max();
        for (const auto& [id, t] : timers_)
            due = std::min(due, t.due);
        advance(std::max(0.0, due - elapsed_));
    }
}

}  // namespace gridmoor
