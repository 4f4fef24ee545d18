// Day strings in the user's time zone.
#include "app/base/Day.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace gridmoor::Day {
namespace {

std::chrono::year_month_day localDate(Clock::WallTime at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C fields count years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2, 5.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string text(std::chrono::year_month_day date) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return out;
}

}  // namespace

std::string of(Clock::WallTime at) {
    return text(localDate(at));
}

std::string before(Clock::WallTime at, int days) {
    // As a sys_days value the local date is a plain day number without a time zone, so subtraction
    // crosses month ends and leap days: one day before 2024-03-01 gives 2024-02-29. A negative
    // count gives a later day.
    const std::chrono::sys_days day = localDate(at);
    return text(std::chrono::year_month_day{day - std::chrono::days{days}});
}

}  // namespace gridmoor::Day
