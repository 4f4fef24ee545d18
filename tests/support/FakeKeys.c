/* Presses keys through KWin's fake-input interface, as a keyboard would: the evdev key codes given
 * are pressed in order and released in reverse. Test-only; KWin must allow the interface. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

/* keyboard_key arrived in version 4. */
enum { keyboardVersion = 4, maxKeys = 16 };

/* Filled by the registry listener during main's first round trip. Version 0 means the interface
   was not announced, as Wayland versions start at 1; a version with a null fakeInput means it is
   too old. */
struct globals {
    struct org_kde_kwin_fake_input* fakeInput;
    uint32_t version;
};

static void announced(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    struct globals* g = data;
    /* Called once for each global the compositor offers; all but the first usable fake input are
       passed over. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || g->fakeInput != NULL)
        return;
    /* Stored before the check, so that main can tell an old interface from an absent one. */
    g->version = version;
    if (version < keyboardVersion) return;
    /* Binds at version 4 even when the compositor offers a higher one. */
    g->fakeInput =
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, keyboardVersion);
}

/* Does nothing, but has to exist: libwayland aborts when an event arrives for a null listener
   entry. */
static void withdrawn(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {announced, withdrawn};

/* An evdev key code (linux/input-event-codes.h: KEY_MAX is 0x2ff), or -1. */
static long keyCode(const char* text) {
    char* end = NULL;
    errno = 0;
    const long code = strtol(text, &end, 10);
    /* The whole argument must be a decimal number from 1 to 767: "30" passes, while "" leaves end
       at text, "30x" stops at the x, and 0 and 768 are out of range. */
    if (errno != 0 || end == text || *end != '\0' || code <= 0 || code > 0x2ff) return -1;
    return code;
}

int main(int argc, char** argv) {
    /* Exit status 2 stands for bad arguments, 1 for trouble with the display or the interface. */
    if (argc < 2 || argc - 1 > maxKeys) {
        fprintf(stderr, "usage: %s KEYCODE... (evdev codes, at most %d)\n", argv[0], maxKeys);
        return 2;
    }
    /* All codes are parsed before connecting, so one bad argument means that no key is pressed at
       all. */
    uint32_t keys[maxKeys];
    for (int i = 1; i < argc; ++i) {
        const long code = keyCode(argv[i]);
        if (code < 0) {
            fprintf(stderr, "%s: not an evdev key code: %s\n", argv[0], argv[i]);
            return 2;
        }
        keys[i - 1] = (uint32_t)code;
    }
    const int count = argc - 1;

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot connect to the Wayland display\n", argv[0]);
        return 1;
    }
    struct globals g = {NULL, 0};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &g);
    /* The listener has to be attached before this round trip, which delivers the announcements
       that fill `g`. */
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "%s: the display closed the connection\n", argv[0]);
        return 1;
    }
    if (g.fakeInput == NULL) {
        if (g.version == 0)
            fprintf(stderr, "%s: the compositor offers no org_kde_kwin_fake_input to this client\n",
                    argv[0]);
        else
            fprintf(stderr, "%s: org_kde_kwin_fake_input version %u has no keyboard (needs %d)\n",
                    argv[0], g.version, keyboardVersion);
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(g.fakeInput, "Gridmoor tests",
                                         "pressing hotkeys in a test session");
    /* Keys listed first stay held around the later ones, so modifiers go first: 29 56 30 is
       released as 30 56 29. */
    for (int i = 0; i < count; ++i)
        org_kde_kwin_fake_input_keyboard_key(g.fakeInput, keys[i], WL_KEYBOARD_KEY_STATE_PRESSED);
    for (int i = count - 1; i >= 0; --i)
        org_kde_kwin_fake_input_keyboard_key(g.fakeInput, keys[i], WL_KEYBOARD_KEY_STATE_RELEASED);
    /* The round trip returns once the compositor has handled every request before it, so the
     * keys are in when this program ends. */
    const int handled = wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(g.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    /* Checked only after the cleanup, so both outcomes release the same objects. */
    if (handled < 0) {
        fprintf(stderr, "%s: the display closed the connection\n", argv[0]);
        return 1;
    }
    return 0;
}
