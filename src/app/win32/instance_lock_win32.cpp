/*
 * Claims a file by an exclusive lock and returns the open handle as proof of ownership. Windows
 * releases the lock when that handle is closed, at the latest when the process ends.
 */
#include "instance_lock_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ombrix::app::win32 {

namespace {
// Reads GetLastError(), so it has to be called straight after the failed call.
std::string lastError(const char *what)
{
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, buf,
                   sizeof buf, nullptr);
    return std::string(what) + ": " + buf;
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
