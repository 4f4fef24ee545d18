// The daily schedule: the news fetch and the usage report, first a minute after start-up.
#pragma once

#include <functional>

namespace gridmoor::Daily {

// 60 seconds from now runs News::fetch and then UsageSender::run, and from now on every 24 hours
// does the same, counted from this call.
void start();
// The same schedule for any work, so that its times can be checked.
void startWith(std::function<void()> work);
// Stops the schedule.
void reset();

}  // namespace gridmoor::Daily
