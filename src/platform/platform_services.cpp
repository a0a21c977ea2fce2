#include "platform_services.h"

#include "capture_service.h"
#include "desktop_picture.h"
#include "device_capture_service.h"
#include "portal_capture_service.h"
#include "desktop_setup_service.h"
#include "display_geometry.h"
#include "hotkey_service.h"
#include "screen_device.h"
#include "window_service.h"

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif
#include <QGuiApplication>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "win32/screen_device_win32.h"
#include "win32/win32_display_geometry.h"
#include "win32/win32_hotkey_filter.h"
#include "win32/win32_window_service.h"
#else
#include "portal/portal_hotkey_service.h"
#include "portal/portal_screenshot.h"
#include "session.h"
#include "wayland/kwin_screenshot2.h"
#include "wayland/wayland_window_service.h"
#include "wayland/wlr_screencopy.h"
#include "x11/screen_device_x11.h"
#include "x11/x11_display_geometry.h"
#include "x11/x11_hotkey_service.h"
#include "x11/x11_window_service.h"
#endif

namespace ombrix::platform {

namespace {

#ifdef Q_OS_WIN
constexpr auto kNativePlatform = "windows";
#else
constexpr auto kNativePlatform = "xcb";
#endif

// The comparison is exact, so a longer name such as "wayland-egl" counts as unsupported.
bool isNative(const QString &platformName)
{
#ifndef Q_OS_WIN
    // Drawn natively on Wayland; the screen copy and the hotkey then come
    // through the desktop portals.
    if (platformName == QLatin1String("wayland"))
        return true;
#endif
    return platformName == QLatin1String(kNativePlatform);
}

#ifndef Q_OS_WIN
std::unique_ptr<HotkeyService> portalOrX11Hotkeys()
{
    // Under XWayland an X11 key grab sees only keys typed into X11 windows:
    // a Wayland session takes the portal's global shortcuts instead.
    if (isWaylandSession())
        return std::make_unique<portal::PortalHotkeyService>(QDBusConnection::sessionBus());
    return std::make_unique<X11HotkeyService>();
}
#endif

} // namespace

QString unsupportedPlatformReason(const QString &platformName)
{
    if (isNative(platformName))
        return {};
    // Gives the message something readable to quote when Qt reported no name.
    const QString name = platformName.isEmpty() ? QStringLiteral("(none)") : platformName;
#ifdef Q_OS_WIN
    return QStringLiteral("the Qt platform \"%1\" is not supported: global hotkeys and screen capture need "
                          "the Windows desktop; start without QT_QPA_PLATFORM")
        .arg(name);
#else
    return QStringLiteral("the Qt platform \"%1\" is not supported: global hotkeys and screen capture need an "
                          "X11, Wayland or Windows desktop; start with QT_QPA_PLATFORM=xcb or wayland")
        .arg(name);
#endif
}

PlatformServices createPlatformServices(const QString &platformName)
{
    const QString reason = unsupportedPlatformReason(platformName);
    if (!reason.isEmpty())
        throw std::runtime_error(reason.toStdString());
    PlatformServices s;
#ifdef Q_OS_WIN
    s.window = std::make_unique<Win32WindowService>();
    s.hotkeys = std::make_unique<Win32HotkeyFilter>();
    s.displayGeometry = std::make_unique<Win32DisplayGeometry>();
#else
    if (platformName == QLatin1String("wayland"))
        s.window = std::make_unique<WaylandWindowService>();
    else
        s.window = std::make_unique<X11WindowService>();
    s.hotkeys = portalOrX11Hotkeys();
    // Used by the X11 screen copy only; on the portal road the outputs come from Qt.
    if (platformName != QLatin1String("wayland"))
        s.displayGeometry = std::make_unique<X11DisplayGeometry>();
#endif
    s.capture = createCaptureService();
    return s;
}

// The build alone decides here; neither platform name nor session is looked at.
std::unique_ptr<screenshot::ScreenDevice> createScreenDevice()
{
#ifdef Q_OS_WIN
    return screenshot::makeGdiScreenDevice();
#else
    return std::make_unique<screenshot::X11ScreenDevice>();
#endif
}

std::unique_ptr<DisplayGeometryService> createDisplayGeometry()
{
#ifdef Q_OS_WIN
    return std::make_unique<Win32DisplayGeometry>();
#else
    return std::make_unique<X11DisplayGeometry>();
#endif
}

std::unique_ptr<HotkeyService> createHotkeyService()
{
    // An unsupported platform, such as "offscreen", yields nullptr here, where
    // createPlatformServices would throw.
    if (!isNative(QGuiApplication::platformName()))
        return nullptr;
#ifdef Q_OS_WIN
    return std::make_unique<Win32HotkeyFilter>();
#else
    return portalOrX11Hotkeys();
#endif
}

} // namespace ombrix::platform

namespace ombrix::platform {

std::unique_ptr<CaptureService> createCaptureService()
{
#ifdef Q_OS_WIN
    return std::make_unique<DeviceCaptureService>(QStringLiteral("win32-gdi"), createScreenDevice(),
                                                  createDisplayGeometry());
#else
    if (!isWaylandSession())
        return std::make_unique<DeviceCaptureService>(QStringLiteral("x11-shm"), createScreenDevice(),
                                                      createDisplayGeometry());
    std::vector<std::unique_ptr<CaptureService>> ways;
    ways.push_back(std::make_unique<KWinScreenShot2>(QDBusConnection::sessionBus()));
    ways.push_back(std::make_unique<WlrScreencopy>());
    ways.push_back(std::make_unique<PortalCaptureService>(nullptr, createDesktopPictureSource()));
    return std::make_unique<FallbackCaptureService>(std::move(ways));
#endif
}

std::unique_ptr<DesktopPictureSource> createDesktopPictureSource()
{
#ifdef Q_OS_WIN
    return nullptr;
#else
    // Asks about the session, not the Qt platform, so an xcb program under XWayland also gets the
    // portal's picture.
    if (!isWaylandSession())
        return nullptr;
    return std::make_unique<portal::PortalScreenshot>(QDBusConnection::sessionBus());
#endif
}

} // namespace ombrix::platform

#ifndef Q_OS_WIN
#include "wayland/gnome_desktop_setup.h"
#endif

namespace ombrix::platform {

std::unique_ptr<DesktopSetupService> createDesktopSetupService()
{
#ifdef Q_OS_WIN
    return nullptr;
#else
    // X11 sessions grab the hotkey themselves and copy the screen unasked.
    if (!isWaylandSession())
        return nullptr;
    return std::make_unique<GnomeDesktopSetup>();
#endif
}

} // namespace ombrix::platform
