// Preloaded into the app by wayland_latency for the wlroots portal's figure:
// the first Wayland connection of the process (Qt's window) goes through,
// later ones to the default display (the app's own for screencopy) fail, so
// the app takes the screenshot portal as it would on a compositor without
// screencopy.
#include <dlfcn.h>

struct wl_display;

extern "C" wl_display *wl_display_connect(const char *name)
{
    using Connect = wl_display *(*)(const char *);
    static Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "wl_display_connect"));
    static int calls = 0;
    if (!name && calls++ > 0)
        return nullptr;
    return real ? real(name) : nullptr;
}
