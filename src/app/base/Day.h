// Day strings, "YYYY-MM-DD" in the user's time zone, shared by news expiry and usage counts.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace gridmoor::Day {

// The local calendar day of `at`.
std::string of(Clock::WallTime at);
// The local calendar day `days` days before the day of `at`. Counted in calendar days, not in
// 24-hour steps, which would land on the wrong day next to a daylight-saving change.
std::string before(Clock::WallTime at, int days);

}  // namespace gridmoor::Day
