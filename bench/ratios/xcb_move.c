/* The reference for the ratio benchmark: moves N windows at once over xcb to given frames and
 * waits until the window manager has answered every move.
 * Usage: bench_xcb_move DISPLAY ROUNDS WINDOW:X,Y,WIDTH,HEIGHT...
 * A target is the window's outer frame, decorations included, in root coordinates. With ROUNDS
 * above 0 every round first scatters the windows (not timed), then moves them to their targets
 * and prints the move's time in milliseconds on its own line: the same work a fit does after the
 * benchmark's scatter. With ROUNDS "-" it makes such a round for every line it reads, until its
 * input ends, so that a benchmark can take turns with it. With ROUNDS 0 it makes one move, prints
 * nothing, and exits, to be timed as a whole process. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

typedef struct {
    xcb_window_t window;
    int x, y, width, height;           /* the target frame */
    uint32_t left, right, top, bottom; /* the window's decorations */
} Target;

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

static void readExtents(xcb_connection_t* c, xcb_atom_t extents, Target* t) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, t->window, extents, XCB_ATOM_CARDINAL, 0, 4), NULL);
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 16) {
        const uint32_t* v = xcb_get_property_value(r);
        t->left = v[0], t->right = v[1], t->top = v[2], t->bottom = v[3];
    }
    free(r);
}

/* Asks the manager to give every window the frame at the same index, as a pager would, and waits
 * for each window's first ConfigureNotify made after the request; 0 when all answered. */
static int moveAll(xcb_connection_t* c, xcb_window_t root, xcb_atom_t moveResize,
                   const Target* targets, int (*frames)[4], int count, char* pending) {
    uint16_t sent = 0;
    for (int i = 0; i < count; ++i) {
        const Target* t = &targets[i];
        const int width = frames[i][2] - (int)(t->left + t->right);
        const int height = frames[i][3] - (int)(t->top + t->bottom);
        xcb_client_message_event_t e;
        memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = t->window;
        e.type = moveResize;
        /* North-west gravity: x and y place the frame's corner; the size is the client's. */
        e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (0xfu << 8) | (2u << 12);
        e.data.data32[1] = (uint32_t)frames[i][0];
        e.data.data32[2] = (uint32_t)frames[i][1];
        e.data.data32[3] = (uint32_t)(width > 1 ? width : 1);
        e.data.data32[4] = (uint32_t)(height > 1 ? height : 1);
        sent = (uint16_t)xcb_send_event(
                   c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&e)
                   .sequence;
        pending[i] = 1;
    }
    xcb_flush(c);
    int left = count;
    while (left > 0) {
        struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) break; /* a manager that ignored a move */
        xcb_generic_event_t* ev;
        while ((ev = xcb_poll_for_event(c)) != NULL) {
            const xcb_configure_notify_event_t* n = (const xcb_configure_notify_event_t*)ev;
            /* A late answer to an earlier move was made before the last request was read. */
            if ((ev->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
                (int16_t)(n->sequence - sent) >= 0) {
                for (int i = 0; i < count; ++i)
                    if (targets[i].window == n->window && pending[i]) {
                        pending[i] = 0;
                        --left;
                    }
            }
            free(ev);
        }
    }
    return left;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_xcb_move DISPLAY ROUNDS WINDOW:X,Y,WIDTH,HEIGHT...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(argv[1], NULL);
    if (xcb_connection_has_error(c)) return 1;
    const int onRequest = strcmp(argv[2], "-") == 0;
    const int rounds = onRequest ? 0 : atoi(argv[2]);
    const int count = argc - 3;
    Target* targets = calloc((size_t)count, sizeof *targets);
    int(*goal)[4] = calloc((size_t)count, sizeof *goal);
    int(*scattered)[4] = calloc((size_t)count, sizeof *scattered);
    char* pending = calloc((size_t)count, 1);
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t moveResize = atom(c, "_NET_MOVERESIZE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (int i = 0; i < count; ++i) {
        Target* t = &targets[i];
        unsigned long id = 0;
        if (sscanf(argv[3 + i], "%lu:%d,%d,%d,%d", &id, &t->x, &t->y, &t->width, &t->height) != 5) {
            fprintf(stderr, "bench_xcb_move: not WINDOW:X,Y,WIDTH,HEIGHT: %s\n", argv[3 + i]);
            return 2;
        }
        t->window = (xcb_window_t)id;
        xcb_change_window_attributes(c, t->window, XCB_CW_EVENT_MASK, &mask);
        readExtents(c, extents, t);
        goal[i][0] = t->x, goal[i][1] = t->y, goal[i][2] = t->width, goal[i][3] = t->height;
        /* The benchmark's own scatter: overlapping 300 by 200 frames down the screen. */
        scattered[i][0] = 30 + 50 * i, scattered[i][1] = 40 + 25 * i;
        scattered[i][2] = 300, scattered[i][3] = 200;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    int status = 0;
    if (rounds == 0 && !onRequest)
        status = moveAll(c, root, moveResize, targets, goal, count, pending) ? 1 : 0;
    char line[64];
    for (int round = 0; onRequest ? fgets(line, sizeof line, stdin) != NULL : round < rounds;
         ++round) {
        moveAll(c, root, moveResize, targets, scattered, count, pending);
        const double start = nowMs();
        const int missed = moveAll(c, root, moveResize, targets, goal, count, pending);
        printf("%.3f%s\n", nowMs() - start, missed > 0 ? " missed" : "");
        fflush(stdout);
    }
    free(pending);
    free(scattered);
    free(goal);
    free(targets);
    xcb_disconnect(c);
    return status;
}
