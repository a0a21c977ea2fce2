#pragma once
#include <QString>
#include <functional>

class QWindow;

namespace ombrix::platform {

// A rectangle in logical (device-independent) pixels.
struct Bounds {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Bounds &) const = default;
};

struct WindowOptions {
    double width = 0, height = 0;
    bool center = false;
    double minimumWidth = 0, minimumHeight = 0;
    QString title;
};

enum class TitleBarStyle { Normal, Hidden };

// The main window, as start-up and the capture drive it. Every call may throw
// std::runtime_error; callers decide whether that ends their block.
class WindowService {
public:
    virtual ~WindowService() = default;

    virtual void ensureInitialized() = 0;
    // Runs the ready-to-show steps once the host window exists, then `ready`.
    virtual void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) = 0;
    // The window the service drives; the host hands it over once it is created.
    virtual void attachWindow(QWindow *window) = 0;
    virtual QWindow *window() const = 0;

    virtual void setIcon(const QString &path) = 0;
    // width / height; 0 removes the lock.
    virtual void setAspectRatio(double ratio) = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible) = 0;
    virtual void setHasShadow(bool on) = 0;
    virtual void setResizable(bool on) = 0;
    virtual bool isResizable() const = 0;
    virtual void setMaximizable(bool on) = 0;
    virtual bool isMaximizable() const = 0;
    virtual void setMinimizable(bool on) = 0;
    virtual bool isMinimizable() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setSize(double width, double height) = 0;
    virtual void setMinimumSize(double width, double height) = 0;
    virtual void setBounds(const Bounds &bounds) = 0;
    virtual Bounds bounds() const = 0;
    virtual void center() = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void unmaximize() = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Until the window has been given `bounds`, what of it the screen shows
    // before its next frame is the screen as it is now: an X window that
    // grows over a display is filled with its background (white) first, a
    // flash before the overlay's first frame. Where the window system shows
    // a window only with its frame, nothing to do.
    virtual void keepScreenUntilDrawn(const Bounds &bounds) { (void)bounds; }

    // A window of its own for the capture's overlay, where covering a display
    // with the main window would lose the main window's place (a Wayland
    // compositor places windows, and only a newly mapped one gets the
    // keyboard). A service that takes it shows the overlay look (top-most,
    // from setAlwaysOnTop(true) until the show() after setAlwaysOnTop(false))
    // in that window and leaves the main window as the user left it.
    virtual bool takesOverlayWindow() const { return false; }
    virtual void attachOverlayWindow(QWindow *window) { (void)window; }

protected:
    // The ready-to-show steps every native window takes: a plain window of the
    // options' size, minimum and title.
    void applyReadyOptions(const WindowOptions &o)
    {
        if (isFullScreen())
            setFullScreen(false);
        if (isMaximized())
            unmaximize();
        if (isMinimized())
            restore();
        setSize(o.width, o.height);
        if (o.center)
            center();
        setMinimumSize(o.minimumWidth, o.minimumHeight);
        setTitle(o.title);
    }
};

} // namespace ombrix::platform
