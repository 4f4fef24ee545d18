/* Watching the X server's bell from tests; in C because xkb.h does not compile as C++. */
#pragma once

#include <xcb/xcb.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Selects XKB bell notifications on `c`; returns the XKB event base, or -1 without XKB. */
int gridmoorWatchBell(xcb_connection_t* c);
/* Whether `event` is a bell notification, given the event base from gridmoorWatchBell. */
int gridmoorIsBell(const xcb_generic_event_t* event, int xkbEventBase);

#ifdef __cplusplus
}
#endif
