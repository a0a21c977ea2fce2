#include "platform/win32/win32_window_service.h"

#include "common/diag.h"

#include <QIcon>

#include <stdexcept>

namespace ombrix::platform {

Win32WindowService::Win32WindowService() = default;
Win32WindowService::~Win32WindowService() = default;

win32::Window &Win32WindowService::native() const
{
    // m_window turns null by itself when Qt deletes the window, so both are checked: the wrapper
    // can outlive the window it drives.
    if (!m_native || !m_window)
        throw std::runtime_error("window not available");
    return *m_native;
}

void Win32WindowService::windowAttached()
{
    m_native.reset();
    if (!m_window)
        return;
    m_window->create(); // the HWND must exist before it is driven
    m_native = std::make_unique<win32::Window>(reinterpret_cast<void *>(m_window->winId()));
    if (m_aspect > 0)
        m_native->setAspectRatio(m_aspect);
    if (!m_iconPath.isEmpty()) {
        try {
            m_native->setIcon(m_iconPath.toStdWString());
        } catch (const std::exception &e) {
            diag("设置任务栏图标失败: ", e.what());
        }
    }
}

void Win32WindowService::setIcon(const QString &path)
{
    // Start-up sets the icon before the window exists: kept and applied on attach.
    if (m_native) {
        m_native->setIcon(path.toStdWString());
    } else {
        // Without a window the file is still read once, so an unreadable path fails at this call
        // and not later on attach.
        const QIcon icon(path);
        if (icon.isNull() || icon.availableSizes().isEmpty())
            throw std::runtime_error(("cannot read icon " + path).toStdString());
    }
    // Stored only after success, and kept after attaching, so the next window gets the same icon.
    m_iconPath = path;
}

void Win32WindowService::setAspectRatio(double ratio)
{
    if (ratio > 1e6)
        throw std::invalid_argument("aspect ratio must be a positive number or 0");
    storeAspectRatio(ratio);
    if (m_native)
        m_native->setAspectRatio(ratio);
}

void Win32WindowService::setFullScreen(bool on) { native().setFullScreen(on); }
bool Win32WindowService::isFullScreen() const { return m_native && m_native->isFullScreen(); }

void Win32WindowService::apply(Change change)
{
    win32::Window &w = native();
    switch (change) {
    case Change::AlwaysOnTop: w.setAlwaysOnTop(m_alwaysOnTop); break;
    case Change::SkipTaskbar: w.setSkipTaskbar(m_skipTaskbar); break;
    case Change::TitleBar: w.setTitleBarStyle(m_frameless, m_windowButtonVisible); break;
    case Change::Shadow: w.setHasShadow(m_shadow); break;
    case Change::Resizable: w.setResizable(m_resizable); break;
    case Change::MinimumSize: w.setMinimumSize(m_minimumWidth, m_minimumHeight); break;
    case Change::Maximizable: w.setMaximizable(m_maximizable); break;
    case Change::Minimizable: w.setMinimizable(m_minimizable); break;
    }
}

void Win32WindowService::setTitle(const QString &title) { native().setTitle(title.toStdString()); }
void Win32WindowService::setSize(double width, double height) { native().setSize(width, height); }

void Win32WindowService::setBounds(const Bounds &b)
{
    native().setBounds({b.x, b.y, b.width, b.height});
}

Bounds Win32WindowService::bounds() const
{
    const win32::Rect r = native().bounds();
    return {r.x, r.y, r.width, r.height};
}

void Win32WindowService::center() { native().center(); }
bool Win32WindowService::isMinimized() const { return m_native && m_native->isMinimized(); }
bool Win32WindowService::isMaximized() const { return m_native && m_native->isMaximized(); }
void Win32WindowService::unmaximize() { native().unmaximize(); }
void Win32WindowService::restore() { native().restore(); }

void Win32WindowService::show()
{
    // Through Qt first, so Qt's own idea of the window (visible, exposed) holds.
    if (m_window && !m_window->isVisible())
        m_window->show();
    native().show();
}

void Win32WindowService::focus() { native().focus(); }

} // namespace ombrix::platform
