/* Presses keys and moves and clicks the pointer the way a remote-control
 * tool does: through KWin's fake-input protocol, or on wlroots compositors
 * (sway) through a virtual pointer (keys there: wtype). Each argument is one
 * step, all sent on one connection (a virtual pointer ends with it):
 *
 *   key:F1  down:LeftCtrl  up:LeftCtrl  move:640,360  press  release  wait:100
 *   extent:1280,720   (the layout's logical size; a virtual pointer needs it)
 *
 * Keys are evdev names from the small table below or numbers; positions are
 * in the compositor's logical coordinates (fractional on KWin). KWin offers
 * its protocol only to programs allowed by a desktop entry. */
#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <wayland-client.h>

/* Turns the command line into input events on one Wayland connection. The registry callback fills
   the two pointers here during the first round trip, and main then picks the protocol: fake input
   if it was bound, otherwise a virtual pointer. Each argument is parsed, sent and confirmed by a
   round trip before the next is read, so steps take effect in order and a lost connection is
   noticed at once. The exit code is 1 for connection or protocol trouble and 2 for a step that
   cannot be carried out. */
static struct org_kde_kwin_fake_input *fake;
static struct zwlr_virtual_pointer_manager_v1 *pointers;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    /* Binding a higher version than the compositor offers is a protocol error, so an older fake
       input is left unbound and main sees it as absent. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

/* Millisecond timestamps for the virtual pointer's events: 12 s and 345678901 ns give 12345. The
   32-bit value wraps after about 49 days, so only differences between timestamps mean anything. */
static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}
/* Does nothing, but must exist: libwayland aborts when an event arrives for which the listener has
   a null entry. */
static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

/* Looks the name up in the table without regard to case, then tries it as a decimal evdev code. So
   "1" is code 1, which is Escape, and not the digit key. Text that is neither gives -1, and main
   refuses any negative result. */
static int keycode(const char *name)
{
    static const struct { const char *name; int code; } keys[] = {
        {"F1", KEY_F1}, {"Escape", KEY_ESC}, {"Return", KEY_ENTER}, {"LeftCtrl", KEY_LEFTCTRL},
        {"LeftAlt", KEY_LEFTALT}, {"LeftShift", KEY_LEFTSHIFT}, {"A", KEY_A}, {"X", KEY_X},
    };
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        if (strcasecmp(keys[i].name, name) == 0)
            return keys[i].code;
    char *end;
    const long n = strtol(name, &end, 10);
    /* The first test is needed for an empty name, where strtol also stops at the terminating NUL
       and would otherwise report code 0. */
    return *name && !*end ? (int)n : -1;
}

int main(int argc, char **argv)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake_input: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    /* Waits until the compositor has announced its globals and the callback has run; before that
       both pointers are still null. */
    wl_display_roundtrip(display);
    struct zwlr_virtual_pointer_v1 *pointer = NULL;
    unsigned extent_w = 0, extent_h = 0;
    if (fake) {
        /* Has to come before any input, since KWin ignores fake input from a client that has not
           authenticated. */
        org_kde_kwin_fake_input_authenticate(fake, "Ombrix tests", "drives the application under test");
    } else if (pointers) {
        /* The null seat leaves the choice of seat to the compositor. */
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, NULL);
    } else {
        fprintf(stderr, "fake_input: the compositor offers this program neither org_kde_kwin_fake_input 4 "
                        "nor a virtual pointer\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        /* Points behind the first colon, as in "640,360" for "move:640,360", or at an empty
           string, so the parsers below never get a null pointer. */
        const char *value = strchr(arg, ':') ? strchr(arg, ':') + 1 : "";
        double x, y;
        int code = -1;
        /* Tested before the branch that rejects steps without fake input, because extent is not in
           that branch's list. */
        if (!strncmp(arg, "extent:", 7) && sscanf(value, "%lf,%lf", &x, &y) == 2) {
            extent_w = (unsigned)x;
            extent_h = (unsigned)y;
        } else if (!fake && strncmp(arg, "move:", 5) && strcmp(arg, "press") && strcmp(arg, "release") &&
                   strncmp(arg, "wait:", 5)) {
            /* This refusal also protects the key branch below, which uses the fake input object
               without testing it. */
            fprintf(stderr, "fake_input: only pointer steps without fake input: %s\n", arg);
            return 2;
        } else if (!strncmp(arg, "key:", 4) || !strncmp(arg, "down:", 5) || !strncmp(arg, "up:", 3)) {
            if ((code = keycode(value)) < 0) {
                fprintf(stderr, "fake_input: unknown key %s\n", value);
                return 2;
            }
            /* The first letter selects the events: "key" passes both tests and sends press and
               release, "down" only the press, "up" only the release. */
            if (arg[0] != 'u')
                org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)code, WL_KEYBOARD_KEY_STATE_PRESSED);
            if (arg[0] != 'd')
                org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (!strncmp(arg, "move:", 5) && sscanf(value, "%lf,%lf", &x, &y) == 2) {
            if (fake) {
                /* Wayland's fixed-point numbers have 8 fractional bits, so positions keep steps of
                   1/256. */
                org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x),
                                                                wl_fixed_from_double(y));
            } else if (!extent_w || !extent_h) {
                fprintf(stderr, "fake_input: a virtual pointer needs extent: before move:\n");
                return 2;
            } else {
                /* The position is sent relative to the extent: 640 of 1280 is the middle of the
                   layout. Adding 0.5 rounds to the nearest whole number, so 640.5 becomes 641. */
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)(x + 0.5), (uint32_t)(y + 0.5),
                                                        extent_w, extent_h);
                /* A frame marks the end of a group of pointer events that belong together; the
                   button branch needs one too. */
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (!strcmp(arg, "press") || !strcmp(arg, "release")) {
            const uint32_t state = arg[0] == 'p' ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
            if (fake) {
                org_kde_kwin_fake_input_button(fake, BTN_LEFT, state);
            } else {
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, state);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (!strncmp(arg, "wait:", 5)) {
            const long ms = atol(value);
            /* Split because the nanosecond field must stay below one second: 1500 ms becomes 1 s
               and 500000000 ns. */
            const struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&t, NULL);
        } else {
            fprintf(stderr, "fake_input: cannot read step %s\n", arg);
            return 2;
        }
        /* Sends the buffered requests and waits until the compositor has handled them. Without it
           a wait step would pause before the earlier events had even left this process. */
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "fake_input: the compositor closed the connection\n");
            return 1;
        }
    }
    if (pointer) {
        zwlr_virtual_pointer_v1_destroy(pointer);
        /* Makes sure the destroy request is processed before the connection closes. */
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
