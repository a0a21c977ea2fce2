#pragma once
// The main window on Windows, on the raw window handle. No Qt here: a thin
// Qt-side adapter hands over the HWND and forwards the window-service calls.
#include <string>

namespace ombrix::platform::win32 {

// The client area: its place on the screen and its size, frame excluded.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Every call throws std::runtime_error carrying the system's error text.
class Window {
public:
    explicit Window(void *hwnd);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    void setIcon(const std::wstring &icoPath);
    void setAspectRatio(double ratio); // 0: none
    void setMinimumSize(double width, double height);
    void setAlwaysOnTop(bool on);
    void setSkipTaskbar(bool skip);
    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }
    void setTitleBarStyle(bool hidden, bool windowButtonVisible);
    void setHasShadow(bool on);
    void setResizable(bool on);
    bool isResizable() const;
    void setMaximizable(bool on);
    bool isMaximizable() const;
    void setMinimizable(bool on);
    bool isMinimizable() const;
    void setTitle(const std::string &utf8);
    void setBounds(const Rect &logical);
    Rect bounds() const;
    void setSize(double width, double height);
    void center();
    bool isMinimized() const;
    bool isMaximized() const;
    void unmaximize();
    void restore();
    void show();
    void focus();

    // Window procedure hook: the sizing and min-size messages.
    long long handleMessage(unsigned msg, unsigned long long wParam, long long lParam, bool &handled);

private:
    // Widths of the system's frame around the client area, in device pixels.
    struct Frame {
        long left = 0, top = 0, right = 0, bottom = 0;
    };
    Frame frame() const;
    double scale() const;
    void setStyleBit(long bit, bool on, bool extended = false);

    void *m_hwnd;
    void *m_previousProc = nullptr;
    void *m_bigIcon = nullptr;
    void *m_smallIcon = nullptr;
    double m_aspect = 0;
    double m_minWidth = 0, m_minHeight = 0;
    bool m_fullScreen = false;
    long m_savedStyle = 0;
    Rect m_savedBounds;
};

} // namespace ombrix::platform::win32
