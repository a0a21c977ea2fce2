/*
 * Works out from environment variables whether the session is Wayland and which Qt platform and
 * render loop to request; the functions taking `env` only compute an answer.
 */
#include "session.h"

#include <QtGlobal>

namespace ombrix::platform {

bool isWaylandSession(const std::function<QByteArray(const char *)> &env)
{
    // A set WAYLAND_DISPLAY decides alone, even when XDG_SESSION_TYPE says something else.
    if (!env("WAYLAND_DISPLAY").isEmpty())
        return true;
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

QByteArray renderLoopFor(bool windows, const std::function<QByteArray(const char *)> &env)
{
    if (!windows || !env("QSG_RENDER_LOOP").isEmpty())
        return {};
    // Trimmed and lower-cased first, so "OpenGL" matches too.
    return env("QSG_RHI_BACKEND").trimmed().toLower() == "opengl" ? QByteArray("basic") : QByteArray();
}

void chooseRenderLoop()
{
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const QByteArray loop = renderLoopFor(windows, [](const char *name) { return qgetenv(name); });
    if (!loop.isEmpty())
        qputenv("QSG_RENDER_LOOP", loop);
}

} // namespace ombrix::platform
