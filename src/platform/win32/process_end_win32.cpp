#include "platform/process_end.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace ombrix::platform {

int endProcess(int code)
{
    // Buffered diagnostic lines still go out; the system releases the lock
    // file, the hotkeys and the handles as it ends the process.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(code));
    return code;
}

} // namespace ombrix::platform
