#pragma once
// Product version of the running executable, from its version resource.
// Plain Win32; no Qt here.
#include <string>

namespace ombrix::platform::win32 {

// The "ProductVersion" string of the executable's version resource (first
// translation listed), or an empty string when it carries none.
std::wstring executableProductVersion();

} // namespace ombrix::platform::win32
