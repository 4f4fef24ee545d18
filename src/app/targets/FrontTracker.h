// Keeps the most recently activated application other than Gridmoor itself.
#pragma once

#include <optional>

#include "platform/WindowSystem.h"

namespace gridmoor {

class FrontTracker {
  public:
    static FrontTracker& shared();

    // Takes the application in front now and follows every later activation.
    void start();

    // The most recently activated application other than this one.
    std::optional<RunningApp> last;
    // The application a URL command named; set only while that command runs.
    std::optional<RunningApp> forced;

    // The front application by the rule every action uses: the one passed in, the forced one,
    // the frontmost unless it is Gridmoor, the last one. Throws ActionError::noFrontApp.
    RunningApp front(const std::optional<RunningApp>& given = std::nullopt) const;

    // Forgets everything, and that it started.
    void reset();

  private:
    bool started_ = false;
};

}  // namespace gridmoor
