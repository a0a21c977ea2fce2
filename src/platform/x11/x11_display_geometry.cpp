#include "x11/x11_display_geometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace ombrix::platform {

namespace {

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The server's monitors by name, in its own pixels (RandR 1.5 monitors are
// also what Qt builds its screens from).
std::map<std::string, NativeRect> randrMonitors(xcb_connection_t *c)
{
    std::map<std::string, NativeRect> out;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return out;
    auto *version = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    const bool monitors = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    if (!monitors)
        return out;
    auto *reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, rootOf(c), 1), nullptr);
    if (!reply)
        return out;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t *m = it.data;
        auto *name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m->name), nullptr);
        if (!name)
            continue;
        const std::string text(xcb_get_atom_name_name(name), std::size_t(xcb_get_atom_name_name_length(name)));
        std::free(name);
        out[text] = NativeRect{m->x, m->y, m->width, m->height};
    }
    std::free(reply);
    return out;
}

} // namespace

ScreenPoint X11DisplayGeometry::cursorPosition()
{
    const QPoint p = QCursor::pos();
    return {double(p.x()), double(p.y())};
}

std::optional<ScreenPoint> X11DisplayGeometry::nativeCursorPosition()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return std::nullopt;
    auto *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootOf(c)), nullptr);
    if (!reply)
        return std::nullopt;
    const ScreenPoint p{double(reply->root_x), double(reply->root_y)};
    std::free(reply);
    return p;
}

std::vector<DisplayInfo> X11DisplayGeometry::displays()
{
    std::vector<DisplayInfo> out;
    const auto screens = QGuiApplication::screens();
    xcb_connection_t *c = qtConnection();
    const std::map<std::string, NativeRect> monitors = c ? randrMonitors(c) : std::map<std::string, NativeRect>{};
    // The primary screen first, like the system's own list.
    QScreen *primary = QGuiApplication::primaryScreen();
    auto add = [&](QScreen *s) {
        const QRect full = s->geometry();
        DisplayInfo d;
        d.width = full.width();
        d.height = full.height();
        // The capture places the full display size at this origin, so it is
        // the display's own corner: a panel along the top or left edge (which
        // moves the work area) must not shift the captured rectangle.
        d.visibleOrigin = ScreenPoint{double(full.x()), double(full.y())};
        d.pixelRatio = s->devicePixelRatio();
        if (auto m = monitors.find(s->name().toStdString()); m != monitors.end()) {
            d.nativeRect = m->second;
        } else if (c && screens.size() == 1) {
            // One plain X screen: the root window is the display.
            const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            d.nativeRect = NativeRect{0, 0, root->width_in_pixels, root->height_in_pixels};
        } else if (c) {
            // A screen without a RandR monitor of its name: Qt scales the
            // desktop from its origin.
            const double r = s->devicePixelRatio();
            const QRect virt = s->virtualGeometry();
            auto native = [&](double v, double origin) { return int(std::lround(origin + (v - origin) * r)); };
            const int x0 = native(full.x(), virt.x()), y0 = native(full.y(), virt.y());
            d.nativeRect = NativeRect{x0, y0, native(full.x() + full.width(), virt.x()) - x0,
                                      native(full.y() + full.height(), virt.y()) - y0};
        }
        out.push_back(d);
    };
    if (primary)
        add(primary);
    for (QScreen *s : screens)
        if (s != primary)
            add(s);
    return out;
}

} // namespace ombrix::platform
