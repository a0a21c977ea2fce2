/*
 * Hands the exit code straight back, so main returns normally.
 */
#include "platform/process_end.h"

namespace ombrix::platform {

int endProcess(int code)
{
    return code;
}

} // namespace ombrix::platform
