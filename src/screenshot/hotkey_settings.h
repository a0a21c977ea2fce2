#pragma once
// The screenshot hotkey choice: the three values, the settings file and the
// registration that the value stands for.
#include "hotkey_service.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace ombrix::screenshot {

struct HotkeyChoice {
    const char *value; // stored in the settings file and compared
    const char *label; // shown in the menu
};

// In menu order.
inline constexpr std::array<HotkeyChoice, 3> kHotkeyChoices{{
    {"Ctrl+Alt+A", "Ctrl + Alt + A"},
    {"Alt+A", "Alt + A"},
    {"F1", "F1"},
}};

inline constexpr const char *kDefaultHotkey = "F1";

QStringList hotkeyLabels();
// Index of `value` in kHotkeyChoices, or -1.
int hotkeyIndex(const QString &value);

// The per-user application data folder joined with "ombrix_hotkey.txt".
QString defaultHotkeyConfigFile();

// The stored value, or "F1" when the file is missing, unreadable or holds
// anything but one of the three values (white space around it is allowed).
QString loadHotkeyType(const QString &configFile);

// Writes the value as the file's whole content, atomically and flushed,
// creating missing folders. The reason on failure, nothing on success.
std::optional<QString> saveHotkeyType(const QString &configFile, const QString &value);

// "F1": F1 alone; "Alt+A": Alt + A; anything else: Control + Alt + A.
platform::HotKey hotKeyFor(const QString &value, const std::string &identifier);

} // namespace ombrix::screenshot
