/*
 * Imitates system hotkeys in memory: registering appends to a list, and firing walks it in order,
 * so a key press needs no desktop.
 */
#pragma once
#include "hotkey_service.h"

#include <stdexcept>
#include <vector>

namespace ombrix::platform {

// Keeps the registrations; `fire` runs the action of a registered key.
class FakeHotkeyService final : public HotkeyService {
public:
    struct Entry {
        HotKey hotKey;
        std::function<void()> action;
    };
    std::vector<Entry> registered;
    std::vector<std::string> log;
    bool failRegister = false;

    void registerHotKey(const HotKey &k, std::function<void()> onKeyDown) override
    {
        log.push_back("register " + k.identifier);
        // The attempt is logged before this throws, so a refused key shows in `log` but not in
        // `registered`.
        if (failRegister)
            throw std::runtime_error("hotkey already taken");
        registered.push_back({k, std::move(onKeyDown)});
    }
    void unregisterAll() override
    {
        log.push_back("unregisterAll");
        registered.clear();
    }
    bool fire(uint32_t virtualKey, unsigned modifiers)
    {
        // Both fields must match exactly; of two equal registrations only the earlier one runs.
        for (auto &e : registered)
            if (e.hotKey.virtualKey == virtualKey && e.hotKey.modifiers == modifiers) {
                e.action();
                return true;
            }
        return false;
    }
};

} // namespace ombrix::platform
