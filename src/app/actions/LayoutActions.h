// The runner every action goes through, turning its outcome or its error into a posted report.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/actions/Report.h"
#include "platform/WindowSystem.h"

namespace gridmoor::LayoutActions {

using Body = std::function<std::optional<Report>()>;

// Runs `body` under `name`. A thrown error becomes "<name> failed"; a returned report is
// posted; nothing returned means nothing to report. Quiet runs never beep.
void run(const std::string& name, bool quiet, bool count, const Body& body);

// Fit Windows: tiles the scope's windows on the focused window's screen, through the runner.
void fit(const std::optional<RunningApp>& app = std::nullopt);
// Overlap Windows: cascades them in reading order, through the runner.
void cascade(const std::optional<RunningApp>& app = std::nullopt);

}  // namespace gridmoor::LayoutActions
