// The Win32 window layer under Wine, on a real top-level window of the X
// display: start and minimum size, the 14 : 9 lock while the user drags an
// edge (WM_SIZING), the taskbar and top-most flags, and the bounds the
// capture restores. Sizes and places are the client area's, as on X11: the
// canvas fills the client area, whatever frame the system draws around it.
#include "platform/win32/window_win32.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "win32_pump.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

using ombrix::platform::win32::Rect;
using ombrix::platform::win32::Window;

namespace {

// Width over height, about 1.5556: under the lock, height is width divided by this and width is
// height times it.
constexpr double kAspect = 1400.0 / 900.0;


LONG_PTR exStyle(HWND h) { return GetWindowLongPtrW(h, GWL_EXSTYLE); }
LONG_PTR style(HWND h) { return GetWindowLongPtrW(h, GWL_STYLE); }

// One drag step: the edge code goes in as WM_SIZING's wParam, `in` is the proposed window
// rectangle and `out` what the lock should make of it.
struct SizingCase {
    const char *name;
    WPARAM edge;
    RECT in;
    RECT out;
};

// RECT has no operator==, so the four sides are compared by hand. The reported line is the one in
// this helper, whichever call failed, so the name has to identify the case.
void checkRect(const char *name, const RECT &got, const RECT &want)
{
    const bool same = got.left == want.left && got.top == want.top && got.right == want.right
        && got.bottom == want.bottom;
    winecheck::report(same, name, __FILE__, __LINE__,
                      "got " + winecheck::str(got.left) + "," + winecheck::str(got.top) + "," +
                          winecheck::str(got.right) + "," + winecheck::str(got.bottom));
}

// Compares the doubles exactly, which suits the whole pixel values used here.
void checkBounds(const char *name, const Rect &got, double x, double y, double w, double h)
{
    const bool same = got.x == x && got.y == y && got.width == w && got.height == h;
    winecheck::report(same, name, __FILE__, __LINE__,
                      "got " + std::to_string(got.x) + "," + std::to_string(got.y) + " " +
                          std::to_string(got.width) + "x" + std::to_string(got.height));
}

// The client area on the screen, as the system reports it (not the layer).
RECT clientOnScreen(HWND h)
{
    RECT c{};
    GetClientRect(h, &c);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    return RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
}

void checkClient(const char *name, HWND h, LONG x, LONG y, LONG w, LONG hgt)
{
    const RECT c = clientOnScreen(h);
    const bool same = c.left == x && c.top == y && c.right - c.left == w && c.bottom - c.top == hgt;
    winecheck::report(same, name, __FILE__, __LINE__,
                      "client " + winecheck::str(c.left) + "," + winecheck::str(c.top) + " " +
                          winecheck::str(c.right - c.left) + "x" + winecheck::str(c.bottom - c.top));
}

void checkClientSize(const char *name, HWND h, LONG w, LONG hgt)
{
    const RECT c = clientOnScreen(h);
    checkClient(name, h, c.left, c.top, w, hgt);
}

// The frame around the client area: left, top, right, bottom widths.
RECT frameOf(HWND h)
{
    RECT outer{};
    GetWindowRect(h, &outer);
    const RECT c = clientOnScreen(h);
    return RECT{c.left - outer.left, c.top - outer.top, outer.right - c.right, outer.bottom - c.bottom};
}

// A client rectangle grown by the frame: what WM_SIZING carries.
RECT outerOf(const RECT &client, const RECT &f)
{
    return RECT{client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

} // namespace

int wmain()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OmbrixWindowLayer";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, L"window layer", WS_OVERLAPPEDWINDOW, 50, 50,
                                400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    CHECK(hwnd != nullptr);
    Window w(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    ombrix::test::pumpMessages(300);

    // A framed window: the frame has width on every side but the top's is the
    // caption, so a size of the whole window would lose the canvas's bottom.
    const RECT frame = frameOf(hwnd);
    CHECK(frame.top > frame.bottom);
    CHECK(frame.left > 0 || frame.right > 0);

    // Start size, then the minimum: a smaller window grows to it.
    w.setSize(900, 580);
    ombrix::test::pumpMessages(200);
    checkClientSize("start size: client area", hwnd, 900, 580);
    checkBounds("start size", w.bounds(), w.bounds().x, w.bounds().y, 900, 580);
    w.setSize(500, 300);
    w.setMinimumSize(700, 450);
    ombrix::test::pumpMessages(200);
    checkClientSize("grown to the minimum: client area", hwnd, 700, 450);
    checkBounds("grown to the minimum", w.bounds(), w.bounds().x, w.bounds().y, 700, 450);
    MINMAXINFO mmi{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    CHECK_EQ(mmi.ptMinTrackSize.x, 700 + frame.left + frame.right);
    CHECK_EQ(mmi.ptMinTrackSize.y, 450 + frame.top + frame.bottom);

    // Centred on the work area as a whole window, frame included.
    w.center();
    ombrix::test::pumpMessages(200);
    {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
        RECT outer{};
        GetWindowRect(hwnd, &outer);
        const LONG left = outer.left - mi.rcWork.left, right = mi.rcWork.right - outer.right;
        const LONG top = outer.top - mi.rcWork.top, bottom = mi.rcWork.bottom - outer.bottom;
        winecheck::report(std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1, "centred", __FILE__,
                          __LINE__, "margins " + winecheck::str(left) + "," + winecheck::str(top) + "," +
                                       winecheck::str(right) + "," + winecheck::str(bottom));
    }

    // No lock yet: a drag is left as it is.
    RECT free{0, 0, 1000, 500};
    CHECK(!SendMessageW(hwnd, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&free)));
    checkRect("no lock: unchanged", free, RECT{0, 0, 1000, 500});

    // The lock holds the client area at the ratio; the drag's rectangle is
    // the whole window's.
    w.setAspectRatio(kAspect);
    const SizingCase cases[] = {
        {"right edge sets the height", WMSZ_RIGHT, {10, 20, 1010, 500}, {10, 20, 1010, 20 + 643}},
        {"left edge sets the height", WMSZ_LEFT, {10, 20, 710, 900}, {10, 20, 710, 20 + 450}},
        {"bottom edge sets the width", WMSZ_BOTTOM, {0, 0, 300, 900}, {0, 0, 1400, 900}},
        {"top edge sets the width", WMSZ_TOP, {5, 100, 905, 550}, {5, 100, 5 + 700, 550}},
        {"top-left corner moves the top", WMSZ_TOPLEFT, {100, 0, 1500, 300}, {100, 300 - 900, 1500, 300}},
        {"top-right corner moves the top", WMSZ_TOPRIGHT, {0, 50, 1400, 1000}, {0, 1000 - 900, 1400, 1000}},
        {"bottom-right corner sets the bottom", WMSZ_BOTTOMRIGHT, {0, 0, 1400, 10}, {0, 0, 1400, 900}},
        {"bottom-left corner sets the bottom", WMSZ_BOTTOMLEFT, {0, 0, 700, 10}, {0, 0, 700, 450}},
    };
    for (const SizingCase &c : cases) {
        RECT r = outerOf(c.in, frame);
        CHECK(SendMessageW(hwnd, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&r)) == TRUE);
        checkRect(c.name, r, outerOf(c.out, frame));
    }
    w.setAspectRatio(0);
    RECT unlocked{0, 0, 1000, 500};
    SendMessageW(hwnd, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&unlocked));
    checkRect("lock removed: unchanged", unlocked, RECT{0, 0, 1000, 500});
    bool threw = false;
    try {
        w.setAspectRatio(-1);
    } catch (const std::invalid_argument &) {
        threw = true;
    }
    CHECK(threw);

    // Skip-taskbar: a tool window without the app-window bit, and back; the
    // window stays visible across the change.
    w.setSkipTaskbar(true);
    ombrix::test::pumpMessages(100);
    CHECK(exStyle(hwnd) & WS_EX_TOOLWINDOW);
    CHECK(!(exStyle(hwnd) & WS_EX_APPWINDOW));
    CHECK(IsWindowVisible(hwnd));
    w.setSkipTaskbar(false);
    ombrix::test::pumpMessages(100);
    CHECK(!(exStyle(hwnd) & WS_EX_TOOLWINDOW));
    CHECK(exStyle(hwnd) & WS_EX_APPWINDOW);
    CHECK(IsWindowVisible(hwnd));

    w.setAlwaysOnTop(true);
    CHECK(exStyle(hwnd) & WS_EX_TOPMOST);
    w.setAlwaysOnTop(false);
    CHECK(!(exStyle(hwnd) & WS_EX_TOPMOST));

    // The overlay window and back, as a capture does it.
    w.setTitleBarStyle(true, false);
    CHECK(!(style(hwnd) & WS_CAPTION));
    w.setResizable(false);
    w.setMaximizable(false);
    w.setMinimizable(false);
    CHECK(!w.isResizable());
    CHECK(!w.isMaximizable());
    CHECK(!w.isMinimizable());
    w.setBounds({0, 0, 640, 480});
    ombrix::test::pumpMessages(200);
    checkBounds("overlay bounds", w.bounds(), 0, 0, 640, 480);
    checkClient("overlay: client area", hwnd, 0, 0, 640, 480);

    w.setTitleBarStyle(false, true);
    CHECK((style(hwnd) & WS_CAPTION) == WS_CAPTION);
    CHECK(style(hwnd) & WS_SYSMENU);
    w.setResizable(true);
    w.setMaximizable(true);
    w.setMinimizable(true);
    CHECK(w.isResizable());
    CHECK(w.isMaximizable());
    CHECK(w.isMinimizable());
    w.setBounds({80, 80, 900, 580});
    ombrix::test::pumpMessages(300);
    checkBounds("restored bounds", w.bounds(), 80, 80, 900, 580);
    checkClient("restored: client area", hwnd, 80, 80, 900, 580);

    // Full screen and back keeps the bounds; so does minimise and restore.
    w.setFullScreen(true);
    ombrix::test::pumpMessages(200);
    CHECK(w.isFullScreen());
    CHECK(!(style(hwnd) & WS_CAPTION));
    w.setFullScreen(false);
    ombrix::test::pumpMessages(200);
    CHECK(!w.isFullScreen());
    CHECK((style(hwnd) & WS_CAPTION) == WS_CAPTION);
    checkBounds("after full screen", w.bounds(), 80, 80, 900, 580);
    checkClient("after full screen: client area", hwnd, 80, 80, 900, 580);

    ShowWindow(hwnd, SW_MINIMIZE);
    ombrix::test::pumpMessages(300);
    CHECK(w.isMinimized());
    w.restore();
    ombrix::test::pumpMessages(300);
    CHECK(!w.isMinimized());
    checkBounds("after minimise and restore", w.bounds(), 80, 80, 900, 580);
    checkClient("after minimise and restore: client area", hwnd, 80, 80, 900, 580);

    w.setTitle("Ombrix Toolbox \xE2\x80\x94 \xE6\x88\xAA\xE5\x9B\xBE");
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    CHECK(std::wstring(title) == L"Ombrix Toolbox \u2014 \u622A\u56FE");

    DestroyWindow(hwnd);
    return winecheck::finish("window layer");
}
