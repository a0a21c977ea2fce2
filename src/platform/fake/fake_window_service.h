/*
 * Imitates a window without creating one: a setter first passes its text to record(), then stores
 * the value that the matching query returns. Since record() may throw, a call told to fail is
 * still listed in `calls` but leaves the stored state as it was. The fields are public so that a
 * test can preset what the queries report, for example `maximized`, which no method here turns on.
 */
#pragma once
#include "window_service.h"

#include <QStringList>
#include <stdexcept>

namespace ombrix::platform {

// Records every call as text ("setSize 900x580") and can be told to throw at
// the call whose name matches `failOn`. Keeps enough state for the queries.
class FakeWindowService final : public WindowService {
public:
    QStringList calls;
    QString failOn;
    WindowOptions lastOptions;
    std::function<void()> ready;
    QWindow *attached = nullptr;
    bool fullScreen = false, maximized = false, minimized = false;
    bool resizable = true, maximizable = true, minimizable = true, alwaysOnTop = false;
    bool skipTaskbar = false, frameless = false, visible = false;
    double aspect = 0;
    Bounds rect{0, 0, 800, 600};
    QString title, icon;

    void ensureInitialized() override { record("ensureInitialized"); }
    void waitUntilReadyToShow(const WindowOptions &o, std::function<void()> r) override
    {
        record("waitUntilReadyToShow");
        lastOptions = o;
        // The callback is only kept, not run: the test calls `ready` itself when the window should
        // count as ready.
        ready = std::move(r);
    }
    // Not recorded, so `failOn` cannot make it throw.
    void attachWindow(QWindow *w) override { attached = w; }
    QWindow *window() const override { return attached; }
    void setIcon(const QString &p) override { record("setIcon " + p); icon = p; }
    // 17 significant digits identify a double exactly, so 1.6 is logged as "setAspectRatio
    // 1.6000000000000001".
    void setAspectRatio(double r) override { record("setAspectRatio " + QString::number(r, 'g', 17)); aspect = r; }
    void setAlwaysOnTop(bool on) override { record(flag("setAlwaysOnTop", on)); alwaysOnTop = on; }
    void setSkipTaskbar(bool on) override { record(flag("setSkipTaskbar", on)); skipTaskbar = on; }
    void setFullScreen(bool on) override { record(flag("setFullScreen", on)); fullScreen = on; }
    bool isFullScreen() const override { return fullScreen; }
    void setTitleBarStyle(TitleBarStyle s, bool buttons) override
    {
        record(QString("setTitleBarStyle %1 %2").arg(s == TitleBarStyle::Normal ? "normal" : "hidden")
                   .arg(buttons ? "buttons" : "nobuttons"));
        // Only the style decides this; the buttons flag is seen in the log alone.
        frameless = s == TitleBarStyle::Hidden;
    }
    void setHasShadow(bool on) override { record(flag("setHasShadow", on)); }
    void setResizable(bool on) override { record(flag("setResizable", on)); resizable = on; }
    bool isResizable() const override { return resizable; }
    void setMaximizable(bool on) override { record(flag("setMaximizable", on)); maximizable = on; }
    bool isMaximizable() const override { return maximizable; }
    void setMinimizable(bool on) override { record(flag("setMinimizable", on)); minimizable = on; }
    bool isMinimizable() const override { return minimizable; }
    void setTitle(const QString &t) override { record("setTitle " + t); title = t; }
    void setSize(double w, double h) override
    {
        record(QString("setSize %1x%2").arg(w).arg(h));
        // The position stays; only setBounds moves the rectangle.
        rect.width = w;
        rect.height = h;
    }
    // Logged only: `rect` is not enlarged when it is smaller than this minimum.
    void setMinimumSize(double w, double h) override { record(QString("setMinimumSize %1x%2").arg(w).arg(h)); }
    void setBounds(const Bounds &b) override
    {
        record(QString("setBounds %1,%2 %3x%4").arg(b.x).arg(b.y).arg(b.width).arg(b.height));
        rect = b;
    }
    Bounds bounds() const override { return rect; }
    void center() override { record("center"); }
    bool isMinimized() const override { return minimized; }
    bool isMaximized() const override { return maximized; }
    void unmaximize() override { record("unmaximize"); maximized = false; }
    void restore() override { record("restore"); minimized = false; }
    void show() override { record("show"); visible = true; }
    void focus() override { record("focus"); }

private:
    static QString flag(const char *name, bool on) { return QString("%1 %2").arg(name, on ? "true" : "false"); }
    void record(const QString &call)
    {
        calls << call;
        // Matches by prefix against the whole text: "setSize" fails at any size, "setSize 900x580"
        // at texts beginning so, and "setTitle" also catches "setTitleBarStyle normal buttons".
        // The empty test is needed because every text starts with an empty string.
        if (!failOn.isEmpty() && call.startsWith(failOn))
            throw std::runtime_error(("cannot " + call).toStdString());
    }
};

} // namespace ombrix::platform
