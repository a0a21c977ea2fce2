/*
 * Tells a Wayland session by WAYLAND_DISPLAY first, then XDG_SESSION_TYPE, and picks Qt's platform
 * list from that.
 */
#include "session.h"

#include <QtGlobal>

namespace ombrix::platform {

bool isWaylandSession(const std::function<QByteArray(const char *)> &env)
{
    if (!env("WAYLAND_DISPLAY").isEmpty())
        return true;
    // Case and surrounding blanks do not matter, so " Wayland" counts too.
    return env("XDG_SESSION_TYPE").trimmed().toLower() == "wayland";
}

bool isWaylandSession()
{
    return isWaylandSession([](const char *name) { return qgetenv(name); });
}

void preferNativeWaylandPlatform()
{
#ifndef Q_OS_WIN
    if (isWaylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
#endif
}

} // namespace ombrix::platform
