// Starts PowerShell directly (no cmd.exe) and waits for it with a time limit.
#include "word_convert.h"

#include <windows.h>

#include <vector>

namespace ombrix::pdf_merge::win32 {

namespace {

// Closes its handle on every return path. INVALID_HANDLE_VALUE is checked too, because CreateFileW
// reports failure with it rather than null. Do not copy one: both copies would close the same
// handle.
struct Handle {
    HANDLE h = nullptr;
    ~Handle()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

} // namespace

ConvertResult convertWordToPdf(const std::u16string &input, const std::u16string &output, unsigned long timeoutMs)
{
    const std::u16string line = powerShellCommandLine(wordConvertScript(input, output));
    // CreateProcessW may write into the command line buffer, so it gets a mutable, null-terminated
    // copy. Both character types are 16 bits wide on Windows, so the text carries over unit by
    // unit.
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(L'\0');

    // Its output is not used: both streams go to NUL so a full pipe cannot stall it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul;
    nul.h = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                        nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nul.h;
    startup.hStdError = nul.h;

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return ConvertResult::Failed;
    // The caller owns both handles CreateProcessW returns, the thread's included.
    Handle process, thread;
    process.h = info.hProcess;
    thread.h = info.hThread;

    if (WaitForSingleObject(process.h, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.h, 1);
        // TerminateProcess only starts the ending, so this waits up to five seconds for it to
        // complete.
        WaitForSingleObject(process.h, 5000);
        return ConvertResult::TimedOut;
    }
    DWORD code = 1;
    if (!GetExitCodeProcess(process.h, &code) || code != 0)
        return ConvertResult::Failed;
    return ConvertResult::Ok;
}

} // namespace ombrix::pdf_merge::win32
