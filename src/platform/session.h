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

// The Qt Quick render loop to ask for, "basic" or empty (Qt's own choice):
// with the OpenGL backend on Windows the scene is drawn on the main thread, as
// Qt 5 chose for OpenGL there. Under Wine the threaded loop deadlocked about
// one native file dialog in ten: the render thread in SwapBuffers, the dialog's
// thread waiting on the main window, the main thread waiting on the render
// thread. A render loop the user set is kept.
QByteArray renderLoopFor(bool windows, const std::function<QByteArray(const char *)> &env);

// Before the application object exists: sets QSG_RENDER_LOOP as above.
void chooseRenderLoop();

} // namespace ombrix::platform
