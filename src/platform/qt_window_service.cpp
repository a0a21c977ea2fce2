/*
 * Records window settings in members and passes the changes to the platform's apply(), which can
 * read the new values there. Ready-to-show options wait in m_pendingOptions until a window is
 * attached, in whichever order the two arrive. Calls that need a live window go through win(),
 * which throws when there is none.
 */
#include "qt_window_service.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace ombrix::platform {

QWindow &QtWindowService::win() const
{
    QWindow *w = current();
    if (!w)
        throw std::runtime_error("window not available");
    return *w;
}

void QtWindowService::ensureInitialized()
{
    if (!qGuiApp)
        throw std::runtime_error("window toolkit not initialised");
    if (m_initialized)
        return;
    initialize();
    // Set only after initialize() returns, so a throw there lets the next call try again.
    m_initialized = true;
}

void QtWindowService::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    m_pendingOptions = options;
    m_ready = std::move(ready);
    if (m_window)
        runReadySteps();
}

void QtWindowService::attachWindow(QWindow *window)
{
    m_window = window;
    windowAttached();
    // A null window leaves the options pending for the next one.
    if (m_window && m_pendingOptions)
        runReadySteps();
}

void QtWindowService::windowAttached()
{
    if (m_window && !m_iconPath.isEmpty())
        m_window->setIcon(QIcon(m_iconPath));
}

void QtWindowService::runReadySteps()
{
    const WindowOptions o = *m_pendingOptions;
    // Cleared before the hooks run, so a nested attachWindow() cannot apply the same options
    // twice.
    m_pendingOptions.reset();
    prepareReadySteps();
    applyReadyOptions(o);
    if (auto ready = std::move(m_ready)) {
        m_ready = nullptr;
        // Runs from the event loop, after the attaching or waiting call has returned.
        QTimer::singleShot(0, qGuiApp, std::move(ready));
    }
}

void QtWindowService::setIcon(const QString &path)
{
    QIcon icon(path);
    // A QIcon made from an unreadable file can be non-null yet offer no sizes, hence both tests.
    // Throwing here keeps the earlier icon and path.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        throw std::runtime_error(("cannot read icon " + path).toStdString());
    m_iconPath = path;
    QGuiApplication::setWindowIcon(icon);
    if (m_window)
        m_window->setIcon(icon);
}

void QtWindowService::storeAspectRatio(double ratio)
{
    // Written as a negated comparison so that NaN fails too.
    if (!(ratio >= 0) || !std::isfinite(ratio))
        throw std::invalid_argument("aspect ratio must be a positive number or 0");
    m_aspect = ratio;
}

void QtWindowService::setAlwaysOnTop(bool on)
{
    m_alwaysOnTop = on;
    apply(Change::AlwaysOnTop);
}

void QtWindowService::setSkipTaskbar(bool skip)
{
    m_skipTaskbar = skip;
    apply(Change::SkipTaskbar);
}

void QtWindowService::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible)
{
    m_frameless = style == TitleBarStyle::Hidden;
    m_windowButtonVisible = windowButtonVisible;
    apply(Change::TitleBar);
}

void QtWindowService::setHasShadow(bool on)
{
    m_shadow = on;
    apply(Change::Shadow);
}

void QtWindowService::setResizable(bool on)
{
    m_resizable = on;
    apply(Change::Resizable);
}

void QtWindowService::setMaximizable(bool on)
{
    m_maximizable = on;
    apply(Change::Maximizable);
}

void QtWindowService::setMinimizable(bool on)
{
    m_minimizable = on;
    apply(Change::Minimizable);
}

void QtWindowService::setMinimumSize(double width, double height)
{
    m_minimumWidth = width;
    m_minimumHeight = height;
    // Rounded up, so 300.2 becomes 301 and the whole-pixel minimum is not below the one asked for.
    m_minimum = QSize(int(std::ceil(width)), int(std::ceil(height)));
    apply(Change::MinimumSize);
}

void QtWindowService::setFullScreen(bool on)
{
    QWindow &w = win();
    if (on == isFullScreen())
        return;
    // Changes the full-screen bit alone; a maximized window keeps that state for its return.
    w.setWindowStates(on ? (w.windowStates() | Qt::WindowFullScreen) : (w.windowStates() & ~Qt::WindowFullScreen));
}

void QtWindowService::setTitle(const QString &title) { win().setTitle(title); }

Bounds QtWindowService::bounds() const
{
    const QRect r = win().geometry();
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

void QtWindowService::clearState(Qt::WindowState state)
{
    QWindow &w = win();
    w.setWindowStates(w.windowStates() & ~state);
}

} // namespace ombrix::platform
