// One instance per user and X server, however the display is spelled or wherever its lock lies.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace gridmoor::x11 {

// Holds a selection on the X server itself, named for this user, for as long as it lives. The
// instance lock in the runtime folder keeps out instances that share the folder; this keeps out
// one started with another runtime folder, or through a display name no spelling rule can match
// (another host name of this machine), since both reach the same server.
class InstanceClaim {
  public:
    enum class State { taken, heldElsewhere, noServer };

    // Connects to `display` (nullptr for $DISPLAY) and claims the selection unless another
    // client holds it.
    explicit InstanceClaim(const char* display);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

    State state() const { return state_; }

  private:
    xcb_connection_t* connection_ = nullptr;
    State state_ = State::noServer;
};

}  // namespace gridmoor::x11
