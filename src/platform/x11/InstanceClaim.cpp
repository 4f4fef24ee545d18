// Claiming the instance's selection on the X server.
#include "platform/x11/InstanceClaim.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace gridmoor::x11 {

InstanceClaim::InstanceClaim(const char* display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) return;

    const std::string name = "_GRIDMOOR_INSTANCE_U" + std::to_string(::getuid());
    const auto atomReply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atomReply) return;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screens.data->root, -1, -1, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Looking and taking under one grab: of two instances starting at once, one sees the other.
    xcb_grab_server(connection_);
    const auto owner = std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)>(
        xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atomReply->atom), nullptr),
        &std::free);
    const bool free = owner && owner->owner == XCB_WINDOW_NONE;
    if (free) xcb_set_selection_owner(connection_, window, atomReply->atom, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    if (!owner) return;
    state_ = free ? State::taken : State::heldElsewhere;
}

InstanceClaim::~InstanceClaim() {
    // Closing the connection destroys the window, and the selection goes with it.
    xcb_disconnect(connection_);
}

}  // namespace gridmoor::x11
