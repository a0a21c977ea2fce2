/*
 * Keeps a map from hotkey id to callback in step with what Windows has registered. Registering
 * takes the next id, asks Windows for the key and stores the callback on success; the id of a
 * later WM_HOTKEY is looked up there and its callback run. Windows ties hotkeys without a window
 * to the calling thread, so registering, unregistering and reading the messages belong on one
 * thread.
 */
#include "platform/win32/hotkey_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

namespace ombrix::platform {

namespace {
std::string lastErrorText(DWORD code)
{
    // Windows allocates the text itself here and writes its address into buffer, hence the cast of
    // a pointer to a pointer and the LocalFree below.
    char *buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : "error " + std::to_string(code);
    if (buffer)
        LocalFree(buffer);
    // System messages end in a line break, which would otherwise end up inside the exception text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

Win32HotkeyService::~Win32HotkeyService() { unregisterAll(); }

unsigned Win32HotkeyService::win32Modifiers(unsigned modifiers)
{
    unsigned m = MOD_NOREPEAT; // one key-down per press, not one per auto-repeat
    if (modifiers & ModAlt)
        m |= MOD_ALT;
    if (modifiers & ModControl)
        m |= MOD_CONTROL;
    if (modifiers & ModShift)
        m |= MOD_SHIFT;
    if (modifiers & ModMeta)
        m |= MOD_WIN;
    return m;
}

void Win32HotkeyService::registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown)
{
    // Thread hotkeys (no window): WM_HOTKEY arrives in this thread's queue.
    // Ids stay in the application range 0x0000..0xBFFF.
    const int id = m_nextId;
    // The id moves on even when the registration below fails; after 0xBFFF it starts again at 1.
    m_nextId = m_nextId >= 0xBFFF ? 1 : m_nextId + 1;
    if (!RegisterHotKey(nullptr, id, win32Modifiers(hotKey.modifiers), hotKey.virtualKey)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HOTKEY_ALREADY_REGISTERED)
            throw std::runtime_error("the hotkey is already taken by another program");
        throw std::runtime_error("RegisterHotKey failed: " + lastErrorText(code));
    }
    // Reached only once Windows has accepted the key, so a refused id never enters the map.
    m_actions[id] = std::move(onKeyDown);
}

void Win32HotkeyService::unregisterAll()
{
    for (const auto &entry : m_actions)
        UnregisterHotKey(nullptr, entry.first);
    m_actions.clear();
}

bool Win32HotkeyService::handleHotKey(int id)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end())
        return false;
    auto action = it->second; // the action may unregister everything
    if (action)
        action();
    return true;
}

} // namespace ombrix::platform
