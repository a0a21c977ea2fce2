#pragma once
// The Qt side of the Win32 hotkeys: RegisterHotKey's WM_HOTKEY messages come
// to the GUI thread's queue, and Qt's event dispatcher hands every message it
// takes from that queue to the native event filters.
#include "platform/win32/hotkey_win32.h"

#include <QAbstractNativeEventFilter>

namespace ombrix::platform {

class Win32HotkeyFilter final : public HotkeyService, public QAbstractNativeEventFilter {
public:
    Win32HotkeyFilter();
    ~Win32HotkeyFilter() override;

    void registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    Win32HotkeyService m_hotkeys;
};

} // namespace ombrix::platform
