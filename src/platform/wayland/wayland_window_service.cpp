#include "wayland/wayland_window_service.h"
#include "wayland/sway_ipc.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace ombrix::platform {

namespace {
constexpr int kMaxWindowSize = (1 << 24) - 1; // Qt's own limit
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

void WaylandWindowService::apply(Change change)
{
    switch (change) {
    case Change::TitleBar: {
        QWindow &w = win();
        const Qt::WindowFlags f = m_frameless ? (Qt::Window | Qt::FramelessWindowHint) : Qt::Window;
        if (w.flags() != f)
            w.setFlags(f);
        break;
    }
    case Change::Resizable:
    case Change::MinimumSize:
        applySizeLimits();
        break;
    case Change::AlwaysOnTop:
        // The top-most look is the capture's: it goes to the overlay window.
        if (m_alwaysOnTop && m_overlay && !m_overlayMode) {
            m_overlayMode = true;
            m_leavingOverlay = false;
        } else if (!m_alwaysOnTop && m_overlayMode && !m_leavingOverlay) {
            leaveOverlay();
        }
        break;
    default:
        break; // task bar, shadow and buttons belong to the compositor
    }
}

void WaylandWindowService::leaveOverlay()
{
    // The rest of the restore steps reach the hidden overlay window, up to
    // the show() that ends them: the main window keeps its size and state.
    m_leavingOverlay = true;
    // Asked while the overlay still has the keyboard: the compositor hands
    // an activation token to the active window only. Not where another
    // program's window is full screen again: the focus would end that.
    const QList<qint64> fullScreen = std::exchange(m_fullScreenViews, {});
    if (fullScreen.isEmpty() && m_window && m_window->isVisible())
        m_window->requestActivate();
    if (m_overlay && m_overlay->isVisible())
        m_overlay->hide();
    sway::restoreFullScreen(fullScreen);
}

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

QScreen *WaylandWindowService::outputCovering(const Bounds &b)
{
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // GNOME gives its outputs in device pixels: a capture's rectangle
        // then has the size its windows measure, the ratio less.
        const double r = s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1;
        for (double unit : {1.0, r})
            if (std::abs(g.x() - b.x) < 1 && std::abs(g.y() - b.y) < 1 && std::abs(g.width() / unit - b.width) < 1 &&
                std::abs(g.height() / unit - b.height) < 1)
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
        if (m_overlayMode)
            m_fullScreenViews = sway::fullScreenViews();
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

void WaylandWindowService::show()
{
    if (m_overlayMode && m_leavingOverlay) {
        m_overlayMode = m_leavingOverlay = false;
        if (m_window && !m_window->isVisible())
            m_window->show();
        return;
    }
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
