#pragma once
#include "window_service.h"

#include <QPointer>
#include <QSize>
#include <QWindow>
#include <optional>

namespace ombrix::platform {

// What every native window service shares: the window Qt made, the
// ready-to-show steps, the flags the program set (the queries answer with
// them), and the calls Qt serves alike everywhere. A platform adds its own
// calls in apply() and overrides what its system does differently.
class QtWindowService : public WindowService {
public:
    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void attachWindow(QWindow *window) override;
    QWindow *window() const override { return m_window; }

    void setIcon(const QString &path) override;
    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool skip) override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override { return hasState(Qt::WindowFullScreen); }
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible) override;
    void setHasShadow(bool on) override;
    void setResizable(bool on) override;
    bool isResizable() const override { return m_resizable; }
    void setMaximizable(bool on) override;
    bool isMaximizable() const override { return m_maximizable; }
    void setMinimizable(bool on) override;
    bool isMinimizable() const override { return m_minimizable; }
    void setTitle(const QString &title) override;
    void setMinimumSize(double width, double height) override;
    Bounds bounds() const override;
    bool isMinimized() const override { return hasState(Qt::WindowMinimized); }
    bool isMaximized() const override { return hasState(Qt::WindowMaximized); }
    void unmaximize() override { clearState(Qt::WindowMaximized); }
    void restore() override { clearState(Qt::WindowMinimized); }

    bool isAlwaysOnTop() const { return m_alwaysOnTop; }
    double aspectRatio() const { return m_aspect; }

protected:
    // The setting a setter has just stored, for the platform to carry out.
    enum class Change { AlwaysOnTop, SkipTaskbar, TitleBar, Shadow, Resizable, MinimumSize, Maximizable, Minimizable };
    virtual void apply(Change change) = 0;

    // Once, from the first ensureInitialized().
    virtual void initialize() {}
    // The window has just been handed over (null: taken away).
    virtual void windowAttached();
    // Before the ready-to-show steps.
    virtual void prepareReadySteps() {}

    // The window the calls drive: the main window, unless a platform shows
    // the capture in one of its own.
    virtual QWindow *current() const { return m_window; }
    QWindow &win() const;
    bool hasState(Qt::WindowState state) const { return current() && (current()->windowStates() & state); }
    void clearState(Qt::WindowState state);
    // Checks and keeps a ratio (0: none).
    void storeAspectRatio(double ratio);

    QPointer<QWindow> m_window;
    QString m_iconPath;
    double m_aspect = 0;
    double m_minimumWidth = 0, m_minimumHeight = 0;
    QSize m_minimum; // the above, whole pixels
    bool m_alwaysOnTop = false;
    bool m_skipTaskbar = false;
    bool m_frameless = false;
    bool m_windowButtonVisible = true;
    bool m_shadow = true;
    bool m_resizable = true;
    bool m_maximizable = true;
    bool m_minimizable = true;

private:
    void runReadySteps();

    std::optional<WindowOptions> m_pendingOptions;
    std::function<void()> m_ready;
    bool m_initialized = false;
};

} // namespace ombrix::platform
