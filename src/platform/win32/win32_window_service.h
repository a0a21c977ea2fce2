/*
 * Declares the service that stands between Qt's window object and the native wrapper. Settings
 * that may come early live in members here until attachWindow creates the wrapper; the remaining
 * setters need the window to be attached first.
 */
#pragma once
// The window service on Windows: Qt creates the native window, the Qt-free
// win32::Window drives it through its HWND (styles, aspect lock while
// sizing, minimum track size, top-most, taskbar button).
#include "platform/window_service.h"
#include "platform/win32/window_win32.h"

#include <QPointer>
#include <QWindow>

#include <memory>
#include <optional>

namespace ombrix::platform {

// Does not own the QWindow, only the wrapper around its HWND. The wrapper is replaced on each
// attach and dropped when a null window is attached.
class Win32WindowService final : public WindowService {
public:
    Win32WindowService();
    ~Win32WindowService() override;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void attachWindow(QWindow *window) override;
    QWindow *window() const override { return m_window; }

    void setIcon(const QString &path) override;
    void setAspectRatio(double ratio) override;
    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool skip) override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible) override;
    void setHasShadow(bool on) override;
    void setResizable(bool on) override;
    bool isResizable() const override;
    void setMaximizable(bool on) override;
    bool isMaximizable() const override;
    void setMinimizable(bool on) override;
    bool isMinimizable() const override;
    void setTitle(const QString &title) override;
    void setSize(double width, double height) override;
    void setMinimumSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    Bounds bounds() const override;
    void center() override;
    bool isMinimized() const override;
    bool isMaximized() const override;
    void unmaximize() override;
    void restore() override;
    void show() override;
    void focus() override;

private:
    // Throws std::runtime_error while no window is attached, so callers can use the reference
    // without a check.
    win32::Window &native() const;
    // Needs m_pendingOptions to hold a value; both callers make sure of that.
    void runReadySteps();

    // Becomes null by itself when the window is deleted elsewhere.
    QPointer<QWindow> m_window;
    std::unique_ptr<win32::Window> m_native;
    // Holds a value only between waitUntilReadyToShow and the moment the options are applied.
    std::optional<WindowOptions> m_pendingOptions;
    std::function<void()> m_ready;
    QString m_iconPath;
    // Width divided by height; 0 means no lock.
    double m_aspect = 0;
    bool m_initialized = false;
};

} // namespace ombrix::platform
