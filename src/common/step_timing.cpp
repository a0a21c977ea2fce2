/*
 * Writes named steps with steady-clock milliseconds to stderr.
 */
#include "step_timing.h"

#include <chrono>
#include <cstdio>

namespace ombrix {

Q_LOGGING_CATEGORY(lcSteps, "ombrix.steps", QtWarningMsg)

void markStepImpl(const char *name)
{
    // The clock's epoch is arbitrary, so only differences between lines mean anything.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "step %s at %.3f\n", name, ms);
    std::fflush(stderr);
}

} // namespace ombrix
