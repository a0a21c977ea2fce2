#include "x11/x11_display_geometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ombrix::platform {

ScreenPoint X11DisplayGeometry::cursorPosition()
{
    const QPoint p = QCursor::pos();
    return {double(p.x()), double(p.y())};
}

std::vector<DisplayInfo> X11DisplayGeometry::displays()
{
    std::vector<DisplayInfo> out;
    const auto screens = QGuiApplication::screens();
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
