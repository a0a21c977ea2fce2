#pragma once
// A few lines of test harness for the Win32 test programs that run under
// Wine: no Qt there, so failures are counted and printed here, and the exit
// code is the number of failed checks.
#include <windows.h>

#include <cstdio>
#include <string>

namespace winecheck {

inline int &failures()
{
    static int n = 0;
    return n;
}

inline void report(bool ok, const char *expr, const char *file, int line, const std::string &detail)
{
    if (ok)
        return;
    ++failures();
    std::printf("FAIL %s:%d: %s%s%s\n", file, line, expr, detail.empty() ? "" : " -- ", detail.c_str());
    std::fflush(stdout);
}

inline std::string str(long long v) { return std::to_string(v); }

inline int finish(const char *name)
{
    std::printf("%s: %s (%d failed)\n", name, failures() ? "FAILED" : "passed", failures());
    std::fflush(stdout);
    return failures() ? 1 : 0;
}

// Starts this test program again with `args` (a child role); no process on failure.
inline PROCESS_INFORMATION startSelf(const std::wstring &args)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        pi = {};
    return pi;
}

// Waits for a child and closes its handles: its exit code, 1000 when it never
// started, 1001 when it did not end within 20 s.
inline DWORD finishChild(const PROCESS_INFORMATION &pi)
{
    if (!pi.hProcess)
        return 1000;
    DWORD code = 1001;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace winecheck

#define CHECK(cond) winecheck::report(bool(cond), #cond, __FILE__, __LINE__, {})
#define CHECK_EQ(a, b)                                                                                 \
    do {                                                                                               \
        const long long va_ = (long long)(a), vb_ = (long long)(b);                                    \
        winecheck::report(va_ == vb_, #a " == " #b, __FILE__, __LINE__,                                \
                          winecheck::str(va_) + " vs " + winecheck::str(vb_));                         \
    } while (0)
