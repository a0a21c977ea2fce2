#include "instance_lock_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ombrix::app::win32 {

namespace {
std::string lastError(const char *what)
{
    const DWORD code = GetLastError();
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf,
                   nullptr);
    // The system's text ends with a line end; the diagnostic line has its own.
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return std::string(what) + ": " + (text.empty() ? "error " + std::to_string(code) : text);
}
}

void *lockInstanceFile(const std::wstring &path, std::string &error)
{
    // Sharing read and write lets a second process open the file too, so the contest is decided by
    // LockFileEx below.
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lastError("CreateFile");
        return nullptr;
    }
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) {
        error = lastError("LockFileEx");
        // The handle stays open, as it would have for the lock.
        return nullptr;
    }
    return h;
}

} // namespace ombrix::app::win32
