#pragma once
// System-wide hotkeys through RegisterHotKey (Windows only; no Qt here).
// The Qt-side adapter forwards each WM_HOTKEY of the thread to handleHotKey.
#include "platform/hotkey_service.h"

#include <map>

namespace ombrix::platform {

class Win32HotkeyService final : public HotkeyService {
public:
    ~Win32HotkeyService() override;
    void registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown) override;
    void unregisterAll() override;
    // wParam of a WM_HOTKEY message; true when it was one of ours.
    bool handleHotKey(int id);

    static unsigned win32Modifiers(unsigned modifiers);

private:
    std::map<int, std::function<void()>> m_actions;
    int m_nextId = 1;
};

} // namespace ombrix::platform
