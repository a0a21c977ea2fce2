#pragma once
#include "window_service.h"

#include <QPointer>
#include <QSize>
#include <QWindow>
#include <optional>

class QScreen;

namespace ombrix::platform {

// The main window drawn natively on Wayland, through Qt alone. A Wayland
// client cannot place its window, keep it above others, hide it from the
// task bar, fix its aspect ratio or remove single window buttons: those calls
// are accepted and remembered but change nothing on screen, silently (the
// compositor places windows and decides stacking). What a capture needs is
// served another way: bounds that cover one output exactly make the window
// full screen on that output, newly mapped so the compositor gives it the
// keyboard.
class WaylandWindowService final : public WindowService {
public:
    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void attachWindow(QWindow *window) override;
    QWindow *window() const override { return m_window; }

    void setIcon(const QString &path) override;
    void setAspectRatio(double ratio) override;
    void setAlwaysOnTop(bool on) override { m_alwaysOnTop = on; }
    void setSkipTaskbar(bool skip) override { m_skipTaskbar = skip; }
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible) override;
    void setHasShadow(bool on) override { m_shadow = on; }
    void setResizable(bool on) override;
    bool isResizable() const override { return m_resizable; }
    void setMaximizable(bool on) override { m_maximizable = on; }
    bool isMaximizable() const override { return m_maximizable; }
    void setMinimizable(bool on) override { m_minimizable = on; }
    bool isMinimizable() const override { return m_minimizable; }
    void setTitle(const QString &title) override;
    void setSize(double width, double height) override;
    void setMinimumSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    Bounds bounds() const override;
    void center() override {} // the compositor places new windows
    bool isMinimized() const override;
    bool isMaximized() const override;
    void unmaximize() override;
    void restore() override;
    void show() override;
    void focus() override;

    bool isAlwaysOnTop() const { return m_alwaysOnTop; }
    double aspectRatio() const { return m_aspect; }

    // The output whose whole area `bounds` covers (within a unit), if any.
    static QScreen *outputCovering(const Bounds &bounds);

private:
    QWindow &win() const;
    void runReadySteps();
    void applySizeLimits();

    QPointer<QWindow> m_window;
    std::optional<WindowOptions> m_pendingOptions;
    std::function<void()> m_ready;
    QString m_iconPath;
    double m_aspect = 0;
    bool m_alwaysOnTop = false;
    bool m_skipTaskbar = false;
    bool m_frameless = false;
    bool m_shadow = true;
    bool m_resizable = true;
    bool m_maximizable = true;
    bool m_minimizable = true;
    bool m_initialized = false;
    QSize m_minimum;
};

} // namespace ombrix::platform
