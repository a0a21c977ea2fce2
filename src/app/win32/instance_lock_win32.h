#pragma once
#include <string>

namespace ombrix::app::win32 {

// Opens the lock file for appending (created when absent) and locks all of it
// without waiting. Returns the open handle, kept for the life of the process,
// or nullptr with `error` set.
void *lockInstanceFile(const std::wstring &path, std::string &error);

} // namespace ombrix::app::win32
