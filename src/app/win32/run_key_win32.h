#pragma once
// The per-user Run key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run):
// one value per program, whose text is the command Windows runs at login.
// Plain Win32, no Qt, so it can be built alone and run under Wine.
#include <optional>
#include <string>

namespace ombrix::app::win32 {

// The command line for `executable`: the path in double quotes, so a folder
// with spaces cannot be read as a program and its arguments.
std::wstring runCommandFor(const std::wstring &executable);

// Writes `command` as the value `name` (REG_SZ), creating the key if needed.
bool setRunValue(const std::wstring &name, const std::wstring &command, std::string &error);

// Removes the value `name`; a value that is not there is no failure.
bool removeRunValue(const std::wstring &name, std::string &error);

// The text of the value `name`, or nothing when it is absent or not a string.
std::optional<std::wstring> runValue(const std::wstring &name);

} // namespace ombrix::app::win32
