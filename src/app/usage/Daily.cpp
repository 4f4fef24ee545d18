// Scheduling the daily news fetch and usage report on the injected clock.
#include "app/usage/Daily.h"

#include <optional>

#include "app/base/Preferences.h"
#include "app/news/News.h"
#include "app/usage/UsageSender.h"
#include "platform/Platform.h"

namespace gridmoor::Daily {
namespace {

constexpr double firstRunSeconds = 60;
constexpr double daySeconds = 86'400;

std::optional<Clock::TimerId> first;
std::optional<Clock::TimerId> daily;

}  // namespace

void start() {
    startWith([] {
        // The menu shows it too; the log keeps when it stopped a run.
        if (const auto problem = Preferences::siteProblem())
            Platform::ws().log("Gridmoor: " + *problem);
        News::fetch();
        UsageSender::run();
    });
}

void startWith(std::function<void()> work) {
    reset();
    Clock& clock = Platform::clock();
    first = clock.after(firstRunSeconds, work);
    daily = clock.every(daySeconds, std::move(work));
}

void reset() {
    if (!first && !daily) return;
    // The clock installed now is the one the timers were made on: every fixture resets before
    // it installs another.
    Clock& clock = Platform::clock();
    if (first) clock.cancel(*first);
    if (daily) clock.cancel(*daily);
    first.reset();
    daily.reset();
}

}  // namespace gridmoor::Daily
