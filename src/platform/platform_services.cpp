#include "platform_services.h"

#include "display_geometry.h"
#include "hotkey_service.h"
#include "screen_device.h"
#include "window_service.h"

#include <QGuiApplication>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "win32/screen_device_win32.h"
#include "win32/win32_display_geometry.h"
#include "win32/win32_hotkey_filter.h"
#include "win32/win32_window_service.h"
#else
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

bool isNative(const QString &platformName) { return platformName == QLatin1String(kNativePlatform); }

} // namespace

QString unsupportedPlatformReason(const QString &platformName)
{
    if (isNative(platformName))
        return {};
    const QString name = platformName.isEmpty() ? QStringLiteral("(none)") : platformName;
#ifdef Q_OS_WIN
    return QStringLiteral("the Qt platform \"%1\" is not supported: global hotkeys and screen capture need "
                          "the Windows desktop; start without QT_QPA_PLATFORM")
        .arg(name);
#else
    return QStringLiteral("the Qt platform \"%1\" is not supported: global hotkeys and screen capture need an "
                          "X11 or Windows desktop; start with QT_QPA_PLATFORM=xcb")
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
    s.window = std::make_unique<X11WindowService>();
    s.hotkeys = std::make_unique<X11HotkeyService>();
    s.displayGeometry = std::make_unique<X11DisplayGeometry>();
#endif
    return s;
}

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
    if (!isNative(QGuiApplication::platformName()))
        return nullptr;
#ifdef Q_OS_WIN
    return std::make_unique<Win32HotkeyFilter>();
#else
    return std::make_unique<X11HotkeyService>();
#endif
}

} // namespace ombrix::platform
