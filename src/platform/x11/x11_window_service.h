/*
 * Declares the window service as a Qt wrapper that is also a native event filter. The service does
 * not own its window: attachWindow() hands it one, and a guarded pointer notices its destruction.
 * Most members hold what callers asked for, and the private apply methods carry that state to the
 * window, so a new setting needs both a field and a place in one of them. ensureInitialized() must
 * run for the filter to work; without it the aspect hint is not restored after Qt overwrites it.
 */
#pragma once
#include "window_service.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QSize>
#include <QWindow>
#include <optional>

namespace ombrix::platform {

// The main window on X11 through Qt, plus the two things Qt cannot say:
// the WM_NORMAL_HINTS aspect ratio and _NET_WM_STATE_SKIP_TASKBAR.
class X11WindowService final : public WindowService, public QAbstractNativeEventFilter {
public:
    X11WindowService();
    ~X11WindowService() override;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void attachWindow(QWindow *window) override;
    // May be null, unlike the private win(), which throws instead.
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
    // Reports the stored wish, without asking the window or its manager.
    bool isResizable() const override { return m_resizable; }
    void setMaximizable(bool on) override;
    bool isMaximizable() const override { return m_maximizable; }
    void setMinimizable(bool on) override;
    bool isMinimizable() const override { return m_minimizable; }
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

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QWindow &win() const;
    void runReadySteps();
    void applyFlags();
    void applyAspectHint();
    void applySkipTaskbar();
    void applySizeLimits();
    void admitSizeIntoAspect(const QSize &size);
    void prepareForSize(const QSize &size);

    QPointer<QWindow> m_window;
    // Set only while options wait for a window; its presence is what makes attachWindow() run the
    // ready steps.
    std::optional<WindowOptions> m_pendingOptions;
    std::function<void()> m_ready;
    QString m_iconPath;
    // Width divided by height; 0 means no lock.
    double m_aspect = 0;
    // Both equal m_aspect after setAspectRatio() and move apart only to admit a requested size
    // within 1 % of it.
    double m_aspectLow = 0, m_aspectHigh = 0; // the range in the hint
    bool m_skipTaskbar = false;
    bool m_alwaysOnTop = false;
    bool m_frameless = false;
    bool m_resizable = true;
    bool m_maximizable = true;
    bool m_minimizable = true;
    bool m_shadow = true;
    // Kept apart from the window's own minimum, which a fixed size overwrites, so that
    // setResizable(true) can bring it back.
    QSize m_minimum;
    bool m_initialized = false;
    // True while the filter is writing the aspect hint.
    bool m_reapplying = false;
};

// The nearest fraction p / q (q <= 10000) to a ratio, for the integer aspect hint.
std::pair<int, int> aspectFraction(double ratio);

} // namespace ombrix::platform
