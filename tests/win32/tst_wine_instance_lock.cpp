// The single-instance lock (LockFileEx) under Wine, across real processes:
// a second process sees the lock while the first keeps it, the file's content
// survives, and a holder that dies without unlocking does not block the next.
//   tst_wine_instance_lock            the test
//   tst_wine_instance_lock hold FILE  locks FILE, signals, and waits to be killed
//   tst_wine_instance_lock try FILE   exit 0 when it got the lock, 2 when not
#include "app/win32/instance_lock_win32.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

using ombrix::app::win32::lockInstanceFile;

namespace {

std::wstring eventName(const std::wstring &file)
{
    std::wstring name = L"ombrix-lock-test-";
    for (wchar_t c : file)
        name += (c == L'\\' || c == L':') ? L'_' : c;
    return name;
}

PROCESS_INFORMATION spawn(const std::wstring &mode, const std::wstring &file)
{
    return winecheck::startSelf(mode + L" \"" + file + L"\"");
}

DWORD runToEnd(const std::wstring &mode, const std::wstring &file)
{
    return winecheck::finishChild(spawn(mode, file));
}

std::string readAll(const std::wstring &file)
{
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    char buf[256];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    return std::string(buf, n);
}

int hold(const std::wstring &file)
{
    std::string error;
    if (!lockInstanceFile(file, error))
        return 2;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName(file).c_str());
    if (ready)
        SetEvent(ready);
    Sleep(60000);
    return 0;
}

int tryLock(const std::wstring &file)
{
    std::string error;
    return lockInstanceFile(file, error) ? 0 : 2;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"hold")
        return hold(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"try")
        return tryLock(argv[2]);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring file =
        std::wstring(temp) + L"ombrix_broker_toolbox_" + std::to_wstring(GetCurrentProcessId()) + L".lock";
    DeleteFileW(file.c_str());

    // A file left from earlier keeps its bytes: the lock opens it for appending.
    {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, "left", 4, &n, nullptr);
        CloseHandle(h);
    }

    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName(file).c_str());
    PROCESS_INFORMATION holder = spawn(L"hold", file);
    CHECK(holder.hProcess != nullptr);
    CHECK(WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0);

    // Another process, and this one, see the lock; the holder keeps it.
    CHECK_EQ(runToEnd(L"try", file), 2);
    std::string error;
    CHECK(lockInstanceFile(file, error) == nullptr);
    CHECK(error.rfind("LockFileEx: ", 0) == 0);
    // One diagnostic line: the system's text comes with a line end of its own.
    CHECK(error.find_first_of("\r\n") == std::string::npos);
    CHECK(error.size() > std::string("LockFileEx: ").size());
    CHECK_EQ(runToEnd(L"try", file), 2);
    CHECK(WaitForSingleObject(holder.hProcess, 0) == WAIT_TIMEOUT);
    CHECK(readAll(file) == "left");

    // The holder dies without unlocking (as a crash would): the next start gets the lock.
    TerminateProcess(holder.hProcess, 9);
    WaitForSingleObject(holder.hProcess, 20000);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
    CHECK_EQ(runToEnd(L"try", file), 0);
    CHECK(readAll(file) == "left");

    // The lock is the process's, not the file's: held here, it blocks others too.
    error.clear();
    void *mine = lockInstanceFile(file, error);
    CHECK(mine != nullptr);
    CHECK_EQ(runToEnd(L"try", file), 2);
    CloseHandle(static_cast<HANDLE>(mine));
    CHECK_EQ(runToEnd(L"try", file), 0);

    // A folder that does not exist: no handle, and the reason.
    error.clear();
    CHECK(lockInstanceFile(std::wstring(temp) + L"no-such-folder-ombrix\\x.lock", error) == nullptr);
    CHECK(error.rfind("CreateFile: ", 0) == 0);
    CHECK(error.find_first_of("\r\n") == std::string::npos);

    CloseHandle(ready);
    DeleteFileW(file.c_str());
    return winecheck::finish("instance lock");
}
