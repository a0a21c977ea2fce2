#pragma once
// Which kind of desktop session the program runs in. On a Wayland session the
// screen copy and the global hotkey come through the desktop portals, whatever
// Qt platform (native Wayland or XWayland) draws the window.
#include <QByteArray>
#include <functional>

namespace ombrix::platform {

// `env` reads one environment variable (empty when unset).
bool isWaylandSession(const std::function<QByteArray(const char *)> &env);
bool isWaylandSession();

// Before the application object exists: on a Wayland session with no
// QT_QPA_PLATFORM of the user's, draw natively on Wayland and fall back to
// XWayland when the Wayland plugin cannot start.
void preferNativeWaylandPlatform();

} // namespace ombrix::platform
