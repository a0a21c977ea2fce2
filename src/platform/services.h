#pragma once

namespace ombrix::platform {

class WindowService;
class HotkeyService;

// The platform services in use by this process. main installs the real ones,
// tests install fakes; nothing owns them through this registry.
struct Services {
    static WindowService *window();
    static HotkeyService *hotkeys();
    static void setWindow(WindowService *service);
    static void setHotkeys(HotkeyService *service);
};

} // namespace ombrix::platform
