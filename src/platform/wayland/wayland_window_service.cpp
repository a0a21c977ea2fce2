#include "wayland/wayland_window_service.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace ombrix::platform {

namespace {
constexpr int kMaxWindowSize = (1 << 24) - 1; // Qt's own limit
}

QWindow &WaylandWindowService::win() const
{
    if (!m_window)
        throw std::runtime_error("window not available");
    return *m_window;
}

void WaylandWindowService::ensureInitialized()
{
    if (!qGuiApp)
        throw std::runtime_error("window toolkit not initialised");
    m_initialized = true;
}

void WaylandWindowService::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    m_pendingOptions = options;
    m_ready = std::move(ready);
    if (m_window)
        runReadySteps();
}

void WaylandWindowService::attachWindow(QWindow *window)
{
    m_window = window;
    if (!m_iconPath.isEmpty())
        window->setIcon(QIcon(m_iconPath));
    if (m_pendingOptions)
        runReadySteps();
}

void WaylandWindowService::runReadySteps()
{
    const WindowOptions o = *m_pendingOptions;
    m_pendingOptions.reset();
    applyReadyOptions(o);
    if (auto ready = std::move(m_ready)) {
        m_ready = nullptr;
        QTimer::singleShot(0, qGuiApp, std::move(ready));
    }
}

void WaylandWindowService::setIcon(const QString &path)
{
    // Shown where the compositor uses client icons; most take the icon of
    // the desktop entry named by the app id instead.
    QIcon icon(path);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        throw std::runtime_error(("cannot read icon " + path).toStdString());
    m_iconPath = path;
    QGuiApplication::setWindowIcon(icon);
    if (m_window)
        m_window->setIcon(icon);
}

void WaylandWindowService::setAspectRatio(double ratio)
{
    if (!(ratio >= 0) || !std::isfinite(ratio))
        throw std::invalid_argument("aspect ratio must be a positive number or 0");
    m_aspect = ratio; // xdg-shell has no aspect constraint
}

void WaylandWindowService::setFullScreen(bool on)
{
    QWindow &w = win();
    if (on == isFullScreen())
        return;
    if (on) {
        w.setWindowStates((w.windowStates() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        return;
    }
    // Left in place, the compositor answers with the size it keeps for the
    // window (the whole output, for a window first mapped full screen) and
    // overrides the size asked next. Unmapped, it is shown again as a normal
    // window of the size set meanwhile, by the show() that follows.
    if (w.isVisible())
        w.hide();
    w.setWindowStates(w.windowStates() & ~Qt::WindowFullScreen);
}

bool WaylandWindowService::isFullScreen() const
{
    return m_window && (m_window->windowStates() & Qt::WindowFullScreen);
}

void WaylandWindowService::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible)
{
    Q_UNUSED(windowButtonVisible);
    m_frameless = style == TitleBarStyle::Hidden;
    QWindow &w = win();
    const Qt::WindowFlags f = m_frameless ? (Qt::Window | Qt::FramelessWindowHint) : Qt::Window;
    if (w.flags() != f)
        w.setFlags(f);
}

void WaylandWindowService::applySizeLimits()
{
    QWindow &w = win();
    if (m_resizable || isFullScreen()) {
        w.setMinimumSize(m_resizable ? m_minimum : QSize());
        w.setMaximumSize(QSize(kMaxWindowSize, kMaxWindowSize));
    } else {
        w.setMinimumSize(w.size());
        w.setMaximumSize(w.size());
    }
}

void WaylandWindowService::setResizable(bool on)
{
    m_resizable = on;
    applySizeLimits();
}

void WaylandWindowService::setTitle(const QString &title) { win().setTitle(title); }

void WaylandWindowService::setSize(double width, double height)
{
    QWindow &w = win();
    const QSize size(int(std::lround(width)), int(std::lround(height)));
    if (!m_resizable) {
        w.setMinimumSize(size);
        w.setMaximumSize(size);
    }
    w.resize(size);
}

void WaylandWindowService::setMinimumSize(double width, double height)
{
    m_minimum = QSize(int(std::ceil(width)), int(std::ceil(height)));
    applySizeLimits();
}

QScreen *WaylandWindowService::outputCovering(const Bounds &b)
{
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        if (std::abs(g.x() - b.x) < 1 && std::abs(g.y() - b.y) < 1 && std::abs(g.width() - b.width) < 1 &&
            std::abs(g.height() - b.height) < 1)
            return s;
    }
    return nullptr;
}

void WaylandWindowService::setBounds(const Bounds &b)
{
    QWindow &w = win();
    if (QScreen *output = outputCovering(b)) {
        if (isFullScreen() && w.isVisible() && w.screen() == output)
            return;
        // Mapped anew, full screen on that output: the compositor puts a new
        // window in front and gives it the keyboard, which a client of an
        // already mapped window cannot ask for without an activation token.
        if (w.isVisible())
            w.hide();
        w.setMinimumSize(QSize());
        w.setMaximumSize(QSize(kMaxWindowSize, kMaxWindowSize));
        w.setScreen(output);
        w.setGeometry(output->geometry());
        w.showFullScreen();
        return;
    }
    // Positions belong to the compositor: only the size is applied.
    if (isFullScreen())
        setFullScreen(false);
    setSize(b.width, b.height);
}

Bounds WaylandWindowService::bounds() const
{
    const QRect r = win().geometry();
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

bool WaylandWindowService::isMinimized() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMinimized);
}

bool WaylandWindowService::isMaximized() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMaximized);
}

void WaylandWindowService::unmaximize()
{
    QWindow &w = win();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMaximized);
}

void WaylandWindowService::restore()
{
    QWindow &w = win();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
}

void WaylandWindowService::show()
{
    QWindow &w = win();
    if (!w.isVisible())
        w.show();
}

void WaylandWindowService::focus()
{
    // Qt asks the compositor through xdg-activation, with a token handed to
    // the process (XDG_ACTIVATION_TOKEN) or one made from our latest input.
    win().requestActivate();
}

} // namespace ombrix::platform
