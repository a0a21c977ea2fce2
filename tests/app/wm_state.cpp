// Asks the window manager to maximise a window, make it full screen or put it
// back, as its title bar or keyboard shortcuts would (an EWMH _NET_WM_STATE
// request to the root window).
//
// usage: wm_state WINDOW-ID maximize|maximize-vert|maximize-horz|fullscreen|normal
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Waits for the server's reply, so every call costs a round trip. The 0 asks the server to create
// the name if it does not exist yet. A failed request gives a null reply, which becomes
// XCB_ATOM_NONE; the reply is malloc'ed and belongs to the caller, hence the free.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

// One message carries one action for one or two properties. Adding one state and removing another
// therefore takes two calls.
void request(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, std::uint32_t action, const char *first,
             const char *second)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "_NET_WM_STATE");
    ev.data.data32[0] = action; // 0 remove, 1 add
    ev.data.data32[1] = atom(c, first);
    // 0 in this slot means there is no second property to change.
    ev.data.data32[2] = second ? atom(c, second) : 0;
    ev.data.data32[3] = 2; // a pager or tool acting for the user
    // The event goes to the root window with this mask because that is where the window manager
    // listens; the window to change travels in ev.window.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wm_state WINDOW-ID maximize|maximize-vert|maximize-horz|fullscreen|normal\n");
        return 2;
    }
    // Base 0 takes hex as well as decimal, so 0x1e and 30 name the same window.
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const std::string what = argv[2];
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "wm_state: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Screens can only be stepped through in order: display :0.1 gives screenNumber 1, so one
    // step.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const char *vert = "_NET_WM_STATE_MAXIMIZED_VERT";
    const char *horz = "_NET_WM_STATE_MAXIMIZED_HORZ";
    const char *full = "_NET_WM_STATE_FULLSCREEN";
    if (what == "maximize") {
        request(c, root, window, 0, full, nullptr);
        request(c, root, window, 1, vert, horz);
    } else if (what == "maximize-vert" || what == "maximize-horz") {
        request(c, root, window, 0, full, nullptr);
        // Drops the other axis, so a fully maximised window ends up maximised along one axis only.
        request(c, root, window, 0, what == "maximize-vert" ? horz : vert, nullptr);
        request(c, root, window, 1, what == "maximize-vert" ? vert : horz, nullptr);
    } else if (what == "fullscreen") {
        request(c, root, window, 1, full, nullptr);
    } else if (what == "normal") {
        request(c, root, window, 0, full, nullptr);
        request(c, root, window, 0, vert, horz);
    } else {
        std::fprintf(stderr, "wm_state: unknown state %s\n", what.c_str());
        return 2;
    }
    // The last event is still in xcb's output buffer here and must be written out before the
    // connection closes.
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}
