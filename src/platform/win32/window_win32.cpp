#include "window_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cmath>
#include <stdexcept>

namespace ombrix::platform::win32 {

namespace {

constexpr wchar_t kSelfProp[] = L"OmbrixWindowService";

HWND hwndOf(void *p) { return static_cast<HWND>(p); }

[[noreturn]] void fail(const char *what)
{
    const DWORD code = GetLastError();
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                   sizeof buf, nullptr);
    // The system's text ends with a line end; a diagnostic line has its own.
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    throw std::runtime_error(std::string(what) + ": " + (text.empty() ? "error " + std::to_string(code) : text));
}

std::wstring widen(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    // The first call only measures, the second converts. The length is given explicitly, so n
    // counts no terminator; std::wstring adds its own.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

LRESULT CALLBACK hookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A window procedure is a plain function without an object pointer, so the property carries
    // it.
    auto *self = static_cast<Window *>(GetPropW(hwnd, kSelfProp));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    bool handled = false;
    const long long r = self->handleMessage(msg, wParam, lParam, handled);
    return LRESULT(r);
}

} // namespace

Window::Window(void *hwnd) : m_hwnd(hwnd)
{
    if (!IsWindow(hwndOf(hwnd)))
        throw std::runtime_error("not a window");
    // Set before the procedure is swapped, so hookProc finds its object from the first message on.
    SetPropW(hwndOf(hwnd), kSelfProp, this);
    m_previousProc = reinterpret_cast<void *>(
        SetWindowLongPtrW(hwndOf(hwnd), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hookProc)));
}

Window::~Window()
{
    // The procedure goes back before the property is removed, so the hook never runs without its
    // object. The icons are destroyed last, and only those loaded by setIcon.
    if (m_previousProc)
        SetWindowLongPtrW(hwndOf(m_hwnd), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    RemovePropW(hwndOf(m_hwnd), kSelfProp);
    if (m_bigIcon)
        DestroyIcon(static_cast<HICON>(m_bigIcon));
    if (m_smallIcon)
        DestroyIcon(static_cast<HICON>(m_smallIcon));
}

long long Window::handleMessage(unsigned msg, unsigned long long wParam, long long lParam, bool &handled)
{
    HWND hwnd = hwndOf(m_hwnd);
    switch (msg) {
    case WM_GETMINMAXINFO:
        // Only a resizable window keeps the minimum: Windows applies it to
        // SetWindowPos too, and the capture's overlay (not resizable) must
        // cover a display of any size exactly.
        if ((m_minWidth > 0 || m_minHeight > 0)
            && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME)) {
            // The minimum is the client area's; the track size is the whole window's.
            auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
            const double s = scale();
            const Frame f = frame();
            info->ptMinTrackSize.x = LONG(std::lround(m_minWidth * s)) + f.left + f.right;
            info->ptMinTrackSize.y = LONG(std::lround(m_minHeight * s)) + f.top + f.bottom;
            handled = true;
            return 0;
        }
        break;
    case WM_SIZING:
        if (m_aspect > 0) {
            // Keep the client area's width / height at the ratio while the
            // user drags an edge; the rectangle is the whole window's.
            auto *r = reinterpret_cast<RECT *>(lParam);
            const Frame f = frame();
            const LONG fw = f.left + f.right, fh = f.top + f.bottom;
            const LONG w = r->right - r->left - fw;
            const LONG h = r->bottom - r->top - fh;
            switch (wParam) {
            case WMSZ_LEFT:
            case WMSZ_RIGHT:
                r->bottom = r->top + LONG(std::lround(w / m_aspect)) + fh;
                break;
            case WMSZ_TOP:
            case WMSZ_BOTTOM:
                r->right = r->left + LONG(std::lround(h * m_aspect)) + fw;
                break;
            case WMSZ_TOPLEFT:
            case WMSZ_TOPRIGHT:
                r->top = r->bottom - LONG(std::lround(w / m_aspect)) - fh;
                break;
            default:
                r->bottom = r->top + LONG(std::lround(w / m_aspect)) + fh;
                break;
            }
            handled = true;
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CallWindowProcW(reinterpret_cast<WNDPROC>(m_previousProc), hwnd, msg, WPARAM(wParam), LPARAM(lParam));
}

Window::Frame Window::frame() const
{
    HWND hwnd = hwndOf(m_hwnd);
    RECT outer, client;
    if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client))
        fail("GetWindowRect");
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return {origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.right),
            outer.bottom - (origin.y + client.bottom)};
}

double Window::scale() const
{
    const UINT dpi = GetDpiForWindow(hwndOf(m_hwnd));
    // 144 DPI gives 1.5. GetDpiForWindow returns 0 for an invalid window, which counts as
    // unscaled.
    return dpi ? dpi / 96.0 : 1.0;
}

void Window::setIcon(const std::wstring &icoPath)
{
    HWND hwnd = hwndOf(m_hwnd);
    auto *big = static_cast<HICON>(LoadImageW(nullptr, icoPath.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                              GetSystemMetrics(SM_CYICON), LR_LOADFROMFILE));
    auto *small = static_cast<HICON>(LoadImageW(nullptr, icoPath.c_str(), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                LR_LOADFROMFILE));
    // Both sizes must load or neither is used; the window then keeps the icons it had.
    if (!big || !small) {
        if (big)
            DestroyIcon(big);
        if (small)
            DestroyIcon(small);
        fail("LoadImage");
    }
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(big));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(small));
    // WM_SETICON does not take ownership, so the old icons are freed here, after the window has
    // stopped using them.
    if (m_bigIcon)
        DestroyIcon(static_cast<HICON>(m_bigIcon));
    if (m_smallIcon)
        DestroyIcon(static_cast<HICON>(m_smallIcon));
    m_bigIcon = big;
    m_smallIcon = small;
}

void Window::setAspectRatio(double ratio)
{
    // The negated comparison catches NaN as well as negative values.
    if (!(ratio >= 0) || !std::isfinite(ratio))
        throw std::invalid_argument("aspect ratio must be a positive number or 0");
    m_aspect = ratio;
}

void Window::setMinimumSize(double width, double height)
{
    m_minWidth = width;
    m_minHeight = height;
    RECT client;
    GetClientRect(hwndOf(m_hwnd), &client);
    const Frame f = frame();
    const double s = scale();
    const LONG w = std::max<LONG>(client.right, LONG(std::lround(width * s))) + f.left + f.right;
    const LONG h = std::max<LONG>(client.bottom, LONG(std::lround(height * s))) + f.top + f.bottom;
    if (!SetWindowPos(hwndOf(m_hwnd), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        fail("SetWindowPos");
}

void Window::setAlwaysOnTop(bool on)
{
    if (!SetWindowPos(hwndOf(m_hwnd), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        fail("SetWindowPos");
}

void Window::setStyleBit(long bit, bool on, bool extended)
{
    HWND hwnd = hwndOf(m_hwnd);
    const int index = extended ? GWL_EXSTYLE : GWL_STYLE;
    // 0 is also a valid style value, so only a last error cleared beforehand can tell it from a
    // failure.
    SetLastError(0);
    LONG_PTR style = GetWindowLongPtrW(hwnd, index);
    if (style == 0 && GetLastError() != 0)
        fail("GetWindowLongPtr");
    style = on ? (style | bit) : (style & ~LONG_PTR(bit));
    SetWindowLongPtrW(hwnd, index, style);
    // Windows caches frame data; SWP_FRAMECHANGED makes it work the frame out again from the new
    // style, while the other flags leave position, size and order alone.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::setSkipTaskbar(bool skip)
{
    // A tool window has no taskbar button; the change shows after re-showing.
    HWND hwnd = hwndOf(m_hwnd);
    const bool visible = IsWindowVisible(hwnd);
    if (visible)
        ShowWindow(hwnd, SW_HIDE);
    // The two bits are set as opposites, because WS_EX_APPWINDOW asks for the taskbar button that
    // WS_EX_TOOLWINDOW removes.
    setStyleBit(WS_EX_TOOLWINDOW, skip, true);
    setStyleBit(WS_EX_APPWINDOW, !skip, true);
    if (visible)
        ShowWindow(hwnd, SW_SHOW);
}

void Window::setFullScreen(bool on)
{
    HWND hwnd = hwndOf(m_hwnd);
    if (on == m_fullScreen)
        return;
    if (on) {
        m_savedStyle = LONG(GetWindowLongPtrW(hwnd, GWL_STYLE));
        m_savedBounds = bounds();
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi))
            fail("GetMonitorInfo");
        SetWindowLongPtrW(hwnd, GWL_STYLE, (m_savedStyle & ~LONG(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        SetWindowPos(hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                     mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        // The frame first: the saved bounds are the client area's, and the
        // frame's widths are known once the system has recomputed them.
        SetWindowLongPtrW(hwnd, GWL_STYLE, m_savedStyle);
        m_fullScreen = false;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
        setBounds(m_savedBounds);
    }
    m_fullScreen = on;
}

void Window::setTitleBarStyle(bool hidden, bool windowButtonVisible)
{
    setStyleBit(WS_CAPTION, !hidden);
    // windowButtonVisible counts only while the title bar is shown; a hidden one loses the system
    // menu in either case.
    setStyleBit(WS_SYSMENU, !hidden && windowButtonVisible);
}

void Window::setHasShadow(bool on)
{
    // Framed windows always cast the system's shadow; a frameless one needs the
    // drop-shadow class style, which only takes effect for new windows.
    (void)on;
}

// This bit also decides whether handleMessage enforces the minimum size.
void Window::setResizable(bool on) { setStyleBit(WS_THICKFRAME, on); }
bool Window::isResizable() const { return GetWindowLongPtrW(hwndOf(m_hwnd), GWL_STYLE) & WS_THICKFRAME; }
void Window::setMaximizable(bool on) { setStyleBit(WS_MAXIMIZEBOX, on); }
bool Window::isMaximizable() const { return GetWindowLongPtrW(hwndOf(m_hwnd), GWL_STYLE) & WS_MAXIMIZEBOX; }
void Window::setMinimizable(bool on) { setStyleBit(WS_MINIMIZEBOX, on); }
bool Window::isMinimizable() const { return GetWindowLongPtrW(hwndOf(m_hwnd), GWL_STYLE) & WS_MINIMIZEBOX; }

void Window::setTitle(const std::string &utf8)
{
    if (!SetWindowTextW(hwndOf(m_hwnd), widen(utf8).c_str()))
        fail("SetWindowText");
}

// Bounds are the client area's, as on X11: the canvas fills the client area,
// and the frame the system draws (caption, borders) comes on top.
void Window::setBounds(const Rect &b)
{
    const double s = scale();
    const Frame f = frame();
    const int x = int(std::lround(b.x * s)), y = int(std::lround(b.y * s));
    const int w = int(std::lround(b.width * s)), h = int(std::lround(b.height * s));
    if (!SetWindowPos(hwndOf(m_hwnd), nullptr, x - f.left, y - f.top, w + f.left + f.right, h + f.top + f.bottom,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        fail("SetWindowPos");
}

Rect Window::bounds() const
{
    HWND hwnd = hwndOf(m_hwnd);
    RECT c;
    if (!GetClientRect(hwnd, &c))
        fail("GetClientRect");
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const double s = scale();
    return {origin.x / s, origin.y / s, c.right / s, c.bottom / s};
}

void Window::setSize(double width, double height)
{
    // The current position is read first because setBounds always writes position and size
    // together.
    Rect b = bounds();
    b.width = width;
    b.height = height;
    setBounds(b);
}

void Window::center()
{
    POINT cursor;
    GetCursorPos(&cursor);
    // Centres on the monitor under the cursor, which need not be the one the window is on.
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(monitor, &mi))
        fail("GetMonitorInfo");
    RECT r;
    GetWindowRect(hwndOf(m_hwnd), &r);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // Uses the work area, so the taskbar is left out. A work area from 0 to 1920 and a window 800
    // wide give x = 560; a window 2000 wide gives -40 and sticks out equally on both sides.
    const LONG x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - w) / 2;
    const LONG y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - h) / 2;
    if (!SetWindowPos(hwndOf(m_hwnd), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        fail("SetWindowPos");
}

bool Window::isMinimized() const { return IsIconic(hwndOf(m_hwnd)); }
bool Window::isMaximized() const { return IsZoomed(hwndOf(m_hwnd)); }
void Window::unmaximize() { ShowWindow(hwndOf(m_hwnd), SW_RESTORE); }
void Window::restore() { ShowWindow(hwndOf(m_hwnd), SW_RESTORE); }

void Window::show()
{
    ShowWindow(hwndOf(m_hwnd), SW_SHOW);
    // Windows decides whether a process may take the foreground, so this is a request.
    SetForegroundWindow(hwndOf(m_hwnd));
}

void Window::focus()
{
    HWND hwnd = hwndOf(m_hwnd);
    SetForegroundWindow(hwnd);
    // SetFocus works only for windows of the calling thread's message queue, so call this from the
    // thread that owns the window.
    SetFocus(hwnd);
}

} // namespace ombrix::platform::win32
