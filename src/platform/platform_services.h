#pragma once
// The one place that picks the platform's services: X11 on an xcb session,
// Qt and the desktop portals on Wayland (the hotkey and the screen copy come
// from the portals on any Wayland session, XWayland included), Win32 on
// Windows, nothing (with the reason) anywhere else.
#include <QString>

#include <memory>

namespace ombrix::screenshot {
class ScreenDevice;
}

namespace ombrix::platform {

class WindowService;
class HotkeyService;
class DisplayGeometryService;
class DesktopPictureSource;
class CaptureService;
class DesktopSetupService;

struct PlatformServices {
    std::unique_ptr<WindowService> window;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<DisplayGeometryService> displayGeometry;
    std::unique_ptr<CaptureService> capture;
};

// Why the Qt platform `platformName` cannot run the program, or an empty
// string when it can ("xcb" or "wayland" on Linux builds, "windows" on Windows builds).
QString unsupportedPlatformReason(const QString &platformName);

// The services for the running Qt platform. Throws std::runtime_error with
// unsupportedPlatformReason() when there are none for it.
PlatformServices createPlatformServices(const QString &platformName);

// The pieces the screenshot controller builds for itself when start-up has
// installed none; they follow the same choice as createPlatformServices.
std::unique_ptr<screenshot::ScreenDevice> createScreenDevice();
std::unique_ptr<DisplayGeometryService> createDisplayGeometry();
// The capture of one display for this session, in order of speed: the X
// server's shared memory on X11, GDI on Windows; on Wayland KWin's
// ScreenShot2, then wlroots' screencopy, then the screenshot portal, the
// first one usable (see FallbackCaptureService).
std::unique_ptr<CaptureService> createCaptureService();
// The desktop portal's screenshot on a Wayland session; nullptr elsewhere.
std::unique_ptr<DesktopPictureSource> createDesktopPictureSource();
// The keybinding and screenshot answer the desktop keeps, on a Wayland
// session; nullptr elsewhere.
std::unique_ptr<DesktopSetupService> createDesktopSetupService();
// nullptr when the running Qt platform has no global hotkeys.
std::unique_ptr<HotkeyService> createHotkeyService();

} // namespace ombrix::platform
