#pragma once
#include "hotkey_service.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <vector>

struct xcb_connection_t;
typedef struct _XDisplay Display;

namespace ombrix::platform {

// System-wide hotkeys on X11: a passive key grab on the root window, so the
// key fires whichever application has the focus. Each hotkey is grabbed with
// every Num Lock / Caps Lock combination, since the server compares the full
// modifier state. A combination another client holds fails with BadAccess and
// registerHotKey throws; nothing of that hotkey stays grabbed then.
class X11HotkeyService final : public HotkeyService, public QAbstractNativeEventFilter {
public:
    // Uses the Qt application's X connection; needs a QGuiApplication on xcb.
    X11HotkeyService();
    ~X11HotkeyService() override;

    void registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // X modifier mask for our modifier bits (Shift, Control, Mod1 = Alt, Mod4).
    static std::uint16_t xModifiers(unsigned modifiers);
    // X keysym for a Windows virtual-key number; 0 when unknown.
    static std::uint32_t keysymFor(std::uint32_t virtualKey);

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers; // without the lock bits
        std::function<void()> action;
    };
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers);
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t *m_conn = nullptr;
    Display *m_display = nullptr;
    std::uint32_t m_root = 0;
    std::uint16_t m_numLock = 0;
    std::vector<Grab> m_grabs;
};

} // namespace ombrix::platform
