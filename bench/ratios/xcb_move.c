/* The reference for the ratio benchmark: moves N windows at once over xcb and waits until the
 * window manager applied every move; prints each round's time in milliseconds on its own line.
 * Usage: bench_xcb_move DISPLAY ROUNDS WINDOW... (window ids in decimal or 0x hex). */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_xcb_move DISPLAY ROUNDS WINDOW...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(argv[1], NULL);
    if (xcb_connection_has_error(c)) return 1;
    const int rounds = atoi(argv[2]);
    const int count = argc - 3;
    xcb_window_t* windows = calloc((size_t)count, sizeof *windows);
    char* pending = calloc((size_t)count, 1);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (int i = 0; i < count; ++i) {
        windows[i] = (xcb_window_t)strtoul(argv[3 + i], NULL, 0);
        xcb_change_window_attributes(c, windows[i], XCB_CW_EVENT_MASK, &mask);
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t moveResize = atom(c, "_NET_MOVERESIZE_WINDOW");
    int columns = 1;
    while (columns * columns < count)
        ++columns;
    const int width = 1900 / columns, height = 1000 / columns;
    for (int round = 0; round < rounds; ++round) {
        /* Every round differs from the last, so that every request is a real move. */
        const int shift = (round % 2) * 7;
        const double start = nowMs();
        for (int i = 0; i < count; ++i) {
            xcb_client_message_event_t e;
            memset(&e, 0, sizeof e);
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = windows[i];
            e.type = moveResize;
            /* North-west gravity, x, y, width and height given, from a pager-like source. */
            e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (0xfu << 8) | (2u << 12);
            e.data.data32[1] = (uint32_t)(10 + (i % columns) * width + shift);
            e.data.data32[2] = (uint32_t)(30 + (i / columns) * height + shift);
            e.data.data32[3] = (uint32_t)(width - 20 - shift);
            e.data.data32[4] = (uint32_t)(height - 40 - shift);
            xcb_send_event(
                c, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                (const char*)&e);
            pending[i] = 1;
        }
        xcb_flush(c);
        int left = count;
        while (left > 0) {
            struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
            if (poll(&p, 1, 500) <= 0) break; /* a manager that ignored a move */
            xcb_generic_event_t* ev;
            while ((ev = xcb_poll_for_event(c)) != NULL) {
                if ((ev->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                    const xcb_window_t w = ((xcb_configure_notify_event_t*)ev)->window;
                    for (int i = 0; i < count; ++i)
                        if (windows[i] == w && pending[i]) {
                            pending[i] = 0;
                            --left;
                        }
                }
                free(ev);
            }
        }
        printf("%.3f%s\n", nowMs() - start, left > 0 ? " missed" : "");
    }
    free(pending);
    free(windows);
    xcb_disconnect(c);
    return 0;
}
