#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace ombrix::platform {

// Modifier bits of a hotkey.
enum HotkeyModifier : unsigned {
    ModNone = 0,
    ModAlt = 1,
    ModControl = 2,
    ModShift = 4,
    ModMeta = 8,
};

// Keys use the Windows virtual-key numbering on every platform ('A'..'Z',
// '0'..'9', F1 = 0x70 ... F12 = 0x7B); each implementation maps them.
inline constexpr uint32_t kVkF1 = 0x70;

struct HotKey {
    uint32_t virtualKey = 0;
    unsigned modifiers = ModNone;
    bool systemScope = true;
    std::string identifier;
};

// System-wide hotkeys. registerHotKey throws std::runtime_error when the
// combination cannot be taken (for example another program owns it).
class HotkeyService {
public:
    virtual ~HotkeyService() = default;
    virtual void registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown) = 0;
    virtual void unregisterAll() = 0;
    // Services that learn of a failure only after registerHotKey returned
    // (a desktop portal answers later) report it here.
    virtual void setFailureHandler(std::function<void(const std::string &)> handler) { (void)handler; }
};

} // namespace ombrix::platform
