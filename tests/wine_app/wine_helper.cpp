// The black-box test's own Windows program, run under the same Wine as the
// toolbox:
//   wine_helper pattern X Y W H SECONDS   a window whose client area (at X, Y,
//                                         W x H) shows pattern(x, y); prints
//                                         "ready" once it is painted and focused
//   wine_helper client TITLE              the client area of the top-level
//                                         window TITLE: "x y w h", or "none"
//   wine_helper lnk PATH                  the target of a shell link (.lnk)
//   wine_helper wait-gone TITLE SECONDS   exit 0 once no window is titled TITLE
// pattern(x, y) = (x & 255, y & 255, (3x + 5y) & 255): a pixel off by one in
// either direction reads differently.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "win32_pump.h"
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_width = 0, g_height = 0;
std::vector<unsigned> g_pixels;

void fillPattern()
{
    g_pixels.resize(size_t(g_width) * size_t(g_height));
    for (int y = 0; y < g_height; ++y)
        for (int x = 0; x < g_width; ++x) {
            const unsigned r = unsigned(x) & 255, g = unsigned(y) & 255, b = unsigned(3 * x + 5 * y) & 255;
            g_pixels[size_t(y) * size_t(g_width) + size_t(x)] = (r << 16) | (g << 8) | b;
        }
}

LRESULT CALLBACK patternProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = g_width;
        bi.bmiHeader.biHeight = -g_height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(g_width), DWORD(g_height), 0, 0, 0, UINT(g_height), g_pixels.data(), &bi,
                          DIB_RGB_COLORS);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}


int pattern(int x, int y, int w, int h, int seconds)
{
    g_width = w;
    g_height = h;
    fillPattern();
    WNDCLASSW wc{};
    wc.lpfnWndProc = patternProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OmbrixTestPattern";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    // A popup: no frame, so the client area is exactly where it was asked.
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, L"ombrix pattern", WS_POPUP | WS_VISIBLE, x, y, w,
                                h, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        std::printf("cannot create the window: %lu\n", GetLastError());
        return 2;
    }
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    ombrix::test::pumpMessages(300);
    std::printf("ready\n");
    std::fflush(stdout);
    const DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    while (GetTickCount() < end && IsWindow(hwnd))
        ombrix::test::pumpMessages(100);
    return 0;
}

std::string utf8(const std::wstring &w)
{
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The visible top-level window titled `title` (Qt keeps hidden helper
// windows of the same title), or null.
HWND findVisible(const wchar_t *title)
{
    struct Search {
        const wchar_t *title;
        HWND found;
    } search{title, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            // Never a message to the window: its owner may be busy starting.
            wchar_t text[256] = {};
            InternalGetWindowText(h, text, 256);
            if (IsWindowVisible(h) && std::wstring(text) == s->title) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int client(const wchar_t *title)
{
    HWND hwnd = findVisible(title);
    if (!hwnd) {
        std::printf("none\n");
        return 1;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // Enabled: a modal dialog disables its owner; hung: no message taken for 5 s.
    std::printf("%ld %ld %ld %ld window %ld %ld %ld %ld style %s%s foreground %d enabled %d hung %d\n", origin.x,
                origin.y, c.right, c.bottom, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                (style & WS_CAPTION) == WS_CAPTION ? "caption" : "popup", (style & WS_THICKFRAME) ? "+sizable" : "",
                GetForegroundWindow() == hwnd ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0, IsHungAppWindow(hwnd) ? 1 : 0);
    return 0;
}

int waitGone(const wchar_t *title, int seconds)
{
    const DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    while (GetTickCount() < end) {
        if (!findVisible(title))
            return 0;
        Sleep(100);
    }
    return 1;
}

int lnk(const wchar_t *path)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link)))) {
        std::printf("no shell link object\n");
        return 2;
    }
    IPersistFile *file = nullptr;
    int rc = 1;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        if (SUCCEEDED(file->Load(path, STGM_READ))) {
            wchar_t target[MAX_PATH] = {};
            if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0]) {
                std::printf("%s\n", utf8(target).c_str());
                rc = 0;
            }
        }
        file->Release();
    }
    link->Release();
    CoUninitialize();
    if (rc)
        std::printf("cannot read the link\n");
    return rc;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"pattern" && argc == 7)
        return pattern(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]));
    if (mode == L"client" && argc == 3)
        return client(argv[2]);
    if (mode == L"lnk" && argc == 3)
        return lnk(argv[2]);
    if (mode == L"wait-gone" && argc == 4)
        return waitGone(argv[2], _wtoi(argv[3]));
    std::printf("usage: wine_helper pattern X Y W H SECONDS | client TITLE | lnk PATH | wait-gone TITLE SECONDS\n");
    return 2;
}
