#include "platform/win32/win32_display_geometry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ombrix::platform {

namespace {

struct Monitor {
    RECT rect;
    double scale;
    bool primary;
};

double scaleOf(HMONITOR monitor)
{
    // GetDpiForMonitor lives in shcore; a per-monitor-aware process (Qt makes
    // itself one) gets the monitor's own DPI from it, others get 96.
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpi = [] {
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT dpiX = 0, dpiY = 0;
    if (getDpi && getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY) == S_OK && dpiX > 0)
        return dpiX / 96.0;
    return 1.0;
}

BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        auto *out = reinterpret_cast<std::vector<Monitor> *>(data);
        out->push_back({info.rcMonitor, scaleOf(monitor), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

std::vector<Monitor> monitors()
{
    std::vector<Monitor> out;
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

} // namespace

ScreenPoint Win32DisplayGeometry::cursorPosition()
{
    POINT p{};
    if (!GetCursorPos(&p))
        return {};
    for (const Monitor &m : monitors()) {
        if (PtInRect(&m.rect, p))
            return {m.rect.left + (p.x - m.rect.left) / m.scale, m.rect.top + (p.y - m.rect.top) / m.scale};
    }
    return {double(p.x), double(p.y)};
}

std::vector<DisplayInfo> Win32DisplayGeometry::displays()
{
    std::vector<DisplayInfo> out;
    const std::vector<Monitor> all = monitors();
    auto add = [&](const Monitor &m) {
        DisplayInfo d;
        d.width = (m.rect.right - m.rect.left) / m.scale;
        d.height = (m.rect.bottom - m.rect.top) / m.scale;
        // The display's own corner, not its work area's: the capture places
        // the full display size there, so a taskbar on the top or left edge
        // must not shift the captured rectangle.
        d.visibleOrigin = ScreenPoint{double(m.rect.left), double(m.rect.top)};
        out.push_back(d);
    };
    for (const Monitor &m : all)
        if (m.primary)
            add(m);
    for (const Monitor &m : all)
        if (!m.primary)
            add(m);
    return out;
}

} // namespace ombrix::platform
