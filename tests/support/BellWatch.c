/* Watching the X server's bell from tests; in C because xkb.h does not compile as C++. */
#include "support/BellWatch.h"

#include <stdlib.h>
#include <xcb/xkb.h>

int gridmoorWatchBell(xcb_connection_t* c) {
    xcb_xkb_use_extension_reply_t* use =
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), NULL);
    if (use == NULL) return -1;
    const int supported = use->supported;
    free(use);
    if (!supported) return -1;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, NULL);
    /* A round trip, so that the selection is in force before any other client rings. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return xcb_get_extension_data(c, &xcb_xkb_id)->first_event;
}

int gridmoorIsBell(const xcb_generic_event_t* event, int xkbEventBase) {
    return (event->response_type & 0x7f) == xkbEventBase && event->pad0 == XCB_XKB_BELL_NOTIFY;
}
