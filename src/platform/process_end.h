#pragma once
// How the process ends once the program's own work is done (its windows
// closed, its files written, Qt shut down): main returns what this returns.

namespace ombrix::platform {

// Ends the process with `code`. On Windows it does not return: the process
// ends at once, without the DLLs' unload steps (there the C++ runtime's hung
// for good on every close under Wine, keeping the single-instance lock, so the
// next start found the program "already running"). Elsewhere it returns `code`.
int endProcess(int code);

} // namespace ombrix::platform
