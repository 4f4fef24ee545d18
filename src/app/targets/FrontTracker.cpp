// Tracking of the front application.
#include "app/targets/FrontTracker.h"

#include "app/base/ActionError.h"
#include "platform/Platform.h"

namespace gridmoor {

FrontTracker& FrontTracker::shared() {
    static FrontTracker tracker;
    return tracker;
}

void FrontTracker::start() {
    WindowSystem& ws = Platform::ws();
    const auto front = ws.frontmostApp();
    last = (front && front->pid != ws.ownPid()) ? front : std::nullopt;
    if (started_) return;
    started_ = true;
    ws.onAppActivated([](const RunningApp& app) {
        if (app.pid != Platform::ws().ownPid()) shared().last = app;
    });
}

RunningApp FrontTracker::front(const std::optional<RunningApp>& given) const {
    if (given) return *given;
    if (forced) return *forced;
    WindowSystem& ws = Platform::ws();
    if (auto front = ws.frontmostApp(); front && front->pid != ws.ownPid()) return *front;
    if (last) return *last;
    throw ActionError::noFrontApp();
}

void FrontTracker::reset() {
    last.reset();
    forced.reset();
    // The next start must follow the activations of whatever window system is installed then.
    started_ = false;
}

}  // namespace gridmoor
