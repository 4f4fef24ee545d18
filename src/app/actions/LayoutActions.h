// The runner every action goes through, turning its outcome or its error into a posted report.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/base/Report.h"
#include "platform/WindowSystem.h"

namespace gridmoor::LayoutActions {

using Body = std::function<std::optional<Report>()>;

struct RunOptions {
    // Started by Gridmoor itself rather than the user: never beeps, counted as "<name> auto".
    bool quiet = false;
    // Counted in the usage counts (with the user's consent).
    bool counted = true;
};

// Runs `body` under `name`. A thrown error becomes "<name> failed"; a returned report is
// posted; nothing returned means nothing to report.
void run(const std::string& name, RunOptions options, const Body& body);

// Fit Windows: tiles the scope's windows on the focused window's screen, through the runner.
void fit(const std::optional<RunningApp>& app = std::nullopt);
// Overlap Windows: cascades them in reading order, through the runner.
void cascade(const std::optional<RunningApp>& app = std::nullopt);

}  // namespace gridmoor::LayoutActions
