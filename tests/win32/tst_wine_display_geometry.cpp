// The Win32 display-geometry service under Wine on the test X server: the
// displays with the primary first and its own corner as origin, and the
// cursor where it was put.
#include "platform/win32/win32_display_geometry.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace ombrix::platform;

int wmain()
{
    Win32DisplayGeometry geometry;
    const std::vector<DisplayInfo> displays = geometry.displays();
    CHECK(!displays.empty());
    if (!displays.empty()) {
        // Wine reports 96 DPI, so logical units are pixels here.
        CHECK_EQ(displays.front().width, GetSystemMetrics(SM_CXSCREEN));
        CHECK_EQ(displays.front().height, GetSystemMetrics(SM_CYSCREEN));
        CHECK(displays.front().visibleOrigin.has_value());
        if (displays.front().visibleOrigin) {
            CHECK_EQ(displays.front().visibleOrigin->x, 0);
            CHECK_EQ(displays.front().visibleOrigin->y, 0);
        }
    }
    CHECK_EQ(long(displays.size()), GetSystemMetrics(SM_CMONITORS));

    const POINT spots[] = {{0, 0}, {321, 123}, {GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1}};
    for (const POINT &p : spots) {
        // The pointer moves through the X server: wait until it is there.
        SetCursorPos(p.x, p.y);
        for (int i = 0; i < 100; ++i) {
            POINT now{};
            GetCursorPos(&now);
            if (now.x == p.x && now.y == p.y)
                break;
            Sleep(20);
            SetCursorPos(p.x, p.y);
        }
        const ScreenPoint c = geometry.cursorPosition();
        CHECK_EQ(c.x, p.x);
        CHECK_EQ(c.y, p.y);
    }
    return winecheck::finish("display geometry");
}
