/*
 * Joins the thread's hotkey messages to the hotkey table inside a Qt program. The object installs
 * itself as a native event filter for its lifetime, so the application object must exist before it
 * is constructed, or no message reaches it.
 */
#include "platform/win32/win32_hotkey_filter.h"

#include <QGuiApplication>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace ombrix::platform {

Win32HotkeyFilter::Win32HotkeyFilter()
{
    if (auto *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

Win32HotkeyFilter::~Win32HotkeyFilter()
{
    // The application may already be gone at shutdown; then there is no filter list to leave.
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void Win32HotkeyFilter::registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown)
{
    m_hotkeys.registerHotKey(hotKey, std::move(onKeyDown));
}

void Win32HotkeyFilter::unregisterAll() { m_hotkeys.unregisterAll(); }

bool Win32HotkeyFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const auto *msg = static_cast<const MSG *>(message);
    // Thread hotkeys come without a window.
    if (msg->message != WM_HOTKEY || msg->hwnd != nullptr)
        return false;
    // An id that is not in the table stays unhandled, so Qt goes on processing the message.
    if (!m_hotkeys.handleHotKey(int(msg->wParam)))
        return false;
    if (result)
        *result = 0;
    return true;
}

} // namespace ombrix::platform
