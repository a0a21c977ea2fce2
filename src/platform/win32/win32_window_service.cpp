/*
 * Drives the application's one native window on behalf of Qt code. Icon, aspect ratio and ready
 * options may arrive before the window exists: they are stored, and attachWindow applies them in
 * that order once there is an HWND. Most other calls go straight to the native wrapper through
 * native(), which throws while no window is attached. The ready callback runs once, later, from
 * the event loop.
 */
#include "platform/win32/win32_window_service.h"

#include "common/diag.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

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

void Win32WindowService::ensureInitialized()
{
    if (!qGuiApp)
        throw std::runtime_error("window toolkit not initialised");
    m_initialized = true;
}

void Win32WindowService::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    m_pendingOptions = options;
    m_ready = std::move(ready);
    // With a window already attached the options apply at once; otherwise attachWindow picks them
    // up.
    if (m_native)
        runReadySteps();
}

void Win32WindowService::attachWindow(QWindow *window)
{
    // The old wrapper must go before a new one is made. When the same window is attached again,
    // destroying it afterwards would take the new hook off and remove the property that hook
    // reads.
    m_native.reset();
    m_window = window;
    if (!window)
        return;
    window->create(); // the HWND must exist before it is driven
    m_native = std::make_unique<win32::Window>(reinterpret_cast<void *>(window->winId()));
    if (m_aspect > 0)
        m_native->setAspectRatio(m_aspect);
    if (!m_iconPath.isEmpty()) {
        // A bad icon is only logged here, so that the pending options and the ready callback still
        // get their turn.
        try {
            m_native->setIcon(m_iconPath.toStdWString());
        } catch (const std::exception &e) {
            diag("设置任务栏图标失败: ", e.what());
        }
    }
    if (m_pendingOptions)
        runReadySteps();
}

void Win32WindowService::runReadySteps()
{
    // Copied and cleared before use, so a later attach does not apply the same options again.
    const WindowOptions o = *m_pendingOptions;
    m_pendingOptions.reset();
    applyReadyOptions(o);
    if (auto ready = std::move(m_ready)) {
        // A moved-from std::function has no guaranteed content, so it is emptied explicitly.
        m_ready = nullptr;
        // A zero timer lets the current call return first; the callback then runs from the event
        // loop.
        QTimer::singleShot(0, qGuiApp, std::move(ready));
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
    // Written as a negation so that NaN is refused too; 0 turns the ratio lock off.
    if (!(ratio >= 0) || ratio > 1e6)
        throw std::invalid_argument("aspect ratio must be a positive number or 0");
    m_aspect = ratio;
    if (m_native)
        m_native->setAspectRatio(ratio);
}

void Win32WindowService::setAlwaysOnTop(bool on) { native().setAlwaysOnTop(on); }
void Win32WindowService::setSkipTaskbar(bool skip) { native().setSkipTaskbar(skip); }
void Win32WindowService::setFullScreen(bool on) { native().setFullScreen(on); }
// Unlike isResizable and its like, this answers false before a window is attached instead of
// throwing.
bool Win32WindowService::isFullScreen() const { return m_native && m_native->isFullScreen(); }

void Win32WindowService::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible)
{
    native().setTitleBarStyle(style == TitleBarStyle::Hidden, windowButtonVisible);
}

void Win32WindowService::setHasShadow(bool on) { native().setHasShadow(on); }
void Win32WindowService::setResizable(bool on) { native().setResizable(on); }
bool Win32WindowService::isResizable() const { return native().isResizable(); }
void Win32WindowService::setMaximizable(bool on) { native().setMaximizable(on); }
bool Win32WindowService::isMaximizable() const { return native().isMaximizable(); }
void Win32WindowService::setMinimizable(bool on) { native().setMinimizable(on); }
bool Win32WindowService::isMinimizable() const { return native().isMinimizable(); }
void Win32WindowService::setTitle(const QString &title) { native().setTitle(title.toStdString()); }
void Win32WindowService::setSize(double width, double height) { native().setSize(width, height); }
void Win32WindowService::setMinimumSize(double width, double height) { native().setMinimumSize(width, height); }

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
