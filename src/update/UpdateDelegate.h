// What the update controller tells its host application, and the two questions it asks it.
#pragma once

#include <QString>

#include "update/UpdateError.h"

namespace gridmoor::update {

class UpdateDelegate {
  public:
    virtual ~UpdateDelegate() = default;

    // Whether the host can remind the user of an update found by a scheduled check in a quieter
    // way of its own, instead of the controller opening its window unasked.
    virtual bool supportsGentleReminders() = 0;
    // Asked for an update found by a scheduled check when gentle reminders are supported:
    // whether the controller should open its window now. `immediateFocus` says whether one of
    // the application's own windows is active.
    virtual bool shouldShowScheduledUpdate(bool immediateFocus) = 0;
    // Before an update is shown (or not): `frameworkShows` is false when the host is to remind
    // the user of `version` itself.
    virtual void willHandleShowingUpdate(bool frameworkShows, const QString& version) = 0;
    // The user has seen the update in the controller's window.
    virtual void userDidAttend() = 0;
    // The controller is done with the update it found (installed, put off, skipped, cancelled
    // or failed).
    virtual void willEndHandling() = 0;
    // A check ended and found nothing newer. It then also ends with `noUpdateFound`.
    virtual void didNotFindUpdate() = 0;
    // A check or installation ended without an update installed.
    virtual void didAbortWithError(const UpdateError& error) = 0;
};

}  // namespace gridmoor::update
