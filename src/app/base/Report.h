// The outcome of one action, and how it is posted: kept, logged, written for scripts, beeped.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace gridmoor {

struct Report {
    std::string title;
    std::vector<std::string> problems;
    Clock::WallTime at;

    // Stamped with the platform clock's current time.
    static Report make(std::string title, std::vector<std::string> problems = {});

    // Makes the report the last one, logs it, writes the last-report file, and beeps when
    // `beep` is set and the report has problems.
    static void post(const Report& report, bool beep);
    // Posts "<title> failed" with the error's description as the one problem, with a beep.
    static void fail(const std::string& title, const std::exception& error);
    // The last posted report, absent until the first post.
    static const std::optional<Report>& last();
    static void resetLast();
    // How many reports have been posted since the process started.
    static std::uint64_t postCount();
};

// The description of any error as reports show it.
std::string describe(const std::exception& error);

namespace ReportFile {
QString file();
// Writes the last report (or "none") with the current time; failures are logged only.
void write();
}  // namespace ReportFile

}  // namespace gridmoor
